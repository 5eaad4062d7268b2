#pragma once
// The Live page of the Subtitles screen: starts and stops live subtitles of what the computer
// plays, shows what the engine does (status, the line being heard, the level, the recent
// history), saves the latest session as a subtitle project, and, when the output's monitor could
// not be opened, says how to give access. Capture goes on when the page is left.

#include <QWidget>
#include <optional>

#include "Subtitles/SubtitleProject.h"

class LiveSubtitleEngine;
class QLabel;
class QMessageBox;
class QListWidget;
class QProgressBar;
class QStackedWidget;
class QToolButton;
class StyledButton;

class LiveSubtitleView : public QWidget {
    Q_OBJECT
public:
    explicit LiveSubtitleView(LiveSubtitleEngine& engine, QWidget* parent = nullptr);

    /// "Ready to capture system audio" while stopped; then the loading status (or "Loading
    /// model..."), "Transcribing...", "Listening (speech detected)" or "Listening...".
    static QString statusText(bool running, bool loading, const QString& loadingStatus, bool transcribing, const QString& vadState);
    /// "01:15" for 75.9 s.
    static QString clockText(double seconds);

    /// Start when stopped; when running, save the session (if it has lines), then stop.
    void toggleListening();
    void saveSession();
    const std::optional<SubtitleProject>& savedProject() const { return m_saved; }
    /// The "Session Saved" alert's message: "Saved 3 subtitle segments to "title"".
    QString savedMessage() const;
    /// The "Session Saved" alert while it is open, else none.
    QMessageBox* saveConfirmation() const;
    QStackedWidget* body() const { return m_body; }
    QListWidget* historyList() const { return m_history; }
    bool showsPermissionPanel() const;
    void setShowHistory(bool show);

    /// "Recognizer: Parakeet", or the system recognizer with what a Parakeet model would add.
    static QString recognizerText(const QString& engine);

private:
    void refresh();
    QWidget* makeRunning();
    QWidget* makeIdle();
    QWidget* makeAccess();

    LiveSubtitleEngine& m_engine;
    std::optional<SubtitleProject> m_saved;
    bool m_showHistory = false;
    QLabel* m_status = nullptr;
    QLabel* m_recognizer = nullptr; ///< which engine recognises the speech
    QLabel* m_dot = nullptr;
    StyledButton* m_save = nullptr;
    StyledButton* m_toggle = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_running = nullptr;
    QWidget* m_idle = nullptr;
    QWidget* m_access = nullptr;
    QLabel* m_current = nullptr;
    QProgressBar* m_level = nullptr;
    QToolButton* m_historyToggle = nullptr;
    QListWidget* m_history = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_errorNote = nullptr; ///< an error other than the access failure, in words
    QLabel* m_transcribing = nullptr;
    QMessageBox* m_saveAlert = nullptr;
};
