#include "UI/Meetings/RecentMeetings.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "UI/Kit/ProjectManager.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Meetings/MeetingWidgets.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace MeetingWidgets;

namespace {
QWidget* fact(const QString& symbolName, const QString& text, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* line = new QHBoxLayout(w);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    if (!symbolName.isEmpty())
        line->addWidget(symbol(symbolName, muted(), 11, w));
    line->addWidget(label(text, Theme::font(12, QFont::Medium), muted(), w));
    return w;
}

QWidget* markFor(const MeetingRecording& m, QWidget* parent)
{
    using Mark = MeetingScreenRules::StatusMark;
    QWidget* w = nullptr;
    switch (MeetingScreenRules::statusMark(m)) {
    case Mark::recording: {
        w = new QWidget(parent);
        auto* line = new QHBoxLayout(w);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(3);
        line->addWidget(symbol(QStringLiteral("record.circle"), red(), 11, w));
        line->addWidget(label(QStringLiteral("Recording"), Theme::font(11, QFont::Normal), red(), w));
        break;
    }
    case Mark::failed:
        w = symbol(QStringLiteral("exclamationmark.triangle.fill"), red(), 13, parent);
        w->setToolTip(m.processingStatus.isEmpty() ? QStringLiteral("Processing failed") : m.processingStatus);
        break;
    case Mark::spinner: w = new Spinner(14, parent); break;
    case Mark::none: return nullptr;
    case Mark::stale:
        w = symbol(QStringLiteral("exclamationmark.circle"), orange(), 13, parent);
        w->setToolTip(QStringLiteral("The transcript was edited after the summary was made"));
        break;
    case Mark::done: w = symbol(QStringLiteral("checkmark.circle.fill"), green(), 13, parent); break;
    }
    w->setObjectName(QStringLiteral("statusMark"));
    return w;
}
}

// ---- MeetingRow -----------------------------------------------------------------------------------

MeetingRow::MeetingRow(const MeetingRecording& meeting, ProjectManager* projects, QWidget* parent)
    : QWidget(parent), m_meeting(meeting), m_projects(projects)
{
    // Inside a list the labels would take the list's text role (from its background role):
    // with the window's role they keep their own colours.
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    rebuild();
}

void MeetingRow::setMeeting(const MeetingRecording& meeting)
{
    const bool same = meeting.toJson() == m_meeting.toJson();
    m_meeting = meeting;
    if (!same)
        rebuild();
}

QString MeetingRow::dateText(const QDateTime& date)
{
    const QDate day = date.toLocalTime().date();
    const QLocale locale;
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates).toString(day, QStringLiteral("MMM d, yyyy"));
    return locale.toString(day, QLocale::ShortFormat);
}

void MeetingRow::rebuild()
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    clear(column);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    // One line: a long title is cut at the row's edge (its whole text is the tool tip).
    ElidedLabel* title = ScreenWidgets::elided(m_meeting.title, Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), this, Qt::ElideRight);
    title->setObjectName(QStringLiteral("rowTitle"));
    top->addWidget(title, 1);
    if (QWidget* mark = markFor(m_meeting, this))
        top->addWidget(mark);
    column->addLayout(top);

    auto* facts = new QHBoxLayout;
    facts->setSpacing(12);
    facts->addWidget(fact(QStringLiteral("clock"), m_meeting.shortDuration(), this));
    const QString speakers = MeetingScreenRules::speakersText(m_meeting);
    if (!speakers.isEmpty())
        facts->addWidget(fact(QStringLiteral("person.2"), speakers, this));
    facts->addStretch(1);
    column->addLayout(facts);
    // The meeting app goes after the date: the sidebar is too narrow for it beside the facts.
    QString when = dateText(m_meeting.createdAt);
    if (m_meeting.meetingApp)
        when += QStringLiteral(" · ") + *m_meeting.meetingApp;
    column->addWidget(ScreenWidgets::elided(when, Theme::font(11, QFont::Normal), muted(), this, Qt::ElideRight));
}

QMenu* MeetingRow::makeContextMenu(QWidget* parent) const
{
    auto* menu = new QMenu(parent);
    if (!m_projects || m_projects->projects().isEmpty())
        return menu;
    QMenu* add = menu->addMenu(Icons::symbol(QStringLiteral("folder.badge.plus"), Theme::themeTextPrimary()), QStringLiteral("Add to Project"));
    const QUuid meeting = m_meeting.id;
    ProjectManager* projects = m_projects;
    for (const Project& project : m_projects->projects()) {
        const bool linked = project.linkedMeetings.contains(meeting);
        QAction* item = add->addAction(project.name);
        if (linked)
            item->setIcon(Icons::symbol(QStringLiteral("checkmark"), Theme::themeTextPrimary()));
        const QUuid id = project.id;
        // The state when the menu was built decides: linked ones are taken out, others added.
        QObject::connect(item, &QAction::triggered, menu, [projects, meeting, id, linked] {
            if (linked)
                projects->unlinkMeeting(meeting, id);
            else
                projects->linkMeeting(meeting, id);
        });
    }
    return menu;
}

void MeetingRow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu(this);
    if (!menu->isEmpty())
        menu->exec(event->globalPos());
    menu->deleteLater();
}

// ---- RecentMeetingCard ----------------------------------------------------------------------------

RecentMeetingCard::RecentMeetingCard(const MeetingRecording& meeting, QWidget* parent) : QAbstractButton(parent), m_meeting(meeting)
{
    setFixedWidth(200);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Open ") + meeting.title);
    setToolTip(meeting.title);
}

QString RecentMeetingCard::relativeText(const QDateTime& date, const QDateTime& now)
{
    const qint64 seconds = date.secsTo(now);
    const qint64 magnitude = std::llabs(seconds);
    const bool past = seconds >= 0;
    auto phrase = [past](qint64 n, const char* unit) {
        const QString amount = QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(unit)).arg(n == 1 ? QString() : QStringLiteral("s"));
        return past ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    };
    if (magnitude < 60)
        return past ? QStringLiteral("just now") : QStringLiteral("in a moment");
    if (magnitude < 3600)
        return phrase(magnitude / 60, "minute");
    if (magnitude < 86400)
        return phrase(magnitude / 3600, "hour");
    if (past && magnitude < 2 * 86400)
        return QStringLiteral("yesterday");
    if (magnitude < 7 * 86400)
        return phrase(magnitude / 86400, "day");
    if (magnitude < 30 * 86400)
        return phrase(magnitude / (7 * 86400), "week");
    if (magnitude < 365 * 86400)
        return phrase(magnitude / (30 * 86400), "month");
    return phrase(magnitude / (365 * 86400), "year");
}

QSize RecentMeetingCard::sizeHint() const
{
    const QFontMetrics title(Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded));
    const QFontMetrics small(Theme::font(12, QFont::Medium));
    const QRect wrapped = title.boundingRect(QRect(0, 0, 200 - 24, 1000), Qt::TextWordWrap, m_meeting.title);
    const int titleHeight = std::min(wrapped.height(), 2 * title.lineSpacing());
    return {200, 12 + titleHeight + 12 + small.height() + 12 + small.height() + 12};
}

void RecentMeetingCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(shape, isDown() ? controlBackground().lighter(120) : controlBackground());
    const QFont titleFont = Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded);
    const QFontMetrics title(titleFont);
    QRect area = rect().adjusted(12, 12, -12, -12);
    // At most two lines, the second one elided.
    QString text = m_meeting.title;
    const int twoLines = 2 * title.lineSpacing();
    QRect box = title.boundingRect(QRect(0, 0, area.width(), 1000), Qt::TextWordWrap, text);
    if (box.height() > twoLines) {
        while (!text.isEmpty() && title.boundingRect(QRect(0, 0, area.width(), 1000), Qt::TextWordWrap, text + QChar(0x2026)).height() > twoLines)
            text.chop(1);
        text += QChar(0x2026);
    }
    p.setFont(titleFont);
    p.setPen(Theme::themeTextPrimary());
    const QRect titleRect(area.left(), area.top(), area.width(), std::min(box.height(), twoLines));
    p.drawText(titleRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    QString facts = m_meeting.shortDuration();
    const QString speakers = MeetingScreenRules::speakersText(m_meeting);
    if (!speakers.isEmpty())
        facts += QStringLiteral(" \u2022 ") + speakers;
    const QFont small = Theme::font(12, QFont::Medium);
    const QFontMetrics fm(small);
    p.setFont(small);
    p.setPen(muted());
    int y = titleRect.bottom() + 12;
    p.drawText(QRect(area.left(), y, area.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(facts, Qt::ElideRight, area.width()));
    y += fm.height() + 12;
    p.setFont(Theme::font(11, QFont::Normal));
    p.drawText(QRect(area.left(), y, area.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, relativeText(m_meeting.createdAt));
}

// ---- RecentMeetingsSection ------------------------------------------------------------------------

RecentMeetingsSection::RecentMeetingsSection(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(12);
    QLabel* header = label(QStringLiteral("Recent Meetings"), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), this);
    header->setContentsMargins(24, 0, 24, 0);
    column->addWidget(header);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* strip = new QWidget(scroll);
    strip->setAutoFillBackground(false);
    m_row = new QHBoxLayout(strip);
    m_row->setContentsMargins(24, 0, 24, 0);
    m_row->setSpacing(16);
    scroll->setWidget(strip);
    column->addWidget(scroll);
    // The relative times stay current while the strip is shown.
    auto* tick = new QTimer(this);
    tick->setInterval(60000);
    connect(tick, &QTimer::timeout, this, [this] {
        for (RecentMeetingCard* card : cards())
            card->update();
    });
    tick->start();
}

void RecentMeetingsSection::setMeetings(const QList<MeetingRecording>& stored)
{
    clear(m_row);
    int height = 0;
    for (const MeetingRecording& m : MeetingScreenRules::recentMeetings(stored)) {
        auto* card = new RecentMeetingCard(m, m_row->parentWidget());
        connect(card, &QAbstractButton::clicked, this, [this, m] { emit opened(m); });
        m_row->addWidget(card);
        height = std::max(height, card->sizeHint().height());
    }
    for (RecentMeetingCard* card : cards())
        card->setFixedHeight(height);
    m_row->addStretch(1);
    if (auto* scroll = findChild<QScrollArea*>())
        scroll->setFixedHeight(height);
}

QList<RecentMeetingCard*> RecentMeetingsSection::cards() const { return findChildren<RecentMeetingCard*>(); }

#include "moc_RecentMeetings.cpp"
