#pragma once
// The three pages of a meeting's detail and the version-history sheet.
//  - Summary: a spinner while the first summary is made, an empty state with "Generate Summary",
//    or the cards (overview, key points, decisions, action items) with the stale-summary banner,
//    "Version history (n)" and the "Ask AI" card.
//  - Transcript: "Not happy with the transcript?" with "Regenerate" and "Re-identify Speakers",
//    the speaker banner with "Adjust", then the speaker-labelled transcript (speakers renamed in
//    place) or an empty state with "Generate Transcript".
//  - Info: the meeting's, the audio file's and the summary's facts, and the notes, stored as typed.
// A page is drawn again only when what it shows changed, so a field being edited keeps its text.

#include "Meetings/MeetingRecording.h"

#include <QDialog>
#include <QWidget>

class SymbolButton;
class MeetingButton;
class MeetingDetailView;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

/// The "Ask AI" card: one line to the language model about the meeting, four ready-made
/// requests, and the answer (or "Done" after a new summary) in a panel above the field.
class MeetingAskCard : public QWidget {
    Q_OBJECT
public:
    explicit MeetingAskCard(MeetingDetailView* detail, QWidget* parent = nullptr);
    void refresh();
    QLineEdit* field() const { return m_field; }
    SymbolButton* sendButton() const { return m_send; }
    QWidget* responsePanel() const { return m_panel; }
    QString responseText() const;
    QString responseTitle() const;
    /// The ready-made requests: (menu item, the text it sends).
    static const QList<std::pair<QString, QString>>& quickRequests();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void send();
    MeetingDetailView* m_detail;
    QWidget* m_panel;
    QLabel* m_panelTitle;
    QWidget* m_panelIcon;
    QLabel* m_response;
    QLineEdit* m_field;
    SymbolButton* m_send;
};

class MeetingSummaryPage : public QWidget {
    Q_OBJECT
public:
    explicit MeetingSummaryPage(MeetingDetailView* detail, QWidget* parent = nullptr);
    void refresh(const MeetingRecording& meeting, bool busy);
    /// Which of the page's three states shows.
    enum class State { generating, empty, summary };
    State state() const { return m_state; }
    MeetingAskCard* askCard() const { return m_ask; }
    QList<class ActionItemRow*> actionRows() const;

private:
    MeetingDetailView* m_detail;
    QVBoxLayout* m_content;
    MeetingAskCard* m_ask;
    State m_state = State::empty;
    QByteArray m_shown;
};

class MeetingTranscriptPage : public QWidget {
    Q_OBJECT
public:
    explicit MeetingTranscriptPage(MeetingDetailView* detail, QWidget* parent = nullptr);
    void refresh(const MeetingRecording& meeting, bool busy);
    QWidget* reprocessBar() const { return m_bar; }
    QWidget* speakerBanner() const { return m_banner; }
    QString bannerText() const;

private:
    MeetingDetailView* m_detail;
    QVBoxLayout* m_column;
    QWidget* m_bar = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerText = nullptr;
    QByteArray m_shown;
};

class MeetingInfoPage : public QWidget {
    Q_OBJECT
public:
    explicit MeetingInfoPage(MeetingDetailView* detail, QWidget* parent = nullptr);
    void refresh(const MeetingRecording& meeting);
    QPlainTextEdit* notesEditor() const { return m_notes; }
    /// The rows shown, card by card: ("Meeting Info", "Created", "...").
    QList<QStringList> rows() const;

private:
    MeetingDetailView* m_detail;
    QVBoxLayout* m_cards;
    QPlainTextEdit* m_notes;
    QList<QStringList> m_rows;
    QByteArray m_shown;
};

/// "Version History": every kept summary, newest first, each with "Restore".
class VersionHistorySheet : public QDialog {
    Q_OBJECT
public:
    VersionHistorySheet(const QList<MeetingSummaryVersion>& versions, QWidget* parent = nullptr);

signals:
    void restoreRequested(const MeetingSummaryVersion& version);
};
