#include "App/DebugConsoleWindowView.h"
#include "Base/FloatingPanel.h"
#include "Base/Icons.h"
#include "App/ToastViews.h"
#include "Base/UpdateManager.h"
#include "Base/WindowRegistry.h"
#include "Platform/SettingsStore.h"

#include <QClipboard>
#include <QLabel>
#include <QSet>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "FakeClock.h"

using namespace std::chrono_literals;
using L = DebugConsole::LogLevel;
using Kind = FloatingPanel::Kind;

TEST(WindowRegistry, OpensEachIdentifierAndValueOnce)
{
    WindowRegistry registry;
    int made = 0;
    registry.registerWindow("debug-console", "Debug Console", [&](const QString&) { ++made; return new QWidget; });
    registry.registerWindow("canvas", "Canvas", [&](const QString&) { ++made; return new QWidget; });
    QWidget* first = registry.open("debug-console");
    EXPECT_EQ(registry.open("debug-console"), first);
    EXPECT_EQ(first->windowTitle(), QString("Debug Console"));
    QWidget* a = registry.open("canvas", "id-1");
    EXPECT_EQ(registry.open("canvas", "id-1"), a);
    EXPECT_NE(registry.open("canvas", "id-2"), a);
    EXPECT_EQ(made, 3);
    EXPECT_EQ(registry.openCount("canvas"), 2);
    EXPECT_EQ(registry.open("unknown"), nullptr);
    // A closed window is made again on the next open.
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(registry.window("debug-console"), nullptr);
    registry.open("debug-console");
    EXPECT_EQ(made, 4);
    for (auto* w : QApplication::topLevelWidgets())
        w->close();
}

TEST(FloatingPanel, PlacementOnTheAvailableArea)
{
    // A 1440 x 900 screen whose top 25 points are a panel bar: available 0,25 1440x875 (bottom at 900).
    const QRect area(0, 25, 1440, 875);
    struct Case { Kind kind; bool compact; QRect expected; };
    const Case cases[] = {
        {Kind::dictation, false, QRect(720 - 220, 900 - 100 - 130, 440, 130)},
        {Kind::dictation, true, QRect(720 - 60, 900 - 60 - 120, 120, 120)},
        {Kind::readAloud, false, QRect(720 - 170, 900 - 100 - 110, 340, 110)},
        {Kind::readAloud, true, QRect(720 - 60, 900 - 60 - 120, 120, 120)},
        {Kind::agentResult, true, QRect(720 - 230, 25 + 437 - 210, 460, 420)},
        {Kind::liveSubtitle, false, QRect(720 - 320, 900 - 40 - 120, 640, 120)},
        {Kind::clipboardToast, true, QRect(720 - 180, 900 - 260 - 64, 360, 64)},
        {Kind::errorToast, false, QRect(720 - 210, 25 + 100 - 80, 420, 80)},
        {Kind::docsHint, false, QRect(1440 - 420 - 24, 25 + 24, 420, 168)},
        {Kind::browserAutomationHint, false, QRect(1440 - 440 - 24, 25 + 24, 440, 184)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatingPanel::placement(c.kind, area, c.compact), c.expected) << int(c.kind) << " compact " << c.compact;
    EXPECT_TRUE(FloatingPanel::traits(Kind::errorToast).ignoresMouse);
    EXPECT_FALSE(FloatingPanel::traits(Kind::vsCodeHint).ignoresMouse);
    EXPECT_EQ(FloatingPanel::fadeInMs(Kind::liveSubtitle), 250);
    EXPECT_EQ(FloatingPanel::fadeOutMs(Kind::errorToast), 200);
}

// Each kind of panel has a name of its own (its window title on Wayland says which panel it is);
// the agent setup hint was left to the generic "panel".
TEST(FloatingPanel, EachKindHasANameOfItsOwn)
{
    QSet<QString> names;
    for (int k = int(Kind::dictation); k <= int(Kind::autoComplete); ++k) {
        const QString name = FloatingPanel::kindName(Kind(k));
        EXPECT_NE(name, "panel") << k;
        EXPECT_FALSE(names.contains(name)) << k << " " << name.toStdString();
        names.insert(name);
    }
}

TEST(FloatingPanel, ToastsAndHintsAreAsTallAsTheirText)
{
    const QRect area(0, 25, 1440, 875);
    // A toast that needs more than its standard height grows, and stays inside the area.
    EXPECT_EQ(FloatingPanel::placement(Kind::errorToast, area, false, 130), QRect(720 - 210, 25, 420, 130));
    EXPECT_EQ(FloatingPanel::placement(Kind::errorToast, area, false, 40), QRect(720 - 210, 25 + 100 - 80, 420, 80));
    EXPECT_EQ(FloatingPanel::placement(Kind::modelChoiceHint, area, false, 260).height(), 260);

    // A long error in the toast: the card holds it whole.
    FloatingPanel panel(Kind::errorToast, new ErrorToastView);
    auto* view = qobject_cast<ErrorToastView*>(panel.content());
    view->setText(QString("The Heart voice isn't downloaded yet, so the system voice reads. Download it in Settings → Models. "
                          "The file could not be read either, and this line makes a third."));
    panel.showPanel();
    QCoreApplication::processEvents();
    QLabel* label = view->label();
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the text is cut";
    EXPECT_GE(panel.height(), panel.layout()->heightForWidth(panel.width()));

    // Shown again with a longer text set just before, as the app does when a new error comes:
    // no layout request has run in between, and the card still holds the text whole.
    view->setText(view->text() + " A fourth sentence says what else to try, and it wraps onto yet another line.");
    panel.showPanel();
    QCoreApplication::processEvents();
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the longer text is cut";
    EXPECT_GE(panel.height(), panel.layout()->heightForWidth(panel.width()));
    panel.hide();
}

TEST(FloatingPanel, ShowsWithoutFocusAndHidesAfterFading)
{
    FloatingPanel panel(Kind::errorToast, new ErrorToastView);
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowStaysOnTopHint);
    panel.showPanel();
    EXPECT_TRUE(panel.isVisible());
    panel.hidePanel();
    // Shown again before the fade-out ends: the later show wins.
    panel.showPanel();
    TestSupport::pump(300ms);
    EXPECT_TRUE(panel.isVisible());
    panel.hidePanel();
    EXPECT_TRUE(TestSupport::waitFor([&] { return !panel.isVisible(); }, 2s));
}

namespace {
struct ConsoleWindow : testing::Test {
    FakeClock clock;
    DebugConsole console{clock};
    void log(int n, const QString& category = "App")
    {
        for (int i = 0; i < n; ++i)
            console.log(QString("m%1").arg(counter++), L::info, category);
        clock.advance(250ms);
        QCoreApplication::processEvents();
    }
    int counter = 0;
};
}

TEST_F(ConsoleWindow, UpdatesIncrementallyAndEveryPathGivesTheSameText)
{
    DebugConsoleWindowView view(console);
    log(3);
    EXPECT_EQ(view.lastUpdate(), LogTextView::UpdateKind::append); // first publication appends
    log(497);
    EXPECT_EQ(view.lastUpdate(), LogTextView::UpdateKind::append);
    log(3); // ring full: three oldest lines go, three are appended
    EXPECT_EQ(view.lastUpdate(), LogTextView::UpdateKind::trimAndAppend);
    const QString incremental = view.textView()->toPlainText();

    DebugConsoleWindowView fresh(console); // a new window builds the same text in one go
    EXPECT_EQ(fresh.textView()->toPlainText(), incremental);
    EXPECT_TRUE(incremental.startsWith(LogTextView::lineText(console.logs().first())));
    EXPECT_EQ(view.textView()->shownIds().size(), 500);
    qsizetype total = 0;
    for (auto n : view.textView()->lineLengths())
        total += n;
    EXPECT_EQ(total, view.textView()->document()->characterCount() - 1);

    view.setFilterCategory("Model"); // nothing of that category: rebuild to empty
    EXPECT_EQ(view.lastUpdate(), LogTextView::UpdateKind::rebuild);
    EXPECT_EQ(view.countText(), QString("0 entries"));
    view.setFilterCategory("All");
    EXPECT_FALSE(view.filterCategory().has_value());
    EXPECT_EQ(view.textView()->toPlainText(), incremental);
}

TEST_F(ConsoleWindow, FilterCopyAndLongMessages)
{
    DebugConsoleWindowView view(console);
    console.log(QString(2001, 'x'), L::success, "Dictation");
    console.log("meeting", L::warning, "Meetings");
    clock.advance(250ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.textView()->toPlainText().contains(QString(2000, 'x') + " … (2001 chars, use Copy all logs for the full text)"));
    view.setFilterCategory("Dictation");
    EXPECT_EQ(view.countText(), QString("1 entries"));
    const QString copied = view.copyText();
    EXPECT_TRUE(copied.contains(" [Dictation] " + DebugConsole::rawValue(L::success) + " " + QString(2001, 'x')));
    EXPECT_FALSE(copied.contains("meeting")); // "Meetings" shows under All only
    EXPECT_FALSE(copied.endsWith('\n'));
    view.setFilterCategory("All");
    EXPECT_EQ(view.copyText().count('\n'), 1);

    console.log("pending", L::info, "App"); // clear while a publication is pending
    console.clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.countText(), QString("0 entries"));
    EXPECT_TRUE(view.textView()->toPlainText().isEmpty());
}

TEST(UpdateManager, InertStateAndLastCheckText)
{
    FakeClock clock;
    DebugConsole console(clock);
    SettingsStore settings;
    {
        UpdateManager m(settings, console, clock);
        EXPECT_EQ(m.lastCheckDescription(), QString("Never"));
        m.checkForUpdates();
        m.checkForUpdates();
        m.setAutomaticallyChecksForUpdates(true);
        EXPECT_FALSE(m.automaticallyChecksForUpdates());
        EXPECT_FALSE(m.canCheckForUpdates());
        EXPECT_FALSE(m.isCheckingForUpdates());
        clock.advance(250ms);
        QCoreApplication::processEvents();
        ASSERT_EQ(console.logs().size(), 2);
        EXPECT_EQ(console.logs()[0].category, QString("Updates"));
        EXPECT_TRUE(console.logs()[0].message.endsWith(" not available - cannot check for updates"));
    }
    settings.setString("HLC_LastUpdateCheck", "yesterday"); // not a date
    EXPECT_EQ(UpdateManager(settings, console, clock).lastCheckDescription(), QString("Never"));
    settings.setDate("HLC_LastUpdateCheck", clock.now().addSecs(-3 * 3600));
    EXPECT_EQ(UpdateManager(settings, console, clock).lastCheckDescription(), QString("3 hours ago"));
    EXPECT_EQ(UpdateManager::relativeDescription(clock.now().addDays(2), clock.now()), QString("in 2 days"));
    EXPECT_EQ(UpdateManager::currentVersion(), QString(QUORVEL_VERSION));
}

TEST(ToastViews, TextsAndHints)
{
    ErrorToastView error;
    error.setText(std::nullopt);
    EXPECT_TRUE(error.text().isEmpty());
    error.setText(QString("Model failed"));
    EXPECT_EQ(error.text(), QString("Model failed"));
    EXPECT_EQ(Hints::browserAutomationExplanation(std::nullopt),
              QString("Quorvel needs Automation access to your browser to read the URL of the active tab — this powers app-aware autocomplete (e.g. the Google Docs hint)."));
    EXPECT_TRUE(Hints::browserAutomationExplanation(QString("Firefox")).contains("access to Firefox to read"));
    EXPECT_EQ(HintView::instructionHtml("In Docs: **Tools → A & B** then <x>"), QString("In Docs: <b>Tools → A &amp; B</b> then &lt;x&gt;"));
    EXPECT_EQ(HintView::instructionHtml("a ** b"), QString("a ** b"));
    HintView hint(Hints::googleDocs());
    QStringList clicked;
    QObject::connect(&hint, &HintView::buttonClicked, [&](const QString& b) { clicked << b; });
    auto buttons = hint.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_TRUE(buttons[0]->isDefault());
    buttons[0]->click();
    EXPECT_EQ(clicked, QStringList({"Got it"}));
    EXPECT_FALSE(Icons::symbol("exclamationmark.triangle.fill").isNull());
    EXPECT_TRUE(Icons::symbol("no.such.symbol").isNull());
}

// A toast or hint whose text needs more room than its standard width (a long name without a
// space) grows, and the whole panel stays on the screen, where the compositor's rules put it too.
TEST(FloatingPanel, AToastThatNeedsMoreRoomStaysOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QString unbroken = QString("Copied_") + QString("a_long_identifier_without_a_space_").repeated(4);
    FloatingPanel clipboard(Kind::clipboardToast, new ClipboardToastView);
    qobject_cast<ClipboardToastView*>(clipboard.content())->setText(unbroken);
    FloatingPanel error(Kind::errorToast, new ErrorToastView);
    qobject_cast<ErrorToastView*>(error.content())->setText("Could not read " + unbroken);
    FloatingPanel hint(Kind::vsCodeHint, new HintView(Hints::vsCode()));
    for (FloatingPanel* panel : {&clipboard, &error, &hint}) {
        SCOPED_TRACE(FloatingPanel::kindName(panel->kind()).toStdString());
        panel->showPanel();
        QCoreApplication::processEvents();
        EXPECT_TRUE(screen.contains(panel->geometry())) << panel->x() << "," << panel->y() << " " << panel->width() << "x" << panel->height();
        panel->hide();
    }
    // The error is wrapped whole at the toast's width, and is still the text it was given.
    auto* view = qobject_cast<ErrorToastView*>(error.content());
    EXPECT_EQ(view->text(), "Could not read " + unbroken);
    EXPECT_EQ(error.width(), FloatingPanel::traits(Kind::errorToast).size.width());
    EXPECT_GE(view->label()->height(), view->label()->heightForWidth(view->label()->width())) << "the text is cut";
}
