#pragma once
// The rows of the meetings list (title, status mark, duration and speakers, the date and the
// meeting app, and the "Add to Project" menu) and the strip of the five newest meetings as cards.

#include "Meetings/MeetingRecording.h"
#include "UI/Meetings/MeetingScreenRules.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>

class ProjectManager;
class QHBoxLayout;
class QMenu;

class MeetingRow : public QWidget {
    Q_OBJECT
public:
    MeetingRow(const MeetingRecording& meeting, ProjectManager* projects, QWidget* parent = nullptr);
    void setMeeting(const MeetingRecording& meeting);
    const MeetingRecording& meeting() const { return m_meeting; }
    MeetingScreenRules::StatusMark mark() const { return MeetingScreenRules::statusMark(m_meeting); }
    /// The row's context menu: "Add to Project" with one entry per project (none without projects).
    QMenu* makeContextMenu(QWidget* parent) const;
    /// The date line: the day in the user's locale.
    static QString dateText(const QDateTime& date);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void rebuild();
    MeetingRecording m_meeting;
    ProjectManager* m_projects;
};

/// One card of the recent strip: title (two lines at most), duration and speakers, and when.
class RecentMeetingCard : public QAbstractButton {
    Q_OBJECT
public:
    explicit RecentMeetingCard(const MeetingRecording& meeting, QWidget* parent = nullptr);
    const MeetingRecording& meeting() const { return m_meeting; }
    /// "2 hours ago", "yesterday", "in 5 minutes": the creation time relative to now.
    static QString relativeText(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTimeUtc());
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MeetingRecording m_meeting;
};

/// "Recent Meetings" and a horizontally scrolling row of cards.
class RecentMeetingsSection : public QWidget {
    Q_OBJECT
public:
    explicit RecentMeetingsSection(QWidget* parent = nullptr);
    void setMeetings(const QList<MeetingRecording>& stored);
    QList<RecentMeetingCard*> cards() const;

signals:
    void opened(const MeetingRecording& meeting);

private:
    QHBoxLayout* m_row;
};
