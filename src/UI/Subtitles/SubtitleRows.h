#pragma once
// The pieces of the Subtitles screen that show projects and choices: a project's list row
// (source icon, title, state, duration, segment count, date), a recent-project card (200 wide,
// with how long ago it was made), a mode card (Files or Live) and a drop zone. A row's context
// menu adds its project to the user's projects, or takes it out, through the shared project store.

#include "Subtitles/SubtitleProject.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QDateTime>
#include <QWidget>
#include <memory>

class QMenu;

class SubtitleProjectRow : public QWidget {
    Q_OBJECT
public:
    SubtitleProjectRow(const SubtitleProject& project, QWidget* parent = nullptr);
    /// "film" for a file, "waveform" for a live session.
    static QString sourceIcon(const SubtitleProject& project);
    /// The state's symbol, or empty for a completed project.
    static QString stateIcon(const SubtitleProject& project);
    /// The context menu as it is now: empty without projects, else the "Add to Project" submenu
    /// with one checkable entry per project, checked where this project is linked.
    std::unique_ptr<QMenu> contextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QUuid m_id;
};

class SubtitleRecentCard : public ChoiceCard {
    Q_OBJECT
public:
    SubtitleRecentCard(const SubtitleProject& project, const QDateTime& now, QWidget* parent = nullptr);
    /// "just now", "5 min. ago", "3 hr. ago", "2 days ago", ...
    static QString relativeTime(const QDateTime& then, const QDateTime& now);
};

class SubtitleModeCard : public ChoiceCard {
    Q_OBJECT
public:
    SubtitleModeCard(const QString& icon, const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void restyle();
    bool m_selected = false;
    bool m_hovered = false;
};

class SubtitleDropZone : public ChoiceCard {
    Q_OBJECT
public:
    SubtitleDropZone(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
};
