// The selection popup: where it opens, its keyboard rules, its states offscreen with a
// scripted reader and dispatcher, and, on the real X server, the whole walk with the "another
// app" helper: select, press Ctrl+Shift+Space, Proofread, Replace, Undo.

#include "AnotherAppProcess.h"
#include "Base/Theme.h"
#include "Assistant/AssistantFakes.h"
#include "Assistant/LiveAssistantTextDelivery.h"
#include "Assistant/LiveSelectionReader.h"
#include "Assistant/SelectionAssistantShortcut.h"
#include "Platform/AtSpiAccess.h"
#include "Platform/KeyCodes.h"
#include "Platform/X11FrontApp.h"
#include "UI/Assistant/HoverButton.h"
#include "Screenshots.h"
#include "TestSupport.h"
#include "UI/Assistant/SelectionPopupPanel.h"
#include "UI/Assistant/SelectionPopupView.h"
#include "FakeClock.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "HeldXServer.h"

namespace {

using Phase = SelectionPopupController::Phase;
using Focus = SelectionPopupView::Focus;
using FK = Focus::Kind;
using Key = SelectionPopupView::Key;
using Op = SelectionPopupView::Operation;
using Decision = SelectionPopupView::KeyDecision;
using AK = SelectionPopupAction::Kind;

struct ScriptedReader : SelectionReading {
    SelectionCapture next;
    void capture(std::function<void(SelectionCapture)> done) override { done(next); }
};

/// The live reader, noting how far each capture got, for the failure message of a walk.
struct WatchedReader : SelectionReading {
    LiveSelectionReader live;
    int started = 0;
    int finished = 0;
    void capture(std::function<void(SelectionCapture)> done) override
    {
        ++started;
        live.capture([this, done = std::move(done)](SelectionCapture c) {
            ++finished;
            done(std::move(c));
        });
    }
};

}

TEST(SelectionPopupPlacement, BesideTheSelectionInsideTheScreen)
{
    const QList<SelectionPopupPanel::Screen> screens = {{QRect(0, 0, 1280, 800), QRect(0, 30, 1280, 770)},
                                                         {QRect(1280, 0, 1024, 768), QRect(1280, 0, 1024, 768)}};
    const QSize size(400, 440);
    struct Case { const char* name; std::optional<QRectF> anchor; QPoint mouse; QRect frame; };
    const Case cases[] = {
        {"below the selection", QRectF(100, 100, 80, 18), {}, QRect(100, 126, 400, 440)},
        {"no anchor: below the pointer", std::nullopt, QPoint(200, 50), QRect(200, 58, 400, 440)},
        {"near the bottom: above", QRectF(100, 700, 80, 18), {}, QRect(100, 252, 400, 440)},
        {"right edge", QRectF(1250, 100, 20, 18), {}, QRect(872, 126, 400, 440)},
        {"second screen", QRectF(2200, 100, 20, 18), {}, QRect(1896, 126, 400, 440)},
        {"off every screen: the primary", QRectF(5000, 5000, 10, 10), {}, QRect(872, 352, 400, 440)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectionPopupPanel::panelFrame(c.anchor, screens, 0, size, c.mouse), c.frame) << c.name;
    EXPECT_EQ(SelectionPopupPanel::panelFrame(QRectF(10, 10, 1, 1), {}, -1, size, {}), QRect(10, 19, 400, 440));
    // A screen smaller than the popup: the right and top bounds win.
    EXPECT_EQ(SelectionPopupPanel::panelFrame(QRectF(10, 10, 1, 1), {{QRect(0, 0, 300, 300), QRect(0, 0, 300, 300)}}, 0, size, {}).topLeft(),
              QPoint(300 - 400 - 8, 8));
}

TEST(SelectionPopupKeys, DecisionsByPhaseAndFocus)
{
    const Phase ready = Phase::ready();
    const Phase result = Phase::showing({SelectionPopupAction::of(AK::proofread), "x", "E"});
    const Phase withUndo = Phase::delivered("Replaced.", QString("E"));
    const Phase noUndo = Phase::delivered("Copied to the clipboard.");
    const Phase message = Phase::saying("Select some text first.");
    const Phase working = Phase::working(SelectionPopupAction::of(AK::answer));
    const auto f = [](FK k, int i = 0) { return std::optional<Focus>(Focus{k, i}); };
    struct Case { Key key; Phase phase; std::optional<Focus> focus; Decision decision; };
    const Case cases[] = {
        {Key::down, ready, f(FK::action, 5), {true, Focus{FK::action, 0}, Op::none, -1}},
        {Key::up, ready, f(FK::action, 0), {true, Focus{FK::action, 5}, Op::none, -1}},
        {Key::up, ready, std::nullopt, {true, Focus{FK::action, 5}, Op::none, -1}},
        {Key::down, ready, f(FK::prompt), {true, Focus{FK::action, 0}, Op::none, -1}},
        {Key::down, result, f(FK::primary), {}},
        {Key::up, working, std::nullopt, {}},
        {Key::enter, ready, f(FK::action, 2), {true, std::nullopt, Op::runAction, 2}},
        {Key::enter, ready, f(FK::prompt), {}},
        {Key::enter, result, f(FK::primary), {true, std::nullopt, Op::deliverReplace, -1}},
        {Key::enter, result, f(FK::secondary), {true, std::nullopt, Op::deliverCopy, -1}},
        {Key::enter, result, f(FK::tertiary), {true, std::nullopt, Op::back, -1}},
        {Key::enter, result, std::nullopt, {}},
        {Key::enter, withUndo, f(FK::secondary), {true, std::nullopt, Op::undo, -1}},
        {Key::enter, noUndo, f(FK::secondary), {true, std::nullopt, Op::close, -1}},
        {Key::enter, withUndo, std::nullopt, {true, std::nullopt, Op::close, -1}},
        {Key::enter, message, f(FK::secondary), {true, std::nullopt, Op::back, -1}},
        {Key::enter, message, std::nullopt, {true, std::nullopt, Op::close, -1}},
        {Key::enter, working, f(FK::primary), {}},
        {Key::escape, working, std::nullopt, {true, std::nullopt, Op::close, -1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectionPopupView::decideKey(c.key, c.phase, c.focus, 6), c.decision)
            << int(c.key) << " in phase " << int(c.phase.kind);
}

struct SelectionPopupOffscreen : ::testing::Test {
    DispatcherWorld world;
    std::shared_ptr<ScriptedReader> reader = std::make_shared<ScriptedReader>();
    std::unique_ptr<SelectionPopupPanel> panel = std::make_unique<SelectionPopupPanel>(
        SelectionPopupPanel::Dependencies{
            reader,
            [this] {
                return std::make_unique<SelectionPopupController>(
                    [this](const AssistantActionRequest& r, AssistantDispatcher::Completion done) { world.dispatcher.dispatch(r, std::move(done)); },
                    [](const QString&, const std::optional<QString>&) { return QList<AssistantMemoryContext::Item>{}; },
                    [this](const QString& id) { world.dispatcher.dropUndo(id); });
            },
            [](qint32) { return true; }},
        world.clock);
    void showWith(const QString& text)
    {
        reader->next = SelectionCapture{SelectionCapture::Outcome::text, text, QString("Editor"), QString("org.example.editor"), 7,
                                        QRectF(100, 100, 50, 18)};
        panel->show();
        QCoreApplication::processEvents();
    }
};

TEST_F(SelectionPopupOffscreen, ShowsTheActionsThenResultThenConfirmation)
{
    showWith("teh plan");
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->window()->geometry(), QRect(100, 126, 400, 440));
    EXPECT_EQ(panel->view()->currentFocus(), std::optional<Focus>(Focus{FK::action, 0}));
    QStringList rows;
    for (auto* b : panel->view()->findChildren<QPushButton*>())
        rows << b->accessibleName();
    EXPECT_TRUE(rows.contains("Proofread"));
    EXPECT_TRUE(rows.contains("Ask memory"));

    world.generator->outcome = AssistantGenerationOutcome::generated("The plan", AssistantEngine::localModel);
    world.delivery->text = "teh plan";
    world.delivery->selectionLength = 8;
    panel->controller()->run(SelectionPopupAction::of(AK::proofread));
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->controller()->phase().kind, Phase::Kind::result);
    EXPECT_EQ(panel->view()->lastAnnouncement(), "Result ready.");
    EXPECT_EQ(panel->view()->currentFocus(), std::optional<Focus>(Focus{FK::primary, 0}));

    panel->controller()->deliver(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(world.delivery->text, "The plan");
    EXPECT_EQ(panel->controller()->phase(), Phase::delivered("Replaced.", panel->controller()->phase().undoEntryID));
    ASSERT_TRUE(panel->controller()->phase().undoEntryID.has_value());
    const QString entry = *panel->controller()->phase().undoEntryID;
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isAutoClosePending());
    EXPECT_EQ(panel->view()->lastAnnouncement(), "Replaced.");

    // Clicking elsewhere while the confirmation shows keeps it; the automatic close ends it,
    // and closing drops the undo.
    panel->windowDidResignKey();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(world.dispatcher.canUndo(entry));
    world.clock.advance(std::chrono::seconds(11));
    EXPECT_TRUE(panel->isVisible());
    world.clock.advance(std::chrono::seconds(1));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(world.dispatcher.canUndo(entry));
}

TEST_F(SelectionPopupOffscreen, ToggleAndLosingFocus)
{
    showWith("hello");
    panel->toggle();
    EXPECT_FALSE(panel->isVisible());
    panel->toggle(); // opens a fresh popup on the next pass
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->isVisible());
    panel->windowDidResignKey(); // actions shown: clicking away closes
    EXPECT_FALSE(panel->isVisible());

    reader->next = SelectionCapture{SelectionCapture::Outcome::secureField, {}, QString("Login"), {}, 9, std::nullopt};
    panel->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->controller()->phase(), Phase::saying("That's a password field. Quorvel doesn't read or change password fields."));
    EXPECT_EQ(panel->view()->findChildren<HoverButton*>().size(), 2); // the header's close and Close; no Back
    panel->stepAside();
    EXPECT_FALSE(panel->isVisible());
    panel->windowDidResignKey(); // aside: nothing
    EXPECT_TRUE(panel->controller() != nullptr);
    panel->comeBack();
    EXPECT_TRUE(panel->isVisible());
}

// The whole walk on the real X server with the helper app and AT-SPI.
class SelectionPopupDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::AtSpi);
        AtSpiAccess::resetLearnedUnits();
        ASSERT_TRUE(app.start()) << app.error().toStdString();
    }
    AnotherAppProcess app;
    FakeClock clock;
    AssistantActivityLog log;
    PendingActionStore store;
    std::shared_ptr<FakeGenerator> generator = std::make_shared<FakeGenerator>();
    AssistantDispatcher dispatcher{log, store, generator, std::make_shared<FakeCommitter>(),
                                   std::make_shared<LiveAssistantTextDelivery>(), clock};
};

TEST_F(SelectionPopupDesktop, ShortcutProofreadReplaceUndo)
{
    Theme::applyAppearance(*qApp, "dark");
    generator->outcome = AssistantGenerationOutcome::generated("the plan", AssistantEngine::localModel);
    app.command("set line " + AnotherAppProcess::quoted("Here is teh plan today"));
    app.command("focus line");
    app.command("select line 8 8");
    // The shortcut is pressed once the accessibility bus shows the field focused with its
    // selection, as it is for a person who has just selected words: a fresh Qt app shows its
    // widgets there a while after its window has the focus, later on a busy machine.
    ASSERT_TRUE(TestSupport::waitFor([&] {
        const auto state = AtSpiAccess::focusedElementForPid(app.pid()).textState();
        return state && state->hasSelection();
    }, std::chrono::seconds(30))) << "the helper's field never showed focused with a selection on the accessibility bus";

    auto reader = std::make_shared<WatchedReader>();
    SelectionPopupPanel panel(
        {reader,
         [this] {
             return std::make_unique<SelectionPopupController>(
                 [this](const AssistantActionRequest& r, AssistantDispatcher::Completion done) { dispatcher.dispatch(r, std::move(done)); },
                 [](const QString&, const std::optional<QString>&) { return QList<AssistantMemoryContext::Item>{}; },
                 [this](const QString& id) { dispatcher.dropUndo(id); });
         },
         [](qint32 pid) { return X11FrontApp::activate(pid); }},
        clock);
    SelectionAssistantShortcut shortcut;
    ASSERT_TRUE(shortcut.start()) << shortcut.problem().toStdString();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !shortcut.isGrabPending(); }, std::chrono::seconds(10)));
    int presses = 0;
    QObject::connect(&shortcut, &SelectionAssistantShortcut::pressed, &panel, [&] { ++presses; panel.toggle(); });

    // The user's keys, from a connection of the test's own: the app's own synthetic keys are
    // marked as the app's and never trigger a shortcut.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    QStringList downBefore;
    {
        char keys[32] = {};
        XQueryKeymap(display, keys);
        for (int code = 8; code < 256; ++code)
            if (keys[code / 8] & (1 << (code % 8)))
                downBefore << QString::fromLatin1(XKeysymToString(XkbKeycodeToKeysym(display, KeyCode(code), 0, 0)));
    }
    for (const auto& [sym, down] : {std::pair{XK_Control_L, true}, {XK_Shift_L, true}, {XK_space, true}, {XK_space, false},
                                    {XK_Shift_L, false}, {XK_Control_L, false}}) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), down, CurrentTime);
        XFlush(display);
        TestSupport::pump(std::chrono::milliseconds(30));
    }
    XCloseDisplay(display);
    ASSERT_TRUE(TestSupport::waitFor([&] { return panel.isVisible(); }, std::chrono::seconds(20)))
        << "shortcut presses seen: " << presses << ", captures started: " << reader->started
        << ", finished: " << reader->finished << ", keys down before: " << downBefore.join(',').toStdString();
    ASSERT_EQ(panel.controller()->selectedText(), QString("teh plan"));
    // Beside the selection: the popup's top is just below the line field.
    ASSERT_TRUE(panel.controller()->capture()->anchorRect.has_value());
    const double below = panel.controller()->capture()->anchorRect->bottom() + 8;
    EXPECT_TRUE(TestSupport::waitFor([&] { return std::abs(panel.window()->geometry().top() - below) <= 2; }))
        << panel.window()->geometry().top() << " vs " << below;

    const QImage shot = Screenshots::shoot(panel.window(), "selection-popup");
    Screenshots::expectLooksRight(shot, Color::accent(), "selection popup");

    panel.controller()->run(SelectionPopupAction::of(AK::proofread));
    ASSERT_TRUE(TestSupport::waitFor([&] { return panel.controller()->phase().kind == Phase::Kind::result; }));
    panel.controller()->deliver(false);
    ASSERT_TRUE(TestSupport::waitFor([&] { return app.fieldText("line") == "Here is the plan today"; }, std::chrono::seconds(15)))
        << app.fieldText("line").toStdString();
    ASSERT_TRUE(TestSupport::waitFor([&] { return panel.controller()->phase().kind == Phase::Kind::delivered; }, std::chrono::seconds(15)));
    EXPECT_EQ(panel.controller()->phase().message, "Replaced.");
    EXPECT_TRUE(panel.isVisible());

    panel.controller()->undo();
    ASSERT_TRUE(TestSupport::waitFor([&] { return app.fieldText("line") == "Here is teh plan today"; }, std::chrono::seconds(15)))
        << app.fieldText("line").toStdString() << "; the popup says: " << panel.controller()->phase().message.toStdString();
    ASSERT_TRUE(TestSupport::waitFor([&] { return panel.controller()->phase().message == "Restored the original text."; }, std::chrono::seconds(15)));
    panel.dismiss();
}

// The shortcut's capture asks which app is in front and reads its field while another client
// holds the X server (a browser starting): the main thread goes on meanwhile, and the capture
// comes once the server answers, with the selection and its app.
TEST_F(SelectionPopupDesktop, ACaptureWhileTheXServerIsHeldCostsTheMainThreadNothing)
{
    app.command("set line " + AnotherAppProcess::quoted("Here is teh plan today"));
    app.command("focus line");
    app.command("select line 8 8");
    ASSERT_TRUE(TestSupport::waitFor([&] { return X11FrontApp::frontmost() && X11FrontApp::frontmost()->pid == app.pid(); }, std::chrono::seconds(10)))
        << "the helper app is not in front";
    LiveSelectionReader reader;
    std::optional<SelectionCapture> captured;
    const HeldXServerRun run = holdXServerDuring(std::chrono::milliseconds(1000), [&](const HeldXServer& server) {
        reader.capture([&](SelectionCapture c) { captured = std::move(c); });
        EXPECT_FALSE(server.isReleased()) << "the capture waited for the held server";
    });
    ASSERT_TRUE(run.held) << "the X server could not be held";
    EXPECT_LT(run.longestGap, 500) << "the main thread waited " << run.longestGap << " ms of the " << run.heldFor << " ms the server was held";
    ASSERT_TRUE(TestSupport::waitFor([&] { return captured.has_value(); }, std::chrono::seconds(20))) << "no capture came";
    EXPECT_EQ(captured->outcome, SelectionCapture::Outcome::text);
    EXPECT_EQ(captured->text, QString("teh plan"));
    EXPECT_EQ(captured->pid, std::optional<qint32>(qint32(app.pid())));
    EXPECT_TRUE(captured->anchorRect.has_value());
}
