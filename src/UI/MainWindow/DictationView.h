#pragma once
// The Dictation tab: starts and stops dictation, shows the last transcript (with its speakers),
// the speech-model picker and the missing permissions, and takes an audio or video file (chosen
// or dropped) into its file mode. What it depends on is its `Dependencies`.

#include "Platform/DesktopSession.h"
#include "UI/Kit/ScreenServices.h"

#include <QWidget>
#include <optional>

class DictationControl;
class DictationStatus;
class MeetingState;
class ModelDownloadCoordinator;
class ModelSelection;
class PermissionStatus;
class WindowState;
class QProgressBar;
class QTimer;
class SubtitleGenerator;
class PermissionBanner;
class QCheckBox;
class QLabel;
class QMessageBox;
class QStackedWidget;
class QVBoxLayout;
class StyledButton;
class TranscriptBox;

class DictationView : public QWidget {
    Q_OBJECT
public:
    struct ModelNote {
        QString icon;
        QString text;
    };
    /// The one-line note for a speech model, or none.
    static std::optional<ModelNote> modelInfo(const QString& modelId);
    /// A dropped file enters file mode when its extension (any case) is one of these.
    static const QStringList& dropExtensions();
    static bool acceptsDrop(const QString& path);
    static QString permissionMessage(const QString& permission);
    /// The whole percentage of a progress, cut toward zero ("42%" for 0.426).
    static QString progressPercent(double progress);
    /// Video files go through the generator's video path (by extension, any case).
    static bool isVideo(const QString& path);
    /// What the file's result says when `engine` (the recognizer that served it) is not a
    /// downloaded speech model; none for Parakeet (or no engine named).
    static std::optional<QString> recognizerNote(const QString& engine);
    /// What the note says while the picker's model is not on disk: the basic recognizer listens
    /// until it is (none when the model is here).
    static QString missingModelText(const QString& modelName);
    /// How the hotkey is used where `route` carries it: held where the desktop passes press and
    /// release, pressed twice where a desktop shortcut only runs a command (GNOME on Wayland).
    static QString hotkeyHint(DesktopSession::HotkeyRoute route);

    /// The app state's objects the tab shows and the dictation it starts and stops.
    struct Dependencies {
        DictationStatus& dictation;     ///< listening, the transcript
        DictationControl& control;      ///< start and stop
        PermissionStatus& permissions;  ///< the banner of missing permissions
        MeetingState& speakers;         ///< the speaker switch and the speaker-separated transcript
        ModelSelection& models;         ///< the speech-model picker and its note
        WindowState& windows;           ///< the Library tab the file mode's saves point to
        ModelDownloadCoordinator& downloads; ///< the picker's model, downloaded from the note
    };

    DictationView(Dependencies state, ScreenServices services, QWidget* parent = nullptr);

    QString hotkeyPrompt() const;
    /// The dictation key as the user presses it here: the desktop's shortcut on Wayland (empty
    /// where the desktop does not tell its keys), else the hotkey Quorvel watches.
    QString dictationShortcut() const;
    QString title() const;
    std::optional<QString> audioFile() const { return m_audioFile; }
    TranscriptBox* transcriptBox() const { return m_box; }
    PermissionBanner* permissionBanner() const { return m_banner; }
    StyledButton* startButton() const { return m_start; }
    StyledButton* stopButton() const { return m_stop; }
    QMessageBox* permissionAlert() const { return m_alert; }

    /// The box's callbacks.
    void startAction();
    void copyTranscript();
    void saveTranscript();
    void clearTranscript();
    /// A speaker renamed in the speakers view: the diarized transcript and the transcript text
    /// both take the new name (a rename without a diarized transcript changes nothing).
    void applySpeakerRename(const QString& speakerId, const QString& newName);
    void selectAudioFile();
    void handleFileDrop(const QStringList& paths);
    void closeFile();

    // File mode.
    void transcribeFile();
    void finishFileTranscription(const QString& source);
    void copyFileTranscript();
    void saveFileTranscript();
    void clearFileTranscript();
    QString fileTranscript() const { return m_fileTranscript; }
    SubtitleGenerator* generator() const { return m_generator; }
    /// The file the last automatic save wrote while its notice shows, else empty.
    QString savedNoticePath() const;

private:
    void refreshFileMode();
    void copyText(const QString& text, const QString& logLine);
    void showSaveNotice(const QString& path);
    void hideSaveNotice();
    void refresh();
    void refreshBanner();
    QWidget* buildDictationMode();
    QWidget* buildFileMode();
    void showPermissionAlert(const QString& permission);

    Dependencies m_state;
    ScreenServices m_services;
    std::optional<QString> m_audioFile;
    QVBoxLayout* m_column = nullptr;
    QStackedWidget* m_modes = nullptr;
    QWidget* m_dictationMode = nullptr;
    QWidget* m_fileMode = nullptr;
    PermissionBanner* m_banner = nullptr;
    QLabel* m_indicator = nullptr;
    QLabel* m_title = nullptr;
    QCheckBox* m_diarization = nullptr;
    QWidget* m_note = nullptr;
    TranscriptBox* m_box = nullptr;
    const void* m_shownDiarized = nullptr; ///< the app's diarized transcript the box shows
    StyledButton* m_start = nullptr;
    StyledButton* m_stop = nullptr;
    QLabel* m_fileName = nullptr;
    QLabel* m_fileFolder = nullptr;
    QMessageBox* m_alert = nullptr;
    SubtitleGenerator* m_generator = nullptr;
    QString m_fileTranscript;
    QString m_fileRecognizer; ///< the engine that made `m_fileTranscript`
    QWidget* m_recognizerNote = nullptr;
    QWidget* m_modelDownload = nullptr; ///< the picker's model: missing, downloading or failed
    void refreshModelDownload();
    QLabel* m_recognizerNoteText = nullptr;
    QStackedWidget* m_fileContent = nullptr;
    QWidget* m_progressPage = nullptr;
    QWidget* m_resultPage = nullptr;
    QWidget* m_readyPage = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_progressStatus = nullptr;
    QLabel* m_progressPercent = nullptr;
    TranscriptBox* m_fileBox = nullptr;
    StyledButton* m_transcribe = nullptr;
    QWidget* m_dictationNotice = nullptr;
    QWidget* m_fileNotice = nullptr;
    QString m_savedPath;
};
