#pragma once
// The small value types of the app state: the phase of a dictation, the dictation and
// enhancement modes, the main window's tabs and the progress of a model download.

#include <QList>
#include <QString>
#include <optional>

/// Phase of the current dictation.
class DictationState {
public:
    enum class Kind { idle, listening, processing, error };
    static DictationState idle() { return DictationState(Kind::idle); }
    static DictationState listening() { return DictationState(Kind::listening); }
    static DictationState processing() { return DictationState(Kind::processing); }
    static DictationState error(const QString& message) { return DictationState(Kind::error, message); }

    DictationState() = default;
    Kind kind() const { return m_kind; }
    /// The message of an `error` state (empty otherwise).
    QString message() const { return m_message; }
    /// Same case, and for `error` the same message.
    bool operator==(const DictationState& other) const = default;

private:
    explicit DictationState(Kind kind, QString message = {}) : m_kind(kind), m_message(std::move(message)) {}
    Kind m_kind = Kind::idle;
    QString m_message;
};

/// The mode of the dictation being started; stored and encoded as its raw value.
enum class TranscriptionMode { direct, agent };

namespace TranscriptionModes {
QString rawValue(TranscriptionMode mode);
/// None for any other text (decoding such a text fails).
std::optional<TranscriptionMode> fromRawValue(const QString& raw);
QList<TranscriptionMode> allCases();
}

/// How a language model rewrites dictated text.
enum class AIEnhancementMode { proofread, concise, professional, friendly };

namespace AIEnhancementModes {
QString rawValue(AIEnhancementMode mode);
std::optional<AIEnhancementMode> fromRawValue(const QString& raw);
QList<AIEnhancementMode> allCases();
}

/// The tabs of the main window, in sidebar order. The raw value is the title.
enum class AppTab {
    dictation, autoComplete, readAloud, documents, notes, canvas, voiceDesign, subtitles, meetings,
    projects, library, dictionary, snippets, extensions, models, documentation, iphoneApp
};

namespace AppTabs {
QString title(AppTab tab);
inline QString rawValue(AppTab tab) { return title(tab); }
/// The symbol name of the tab's icon ("mic.fill").
QString icon(AppTab tab);
/// The tab with that title, or none.
std::optional<AppTab> fromTitle(const QString& title);
QList<AppTab> allCases();
}

/// Progress of one model download as shown to the user.
struct DownloadProgress {
    QString modelId;
    qint64 bytesDownloaded = 0;
    qint64 totalBytes = 0;
    bool isComplete = false;
    std::optional<QString> failureMessage; ///< set when the download failed

    bool operator==(const DownloadProgress& other) const = default;
};
