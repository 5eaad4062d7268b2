#pragma once
// The Dictation tab: starts and stops dictation through `AppState`, shows the last transcript,
// the speech-model picker and the missing permissions, and takes an audio or video file (chosen
// or dropped) into its file mode.

#include "UI/MainWindow/ScreenServices.h"

#include <QWidget>
#include <optional>

class AppState;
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

    DictationView(AppState& state, ScreenServices services, QWidget* parent = nullptr);

    QString hotkeyPrompt() const;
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
    void selectAudioFile();
    void handleFileDrop(const QStringList& paths);
    void closeFile();

private:
    void refresh();
    void refreshBanner();
    QWidget* buildDictationMode();
    QWidget* buildFileMode();
    void showPermissionAlert(const QString& permission);

    AppState& m_state;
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
    StyledButton* m_start = nullptr;
    StyledButton* m_stop = nullptr;
    QLabel* m_fileName = nullptr;
    QLabel* m_fileFolder = nullptr;
    QMessageBox* m_alert = nullptr;
};
