#pragma once
// The Qwen3 text-to-speech engine: its built-in speaker list and its speaking operations. The
// Qwen3 runtime is not available on Linux, so loading (and so speaking) fails with a clear
// error and read-aloud falls back to the system voice.

#include "Speech/SpeechModelEngines.h"

#include <QList>
#include <QString>
#include <optional>

/// One built-in Qwen3 speaker.
struct Qwen3VoiceInfo {
    QString id; ///< lower case
    QString name;
    QString language;
    QString description;
    std::optional<QString> speakerName;
};

class Qwen3TTSEngine : public Qwen3Speaking {
public:
    static Qwen3TTSEngine& shared();

    // The model cache. Each variant's repository is kept in a folder of its own under the app's
    // cache; a load checks it before it is used and clears what is stale.
    /// Variant key -> hub repository id ("base-1.7b", "base-0.6b", "voicedesign-1.7b").
    static const QList<std::pair<QString, QString>>& modelRepos();
    static std::optional<QString> repositoryOf(const QString& variant);
    /// Bytes used for the download progress (1,500,000,000 when unknown).
    static qint64 approximateModelSize(const QString& variant);
    /// The cache folder of a repository: the repository id with every "/" made "_".
    static QString modelCacheDirectory(const QString& repository);
    /// The folder holds config.json and at least one .safetensors file.
    static bool isModelDownloaded(const QString& variant);
    /// A folder without speech_tokenizer/ is stale: it is removed. True when it was.
    static bool clearStaleCache(const QString& repository);
    static void clearModelCache(const QString& repository);
    /// The speech tokenizer's weights are there; else the failure's text.
    static std::optional<QString> verifySpeechTokenizer(const QString& repository);
    /// Fetches merges.txt from the model hub into a cache folder that has neither tokenizer.json
    /// nor merges.txt; `done` gets true when it added the file. Never fails loudly: problems are
    /// logged and give false. `hubBase` defaults to the hub setting.
    static void ensureMergesFile(const QString& repository, std::function<void(bool added)> done, const QString& hubBase = QString());
    /// Every file below the folder, hidden ones left out.
    static qint64 directorySize(const QString& folder);
    /// The download monitor's status line and progress for `size` of `expected` bytes.
    static std::pair<QString, double> downloadStatus(qint64 size, qint64 expected);
    /// Markdown out, one line of sentences, before synthesis.
    static QString prepareText(const QString& text);
    /// The failure of loading any variant on this system.
    static QString runtimeUnavailableDescription();

    bool isLoaded() const override { return false; }
    void loadModel(const QString& variant, SpeechModels::Completion done) override;
    void speak(const QString& text, const QString& voiceId, std::function<void()> playbackStarting, SpeechModels::Completion done) override;
    void speakDesigned(const QString& text, const QString& description, std::function<void()> playbackStarting,
                       SpeechModels::Completion done) override;

    /// The fifteen built-in speakers, in order ("ryan" first).
    static const QList<Qwen3VoiceInfo>& availableVoices();
    /// The speaker whose id equals the lower-cased `voiceId`, or none.
    static std::optional<Qwen3VoiceInfo> voiceInfo(const QString& voiceId);
};
