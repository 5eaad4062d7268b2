#pragma once
// The Read Aloud tab: the user types, pastes, dictates or imports a text, picks a language
// filter and a voice (Kokoro, Qwen3, the user's designed and cloned voices), streams or
// generates speech, pauses, resumes and stops it, sets the speed, and exports Kokoro speech as a
// WAV file. Reading is the app state's (`ReadAloudControl::readAloud`) and its read-aloud
// engine's; the tab collects the input, shows the state and calls them. What it depends on is its
// `Dependencies`. Voices this system cannot speak with
// are listed and say so (`VoiceSupport`).

#include "Speech/ReadAloudEngine.h"
#include "Speech/VoiceOption.h"
#include "UI/Kit/ScreenServices.h"
#include "UI/MainWindow/VoiceSupport.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QWidget>
#include <optional>

class DictationStatus;
class ModelSelection;
class ReadAloudControl;
class ReadAloudStatus;
class VoiceLibrary;
class WindowState;
class Card;
class ElidedLabel;
class EngineOptionsView;
class ModelDownloadBanner;
class QComboBox;
class QLabel;
class QMessageBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QVBoxLayout;
class StyledButton;

class ReadAloudView : public QWidget {
    Q_OBJECT
public:
    /// The Kokoro and Qwen3 voices a language filter offers.
    struct VoiceLists {
        QList<VoiceOption> kokoro;
        QList<VoiceOption> qwen3;
    };
    struct EngineInfo {
        QString icon;
        QString text;
        bool operator==(const EngineInfo&) const = default;
    };

    /// "All", then the ten languages sorted: the same eleven entries whatever is installed.
    static const QStringList& availableLanguages();
    /// Kokoro voices for "All" or an English filter while the Kokoro model is here; Qwen3 voices
    /// whose display name holds the language ("All": every one).
    static VoiceLists filterVoices(const QString& language, bool kokoroDownloaded);
    /// The symbol and note shown under the voice picker for the selected voice (none for a
    /// system voice); a voice that cannot speak here says so.
    static std::optional<EngineInfo> engineInfo(const std::optional<VoiceOption>& voice, const VoiceSupport& support);
    /// `text` with the dictated text after it: one space between them when `text` ends in
    /// neither a space nor a line feed.
    static QString appendDictation(const QString& text, const QString& dictated);
    /// Only voices that render a file here export: Kokoro's.
    static bool canExport(const std::optional<VoiceOption>& voice);
    /// "speech_" + the date and time in the locale's words (abbreviated month) + ".wav".
    static QString defaultExportName(const QDateTime& now, const QLocale& locale = QLocale());
    /// "Voice Cloning Error" for the errors of voice cloning, else "Read Aloud Error".
    static QString errorTitle(const ReadAloudEngine::ReadAloudError& error, const std::optional<VoiceOption>& voice);
    /// The tip with the read-aloud hotkey as bound ("Super+Shift+S"); without one, the menu item.
    static QString tipText(const QString& binding);

    /// The app state's objects the tab shows and changes, and the reading it starts.
    struct Dependencies {
        ReadAloudStatus& reading;   ///< reading, generating, paused, progress, speed, the error, an imported text
        VoiceLibrary& voices;       ///< the designed and cloned voices, the selected voice
        ModelSelection& models;     ///< Kokoro on disk or downloading, the cloning model
        DictationStatus& dictation; ///< a dictated text for the editor
        WindowState& windows;       ///< the model download sheet an error offers
        ReadAloudControl& reader;   ///< reading aloud and its engine
    };

    ReadAloudView(Dependencies state, ScreenServices services, VoiceSupport support = VoiceSupport::system(), QWidget* parent = nullptr);
    ~ReadAloudView() override;

    // View state.
    QString textToRead() const;
    void setTextToRead(const QString& text);
    const VoiceLists& voices() const { return m_voices; }
    QString selectedLanguage() const { return m_selectedLanguage; }
    void setSelectedLanguage(const QString& language);
    /// The voices that can be chosen and speak here: the system voice, the offered Kokoro
    /// voices, and the Qwen3, designed and cloned voices where they speak.
    int voiceCount() const;
    /// The system voice's row of the menu ("System Voice": espeak-ng's default English voice).
    static VoiceOption systemVoice();
    /// The voice a reading uses now: the chosen one, or the system voice while the chosen one
    /// cannot speak (its model is missing, or its kind has no runtime here).
    VoiceOption speakingVoice() const;
    /// Why `voice` cannot speak now; none when it can.
    std::optional<QString> cannotSpeak(const VoiceOption& voice) const;
    bool isExporting() const { return m_isExporting; }
    const std::optional<QString>& pendingQwen3VoiceId() const { return m_pendingQwen3VoiceId; }

    /// The voice menu's choice of `id` ("none", "kokoro:af_heart", "designed:<UUID>", ...).
    void selectVoice(const QString& id);

    // What the buttons do.
    void streamSpeech();
    void generateSpeech();
    void pauseOrResume();
    void stop();
    void startExport();

    // Widgets, for tests and the walk.
    QComboBox* languagePicker() const { return m_languagePicker; }
    QComboBox* voicePicker() const { return m_voicePicker; }
    QPlainTextEdit* editor() const { return m_editor; }
    StyledButton* streamButton() const { return m_stream; }
    StyledButton* generateButton() const { return m_generate; }
    StyledButton* pauseButton() const { return m_pause; }
    StyledButton* stopButton() const { return m_stop; }
    StyledButton* exportButton() const { return m_export; }
    QSlider* speedSlider() const { return m_speed; }
    QLabel* speedText() const { return m_speedText; }
    QLabel* voiceCountText() const { return m_count; }
    QLabel* engineInfoText() const { return m_infoText; }
    QLabel* tip() const { return m_tip; }
    QWidget* progressBlock() const { return m_progressBlock; }
    QLabel* progressText() const { return m_progressText; }
    QProgressBar* progressBar() const { return m_progressBar; }
    EngineOptionsView* engineOptions() const { return m_engineOptions; }
    QWidget* saveBanner() const;
    QPushButton* showInFileManagerButton() const { return m_reveal; }
    ModelDownloadBanner* downloadBanner() const { return m_downloadBanner; }
    /// The alerts while they are shown.
    QMessageBox* errorAlert() const;
    QMessageBox* qwen3Confirmation() const;
    QMessageBox* exportAlert() const;

private:
    QWidget* buildVoiceBlock(QWidget* parent);
    QWidget* buildActionRow(QWidget* parent);
    void filterVoices();
    bool kokoroDownloaded() const;
    void rebuildVoicePicker();
    void refresh();
    void refreshButtons();
    void refreshSaveBanner();
    void refreshDownloadBanner();
    void showErrorAlert();
    void askForQwen3(const QString& id);
    void takeImportedText();
    void takeDictatedText();
    void runExport(const VoiceOption& voice, const QString& text);
    void saveAudioFile(const QString& rendered);
    void finishExport(const std::optional<QString>& failure);

    Dependencies m_state;
    ScreenServices m_services;
    VoiceSupport m_support;
    VoiceLists m_voices;
    QString m_selectedLanguage = QStringLiteral("All");
    bool m_isExporting = false;
    std::optional<QString> m_pendingQwen3VoiceId;

    QVBoxLayout* m_column = nullptr;
    QWidget* m_downloadSlot = nullptr;
    ModelDownloadBanner* m_downloadBanner = nullptr;
    QComboBox* m_languagePicker = nullptr;
    QComboBox* m_voicePicker = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_qwen3Note = nullptr;
    EngineOptionsView* m_engineOptions = nullptr;
    QWidget* m_infoRow = nullptr;
    QLabel* m_infoIcon = nullptr;
    QLabel* m_infoText = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    Card* m_saveBanner = nullptr;
    ElidedLabel* m_savedName = nullptr;
    QPushButton* m_reveal = nullptr;
    StyledButton* m_stream = nullptr;
    StyledButton* m_generate = nullptr;
    StyledButton* m_pause = nullptr;
    StyledButton* m_stop = nullptr;
    StyledButton* m_export = nullptr;
    QSlider* m_speed = nullptr;
    QLabel* m_speedText = nullptr;
    QWidget* m_progressBlock = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_progressText = nullptr;
    QLabel* m_tip = nullptr;
    QPointer<QMessageBox> m_errorAlert;
    QPointer<QMessageBox> m_qwen3Confirm;
    QPointer<QMessageBox> m_exportAlert;
    bool m_rebuildingPicker = false;
};
