#pragma once
// The agent result overlay's content: the result's icon and title, its text (scrolling), the
// original text it was made from, Copy and Close; for a shell command that waits for consent,
// its safety rating with Run and Cancel. Run runs exactly the command the card shows.

#include <QWidget>
#include <optional>

#include "State/WindowState.h"

class AgentService;
class FloatingPanel;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class StyledButton;

class AgentResultOverlayView : public QWidget {
    Q_OBJECT
public:
    explicit AgentResultOverlayView(AgentService* agent = nullptr, QWidget* parent = nullptr);

    void setContent(const std::optional<WindowState::AgentResultContent>& content);
    const std::optional<WindowState::AgentResultContent>& content() const { return m_content; }

    QLabel* titleLabel() const { return m_title; }
    QPlainTextEdit* contentView() const { return m_text; }
    QLabel* originalLabel() const { return m_original; }
    QLabel* ratingLabel() const { return m_rating; }
    StyledButton* copyButton() const { return m_copy; }
    StyledButton* closeButton() const { return m_close; }
    StyledButton* runButton() const { return m_run; }
    StyledButton* cancelButton() const { return m_cancel; }
    /// The running tool job's progress and its Stop button (hidden while no job runs).
    QProgressBar* progressBar() const { return m_progress; }
    StyledButton* stopButton() const { return m_stop; }

    /// The rating badge's colour: green safe, orange moderate and risky, red blocked.
    static QColor ratingColor(int level);

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshCommand();
    void refreshProgress();

    AgentService* m_agent;
    std::optional<WindowState::AgentResultContent> m_content;
    QLabel* m_icon;
    QLabel* m_title;
    QPlainTextEdit* m_text;
    QLabel* m_originalHeader;
    QLabel* m_original;
    QWidget* m_commandRow;
    QLabel* m_rating;
    StyledButton* m_run;
    StyledButton* m_cancel;
    StyledButton* m_copy;
    StyledButton* m_close;
    QWidget* m_progressRow = nullptr;
    QProgressBar* m_progress = nullptr;
    StyledButton* m_stop = nullptr;
};

/// Puts the view into the agent result panel and keeps it on the state's current card; Close
/// hides the overlay.
AgentResultOverlayView* installAgentResultOverlay(WindowState& windows, FloatingPanel* panel);
