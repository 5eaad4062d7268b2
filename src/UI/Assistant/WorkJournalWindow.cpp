#include "UI/Assistant/WorkJournalWindow.h"

#include "Base/Theme.h"
#include "Assistant/WorkJournalSampler.h"
#include "Assistant/WorkJournalSettings.h"
#include "Assistant/WorkJournalStore.h"
#include "Platform/BackgroundWork.h"
#include "Platform/Clock.h"
#include "Platform/PermissionProbes.h"
#include "Platform/Workspace.h"
#include "Base/WindowRegistry.h"
#include "UI/Assistant/HoverButton.h"

#include <QCheckBox>
#include <QCollator>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A widget of an earlier rendering: out of sight at once, deleted once control is back in the
// event loop (it may be the button whose click is being handled).
void retire(QWidget* widget)
{
    widget->hide();
    widget->deleteLater();
}

QLabel* text(const QString& content, QWidget* parent, bool secondary = false, bool small = false)
{
    auto* label = new QLabel(content, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (secondary) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Theme::themeTextSecondary());
        label->setPalette(p);
    }
    if (small) {
        QFont f = label->font();
        f.setPointSizeF(f.pointSizeF() * 0.85);
        label->setFont(f);
    }
    return label;
}

QLabel* heading(const QString& content, QWidget* parent, double scale = 1.0)
{
    auto* label = new QLabel(content, parent);
    QFont f = label->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * scale);
    label->setFont(f);
    return label;
}

QString shortTime(const QDateTime& date, const QLocale& locale, const QTimeZone& zone)
{
    return locale.toString(date.toTimeZone(zone).time(), QLocale::ShortFormat);
}

void colour(QLabel* label, const QColor& c)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, c);
    label->setPalette(p);
}

}

// ---- capture disclosure -----------------------------------------------------------------

QString WorkJournalCaptureDisclosure::displayPath(const QString& directory, const QString& home)
{
    QString path = directory;
    if (!home.isEmpty())
        path.replace(home, QStringLiteral("~"));
    return path;
}

QString WorkJournalCaptureDisclosure::storageText(const QString& directory, const QString& home)
{
    return QStringLiteral("Stored only on this computer, encrypted, in ") + displayPath(directory, home)
        + QStringLiteral(". The key is in your login keyring (or, without one, in a private key file beside it). Raw samples are deleted after 7 days; summaries are written by the on-device model and stay until you delete the journal. Nothing is synced or sent anywhere.");
}

WorkJournalCaptureDisclosure::WorkJournalCaptureDisclosure(const QString& directory, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(6);
    layout->addWidget(heading(QStringLiteral("What is captured, once a minute while it is on:"), this));
    layout->addWidget(text(QStringLiteral("\u2022 The app in front (its name)\n\u2022 The focused window's title\n\u2022 Up to 500 characters of the text you are working in, near the cursor"), this));
    layout->addWidget(text(QStringLiteral("Never captured: password fields, excluded apps, private or incognito browser windows (when the window title says so), Quorvel itself, and minutes when you are away."), this, true, true));
    auto* storage = text(storageText(directory, QDir::homePath()), this, true, true);
    storage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(storage);
    setAccessibleName(QStringLiteral("What the work journal captures"));
}

void WorkJournalCaptureDisclosure::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    QColor fill = Theme::themeTextPrimary();
    fill.setAlphaF(0.05);
    p.fillPath(path, fill);
}

// ---- enable sheet -----------------------------------------------------------------------

WorkJournalEnableSheet::WorkJournalEnableSheet(const QString& directory, std::function<void(bool)> onDone, QWidget* parent)
    : QDialog(parent), m_onDone(std::move(onDone))
{
    setWindowTitle(QStringLiteral("Turn on the work journal?"));
    setFixedWidth(480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(heading(QStringLiteral("Turn on the work journal?"), this, 1.2));
    layout->addWidget(text(QStringLiteral("Quorvel will note what you work on so it can write a short timeline of your day, using only the AI on this computer."), this));
    layout->addWidget(new WorkJournalCaptureDisclosure(directory, this));
    layout->addWidget(text(QStringLiteral("You can pause it from the menu bar at any time, and Delete journal removes everything."), this, true, true));
    auto* row = new QHBoxLayout;
    row->addStretch();
    const auto finish = [this](bool yes) {
        if (m_done)
            return;
        m_done = true;
        if (m_onDone)
            m_onDone(yes);
        yes ? accept() : reject();
    };
    row->addWidget(new HoverButton(QStringLiteral("Not now"), QStringLiteral("xmark"), false, false, [finish] { finish(false); }, this));
    row->addWidget(new HoverButton(QStringLiteral("Turn on"), QStringLiteral("checkmark"), true, false, [finish] { finish(true); }, this));
    layout->addLayout(row);
    connect(this, &QDialog::rejected, this, [this] {
        if (!m_done && m_onDone) {
            m_done = true;
            m_onDone(false);
        }
    });
}

void WorkJournalEnableSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!m_done && m_onDone) {
            m_done = true;
            m_onDone(true);
        }
        accept();
        return;
    }
    QDialog::keyPressEvent(event); // Escape rejects: "Not now"
}

// ---- exclusions -------------------------------------------------------------------------

QList<WorkJournalExclusionsView::RunningApp> WorkJournalExclusionsView::excludableApps(const QList<RunningApp>& running,
                                                                                      const QStringList& userList, const QString& ownID)
{
    QSet<QString> excluded = WorkJournalSettings::alwaysExcludedBundleIDs();
    for (const QString& id : userList)
        excluded.insert(id);
    QList<RunningApp> out;
    QSet<QString> seen;
    for (const RunningApp& app : running) {
        if (app.bundleID.isEmpty() || app.bundleID == ownID || excluded.contains(app.bundleID) || seen.contains(app.bundleID))
            continue;
        seen.insert(app.bundleID);
        out << RunningApp{app.name.isEmpty() ? app.bundleID : app.name, app.bundleID};
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(out.begin(), out.end(), [&](const RunningApp& a, const RunningApp& b) { return collator.compare(a.name, b.name) < 0; });
    return out;
}

QString WorkJournalExclusionsView::displayName(const QString& bundleID)
{
    if (const auto entry = Workspace::shared().desktopEntryFor(0, {}, {}, bundleID); entry && !entry->name.isEmpty()) {
        QString name = entry->name;
        return name.remove(QStringLiteral(".app"));
    }
    return bundleID;
}

WorkJournalExclusionsView::WorkJournalExclusionsView(WorkJournalSettings& settings, std::function<QList<RunningApp>()> runningApps,
                                                     QWidget* parent)
    : QWidget(parent), m_settings(settings), m_runningApps(std::move(runningApps))
{
    if (!m_runningApps)
        m_runningApps = [] {
            // Apps with a window on the desktop (the window manager's client list), as the
            // workspace last read it off the main thread.
            QList<RunningApp> apps;
            for (const auto& app : Workspace::shared().openApplications())
                apps << RunningApp{app.localizedName, app.bundleIdentifier};
            return apps;
        };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* title = heading(QStringLiteral("Excluded apps"), this);
    title->setAccessibleName(QStringLiteral("Excluded apps"));
    layout->addWidget(title);
    layout->addWidget(text(QString::fromLatin1(alwaysExcludedNote), this, true, true));
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    layout->addLayout(m_rows);
    auto* menuButton = new QToolButton(this);
    menuButton->setText(QStringLiteral("\u2295 Exclude an open app\u2026"));
    menuButton->setAutoRaise(true);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setAccessibleDescription(QStringLiteral("Pick a running app to never record"));
    auto* menu = new QMenu(menuButton);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        for (const RunningApp& app : excludableApps(m_runningApps(), m_settings.userExcludedBundleIDs(), Workspace::currentBundleIdentifier())) {
            const QString id = app.bundleID;
            menu->addAction(app.name, this, [this, id] { m_settings.exclude(id); });
        }
        if (menu->isEmpty())
            menu->addAction(QStringLiteral("No other open apps"))->setEnabled(false);
    });
    menuButton->setMenu(menu);
    layout->addWidget(menuButton, 0, Qt::AlignLeft);
    connect(&m_settings, &WorkJournalSettings::userExcludedBundleIDsChanged, this, &WorkJournalExclusionsView::rebuild);
    rebuild();
}

void WorkJournalExclusionsView::rebuild()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (inner->widget())
                    retire(inner->widget());
                delete inner;
            }
        }
        delete item;
    }
    for (const QString& id : m_settings.userExcludedBundleIDs()) {
        auto* row = new QHBoxLayout;
        const QString name = displayName(id);
        row->addWidget(text(name, this));
        row->addStretch();
        auto* remove = new HoverButton(QStringLiteral("Remove"), QStringLiteral("minus.circle"), false, false,
                                       [this, id] { m_settings.stopExcluding(id); }, this);
        remove->setAccessibleName(QStringLiteral("Stop excluding ") + name);
        row->addWidget(remove);
        m_rows->addLayout(row);
    }
}

// ---- the window -------------------------------------------------------------------------

QString WorkJournalWindow::statusLine(bool enabled, bool paused, const std::optional<QDateTime>& lastSampleAt, const QLocale& locale,
                                      const QTimeZone& zone)
{
    if (!enabled)
        return QStringLiteral("Off. Nothing is being recorded.");
    if (paused)
        return QStringLiteral("Paused. Resume here or from the menu bar.");
    if (!lastSampleAt)
        return QStringLiteral("On. A sample is taken every minute while you work.");
    return QStringLiteral("On. Last sample at ") + shortTime(*lastSampleAt, locale, zone) + QLatin1Char('.');
}

QString WorkJournalWindow::hourDescription(const WorkJournalTimeline::Hour& hour, const QLocale& locale, const QTimeZone& zone)
{
    QStringList parts;
    parts << shortTime(hour.start, locale, zone) + QStringLiteral(" to ") + shortTime(hour.start.addSecs(3600), locale, zone);
    using K = WorkJournalTimeline::HourState::Kind;
    parts << (hour.state.kind == K::pending ? QStringLiteral("Summary pending")
              : hour.state.kind == K::inProgress ? QStringLiteral("In progress")
                                                  : hour.state.text);
    if (!hour.apps.isEmpty())
        parts << QStringLiteral("Apps: ") + hour.apps.mid(0, 5).join(QStringLiteral(", "));
    return parts.join(QStringLiteral(". "));
}

WorkJournalWindow::WorkJournalWindow(WorkJournalSettings& settings, WorkJournalStore& store, WorkJournalSampler& sampler, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_store(store), m_sampler(sampler), m_now(Clock::shared().now())
{
    setWindowTitle(QStringLiteral("Work Journal"));
    setObjectName(QStringLiteral("WorkJournalWindow"));
    setMinimumSize(520, 520);
    resize(600, 700);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::themeBackground());
    setPalette(pal);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(20, 20, 20, 20);
    pageLayout->setSpacing(12);

    auto* titleRow = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(heading(QStringLiteral("Work Journal"), page, 1.5));
    m_status = text(QString(), page, true);
    titles->addWidget(m_status);
    titleRow->addLayout(titles);
    titleRow->addStretch();
    m_toggle = new QCheckBox(QStringLiteral("Keep a work journal"), page);
    m_toggle->setAccessibleDescription(QStringLiteral("Shows what is captured before turning on"));
    titleRow->addWidget(m_toggle, 0, Qt::AlignTop);
    pageLayout->addLayout(titleRow);
    pageLayout->addWidget(new WorkJournalCaptureDisclosure(m_store.directory(), page));
    m_accessNote = text(QStringLiteral("The accessibility bus is off, so only app names are recorded. Turn on assistive technologies in the desktop's accessibility settings to include window titles and text."), page, false, true);
    colour(m_accessNote, Theme::themeWarning());
    pageLayout->addWidget(m_accessNote);
    m_error = text(QString(), page, false, true);
    colour(m_error, Theme::themeError());
    pageLayout->addWidget(m_error);
    m_buttons = new QWidget(page);
    new QHBoxLayout(m_buttons);
    m_buttons->layout()->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(m_buttons);
    pageLayout->addWidget(new WorkJournalExclusionsView(m_settings, {}, page));
    auto* divider = new QFrame(page);
    divider->setFrameShape(QFrame::HLine);
    pageLayout->addWidget(divider);
    m_timeline = new QVBoxLayout;
    m_timeline->setSpacing(6);
    pageLayout->addLayout(m_timeline);
    pageLayout->addStretch();
    scroll->setWidget(page);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(scroll);

    confirmDelete = [this] {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Delete the whole work journal?"),
                        QStringLiteral("This turns the journal off and deletes every sample, every summary and the encryption key. It cannot be undone."),
                        QMessageBox::Cancel, this);
        QPushButton* del = box.addButton(QStringLiteral("Delete journal"), QMessageBox::DestructiveRole);
        box.exec();
        return box.clickedButton() == del;
    };
    presentEnableSheet = [this](std::function<void(bool)> done) {
        auto* sheet = new WorkJournalEnableSheet(m_store.directory(), std::move(done), this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->open();
    };
    connect(m_toggle, &QCheckBox::clicked, this, [this](bool on) {
        if (!on) {
            m_settings.setIsEnabled(false);
            return;
        }
        m_toggle->setChecked(false); // on only after the sheet's consent
        presentEnableSheet([this](bool yes) {
            if (yes) {
                m_settings.setIsPaused(false);
                m_settings.setIsEnabled(true);
            }
            rebuild();
        });
    });
    connect(&m_settings, &WorkJournalSettings::isEnabledChanged, this, &WorkJournalWindow::rebuild);
    connect(&m_settings, &WorkJournalSettings::isPausedChanged, this, &WorkJournalWindow::rebuild);
    connect(&m_store, &WorkJournalStore::revisionChanged, this, [this] {
        m_now = Clock::shared().now();
        rebuild();
    });
    connect(&m_store, &WorkJournalStore::lastErrorChanged, this, &WorkJournalWindow::rebuild);
    connect(&m_sampler, &WorkJournalSampler::stateChanged, this, &WorkJournalWindow::rebuild);
    rebuild();
}

void WorkJournalWindow::setNow(const QDateTime& now)
{
    m_now = now;
    rebuild();
}

void WorkJournalWindow::showEvent(QShowEvent* event)
{
    m_now = Clock::shared().now();
    rebuild();
    checkAccessibility();
    QWidget::showEvent(event);
}

void WorkJournalWindow::checkAccessibility()
{
    // The probe asks the accessibility bus launcher, another process that may be slow or stuck:
    // on a worker, and the note follows its answer.
    BackgroundWork::run<QString>(this, [] { return PermissionProbes::accessibility(); }, [this](const QString& problem) {
        m_accessibilityMissing = !problem.isEmpty();
        m_accessNote->setVisible(m_settings.isEnabled() && m_accessibilityMissing);
    });
}

WorkJournalTimeline WorkJournalWindow::timeline() const
{
    return WorkJournalTimeline::build(m_store.allSamples(), m_store.summaries(), m_now, m_store.timeZone());
}

void WorkJournalWindow::rebuild()
{
    const bool enabled = m_settings.isEnabled();
    m_status->setText(statusLine(enabled, m_settings.isPaused(), m_sampler.lastSampleAt(), locale(), m_store.timeZone()));
    m_toggle->setChecked(enabled);
    m_accessNote->setVisible(enabled && m_accessibilityMissing);
    m_error->setVisible(m_store.lastError().has_value());
    m_error->setText(m_store.lastError().value_or(QString()));

    const WorkJournalTimeline days = timeline();
    QLayout* row = m_buttons->layout();
    while (QLayoutItem* item = row->takeAt(0)) {
        if (item->widget())
            retire(item->widget());
        delete item;
    }
    auto* buttons = static_cast<QHBoxLayout*>(row);
    buttons->setSpacing(8);
    if (enabled) {
        const bool paused = m_settings.isPaused();
        buttons->addWidget(new HoverButton(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"),
                                           paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"), false, false,
                                           [this] { m_settings.setIsPaused(!m_settings.isPaused()); }, m_buttons));
    }
    const bool summarizing = m_sampler.isSummarizing();
    auto* summarize = new HoverButton(summarizing ? QStringLiteral("Summarizing\u2026") : QStringLiteral("Summarize now"),
                                      QStringLiteral("text.badge.checkmark"), false, summarizing || days.days.isEmpty(),
                                      [this] { m_sampler.summarizeNow(Clock::shared().now()); }, m_buttons);
    if (summarizing)
        summarize->setToolTip(QStringLiteral("The journal is being summarized."));
    else if (days.days.isEmpty())
        summarize->setToolTip(QStringLiteral("Nothing has been sampled yet to summarize."));
    buttons->addWidget(summarize);
    buttons->addStretch();
    auto* del = new HoverButton(QStringLiteral("Delete journal"), QStringLiteral("trash"), false, false,
                                [this] {
                                    if (confirmDelete && confirmDelete())
                                        m_sampler.deleteJournal();
                                },
                                m_buttons);
    del->setAccessibleDescription(QStringLiteral("Deletes all samples, summaries and the encryption key"));
    buttons->addWidget(del);

    while (QLayoutItem* item = m_timeline->takeAt(0)) {
        if (item->widget())
            retire(item->widget());
        delete item;
    }
    QWidget* list = new QWidget;
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    if (days.days.isEmpty()) {
        auto* empty = text(enabled ? QStringLiteral("Your first hour will show up here.") : QStringLiteral("The journal is off."), list, true);
        empty->setAlignment(Qt::AlignCenter);
        listLayout->addSpacing(40);
        listLayout->addWidget(empty);
    }
    const QLocale loc = locale();
    for (const auto& day : days.days) {
        listLayout->addWidget(heading(loc.toString(day.start.toTimeZone(m_store.timeZone()).date(), QLocale::LongFormat), list));
        if (day.summary) {
            auto* summary = text(*day.summary, list);
            summary->setAccessibleName(QStringLiteral("Day summary: ") + *day.summary);
            listLayout->addWidget(summary);
        }
        for (const auto& hour : day.hours) {
            auto* rowWidget = new QWidget(list);
            auto* h = new QHBoxLayout(rowWidget);
            h->setContentsMargins(6, 6, 6, 6);
            h->setSpacing(12);
            auto* time = text(shortTime(hour.start, loc, m_store.timeZone()), rowWidget);
            time->setFixedWidth(70);
            h->addWidget(time, 0, Qt::AlignTop);
            auto* lines = new QVBoxLayout;
            lines->setSpacing(4);
            using K = WorkJournalTimeline::HourState::Kind;
            QLabel* state = nullptr;
            if (hour.state.kind == K::summarized) {
                state = text(hour.state.text, rowWidget);
            } else if (hour.state.kind == K::pending) {
                state = text(QStringLiteral("\u23F2 Summary pending"), rowWidget);
                colour(state, Theme::themeWarning());
            } else {
                state = text(QStringLiteral("\u25C9 In progress"), rowWidget, true);
            }
            lines->addWidget(state);
            if (!hour.apps.isEmpty())
                lines->addWidget(text(hour.apps.mid(0, 5).join(QStringLiteral(" \u00B7 ")), rowWidget, true, true));
            h->addLayout(lines, 1);
            rowWidget->setAccessibleName(hourDescription(hour, loc, m_store.timeZone()));
            listLayout->addWidget(rowWidget);
        }
    }
    m_timeline->addWidget(list);
}

void WorkJournalWindow::registerWindow()
{
    WindowRegistry::shared().registerWindow(QStringLiteral("work-journal"), QStringLiteral("Work Journal"), [](const QString&) -> QWidget* {
        return new WorkJournalWindow(WorkJournalSettings::shared(), WorkJournalStore::shared(), WorkJournalSampler::shared());
    });
}

#include "moc_WorkJournalWindow.cpp"
