#include "UI/Subtitles/SubtitleRows.h"

#include "Base/CountText.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "UI/Kit/ProjectManager.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QLocale>
#include <QVBoxLayout>

QString SubtitleProjectRow::sourceIcon(const SubtitleProject& p)
{
    return p.sourceType == SubtitleSourceType::live ? QStringLiteral("waveform") : QStringLiteral("film");
}

QString SubtitleProjectRow::stateIcon(const SubtitleProject& p)
{
    switch (p.processingState) {
    case SubtitleProject::ProcessingState::processing: return QStringLiteral("clock");
    case SubtitleProject::ProcessingState::failed: return QStringLiteral("exclamationmark.triangle.fill");
    case SubtitleProject::ProcessingState::idle: return QStringLiteral("clock");
    case SubtitleProject::ProcessingState::completed: return QString();
    }
    return {};
}

SubtitleProjectRow::SubtitleProjectRow(const SubtitleProject& p, QWidget* parent) : QWidget(parent), m_id(p.id)
{
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(8, 6, 8, 6);
    h->setSpacing(10);
    h->addWidget(ScreenWidgets::symbol(sourceIcon(p), Color::accent(), 18, this));
    auto* v = new QVBoxLayout;
    v->setSpacing(2);
    auto* title = ScreenWidgets::text(p.title, Theme::themeBody(), Theme::themeTextPrimary(), this);
    title->setMinimumWidth(60);
    v->addWidget(title);
    const bool failed = p.processingState == SubtitleProject::ProcessingState::failed;
    const QString count = failed ? QStringLiteral("Failed") : CountText::of(p.segments.size(), QStringLiteral("segment"), QStringLiteral("segments"));
    v->addWidget(ScreenWidgets::text(QStringLiteral("%1 • %2 • %3")
                                         .arg(p.compactDuration(), count, QLocale().toString(p.createdAt.toLocalTime().date(), QLocale::ShortFormat)),
                                     Theme::themeCaption(), failed ? Theme::themeError() : Theme::themeTextSecondary(), this));
    if (failed && !p.processingStatus.isEmpty())
        setToolTip(p.processingStatus);
    h->addLayout(v, 1);
    if (const QString state = stateIcon(p); !state.isEmpty())
        h->addWidget(ScreenWidgets::symbol(state, p.processingState == SubtitleProject::ProcessingState::failed ? Theme::themeError()
                                                                                                                 : Theme::themeWarning(),
                                           14, this));
}

std::unique_ptr<QMenu> SubtitleProjectRow::contextMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    ProjectManager& manager = ProjectManager::shared();
    if (manager.projects().isEmpty())
        return menu;
    QMenu* add = menu->addMenu(Icons::symbol(QStringLiteral("folder.badge.plus")), QStringLiteral("Add to Project"));
    for (const Project& project : manager.projects()) {
        QAction* entry = add->addAction(project.name);
        const bool linked = project.linkedSubtitles.contains(m_id);
        entry->setCheckable(true);
        entry->setChecked(linked);
        // The linked state is the one shown when the menu opened.
        connect(entry, &QAction::triggered, this, [id = m_id, projectId = project.id, linked] {
            if (linked)
                ProjectManager::shared().unlinkSubtitle(id, projectId);
            else
                ProjectManager::shared().linkSubtitle(id, projectId);
        });
    }
    return menu;
}

void SubtitleProjectRow::contextMenuEvent(QContextMenuEvent* event)
{
    const auto menu = contextMenu();
    if (menu->isEmpty()) {
        event->ignore();
        return;
    }
    menu->exec(event->globalPos());
}

QString SubtitleRecentCard::relativeTime(const QDateTime& then, const QDateTime& now)
{
    const qint64 s = then.secsTo(now);
    if (s < 60)
        return QStringLiteral("just now");
    if (s < 3600)
        return QStringLiteral("%1 min. ago").arg(s / 60);
    if (s < 86400)
        return QStringLiteral("%1 hr. ago").arg(s / 3600);
    const qint64 days = s / 86400;
    if (days < 7)
        return days == 1 ? QStringLiteral("1 day ago") : QStringLiteral("%1 days ago").arg(days);
    const qint64 weeks = days / 7;
    if (days < 30)
        return weeks == 1 ? QStringLiteral("1 wk. ago") : QStringLiteral("%1 wk. ago").arg(weeks);
    const qint64 months = days / 30;
    if (days < 365)
        return months == 1 ? QStringLiteral("1 mo. ago") : QStringLiteral("%1 mo. ago").arg(months);
    const qint64 years = days / 365;
    return years == 1 ? QStringLiteral("1 yr. ago") : QStringLiteral("%1 yr. ago").arg(years);
}

SubtitleRecentCard::SubtitleRecentCard(const SubtitleProject& p, const QDateTime& now, QWidget* parent) : ChoiceCard(parent)
{
    setFixedWidth(200);
    setLook(Theme::themeSurface(), Theme::themeBorder());
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 10, 12, 10);
    auto* top = new QHBoxLayout;
    top->addWidget(ScreenWidgets::symbol(SubtitleProjectRow::sourceIcon(p), Color::accent(), 16, this));
    top->addStretch();
    top->addWidget(ScreenWidgets::text(p.compactDuration(), Theme::themeCaption(), Theme::themeTextSecondary(), this));
    v->addLayout(top);
    auto* title = ScreenWidgets::text(p.title, Theme::themeHeadline(), Theme::themeTextPrimary(), this);
    title->setWordWrap(true);
    v->addWidget(title);
    v->addWidget(ScreenWidgets::text(CountText::of(p.segments.size(), QStringLiteral("segment"), QStringLiteral("segments")) + QStringLiteral(" • ") + relativeTime(p.createdAt, now),
                                     Theme::themeCaption(), Theme::themeTextSecondary(), this));
}

SubtitleModeCard::SubtitleModeCard(const QString& icon, const QString& title, const QString& subtitle, QWidget* parent) : ChoiceCard(parent)
{
    setAccessibleName(title);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(14, 12, 14, 12);
    h->setSpacing(12);
    h->addWidget(ScreenWidgets::symbol(icon, Color::accent(), 22, this));
    auto* v = new QVBoxLayout;
    v->setSpacing(2);
    v->addWidget(ScreenWidgets::text(title, Theme::themeHeadline(), Theme::themeTextPrimary(), this));
    v->addWidget(ScreenWidgets::text(subtitle, Theme::themeCaption(), Theme::themeTextSecondary(), this));
    h->addLayout(v, 1);
    restyle();
}

void SubtitleModeCard::setSelected(bool selected)
{
    m_selected = selected;
    restyle();
}

void SubtitleModeCard::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    restyle();
    ChoiceCard::enterEvent(event);
}

void SubtitleModeCard::leaveEvent(QEvent* event)
{
    m_hovered = false;
    restyle();
    ChoiceCard::leaveEvent(event);
}

void SubtitleModeCard::restyle()
{
    const QColor accent = Color::accent();
    if (m_selected)
        setLook(ScreenWidgets::withAlpha(accent, 0.12), accent, 1.5);
    else if (m_hovered)
        setLook(Theme::themeAccentSubtle(), Theme::themeBorder());
    else
        setLook(Theme::themeSurface(), Theme::themeBorder());
    update();
}

SubtitleDropZone::SubtitleDropZone(const QString& title, const QString& subtitle, QWidget* parent) : ChoiceCard(parent)
{
    setLook(Theme::themeSurface(), ScreenWidgets::withAlpha(Color::accent(), 0.4), 1.5, 16);
    setMinimumHeight(160);
    auto* v = new QVBoxLayout(this);
    v->addStretch();
    v->addWidget(ScreenWidgets::symbol(QStringLiteral("arrow.down.doc.fill"), Color::accent(), 36, this), 0, Qt::AlignHCenter);
    v->addWidget(ScreenWidgets::text(title, Theme::themeHeadline(), Theme::themeTextPrimary(), this), 0, Qt::AlignHCenter);
    auto* sub = ScreenWidgets::text(subtitle, Theme::themeCaption(), Theme::themeTextSecondary(), this);
    sub->setAlignment(Qt::AlignHCenter);
    sub->setWordWrap(true);
    v->addWidget(sub);
    v->addStretch();
}

#include "moc_SubtitleRows.cpp"
