// Replacing a selection in another app and undoing it, for real: the "another app" helper's
// line field under Xvfb, read and selected over AT-SPI, pasted into through the clipboard.

#include "AnotherAppProcess.h"
#include "Assistant/LiveAssistantTextDelivery.h"
#include "AssistantFakes.h"
#include "Platform/AtSpiAccess.h"
#include "FakeClock.h"

#include "Heartbeat.h"
#include "Platform/X11FrontApp.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <csignal>
#include <gtest/gtest.h>

#include "HeldXServer.h"

namespace {
using C = AssistantDispatchStatus::Case;

/// What the delivery answers, waited for with the event loop running (none: no answer in 10 s).
std::optional<std::optional<qint64>> locationOf(LiveAssistantTextDelivery& delivery, std::optional<qint32> pid)
{
    std::optional<std::optional<qint64>> out;
    delivery.selectionLocation(pid, [&](std::optional<qint64> at) { out = at; });
    TestSupport::waitFor([&] { return out.has_value(); }, std::chrono::seconds(10));
    return out;
}

std::optional<std::optional<QString>> textIn(LiveAssistantTextDelivery& delivery, qint64 location, qint64 length, std::optional<qint32> pid)
{
    std::optional<std::optional<QString>> out;
    delivery.textInRange(location, length, pid, [&](std::optional<QString> text) { out = text; });
    TestSupport::waitFor([&] { return out.has_value(); }, std::chrono::seconds(10));
    return out;
}

class AssistantDeliveryDesktop : public testing::Test {
protected:
    void SetUp() override
    {
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::AtSpi);
        AtSpiAccess::resetLearnedUnits();
        ASSERT_TRUE(app.start()) << app.error().toStdString();
        app.command("set line " + AnotherAppProcess::quoted("Hello world, bye"));
        app.command("focus line");
        app.command("select line 6 5");
        entryID = *run(AssistantActionID::transformSelection,
                       AssistantPayload::Generate{{"Rewrite.", "world", 8}, "Rewrote selection"})->logEntryID;
    }

    std::optional<AssistantDispatchResult> run(AssistantActionID id, AssistantActionPayload payload)
    {
        std::optional<AssistantDispatchResult> out;
        dispatcher.dispatch({id, DispatcherWorld::mac(), std::move(payload)}, [&](const AssistantDispatchResult& r) { out = r; });
        EXPECT_TRUE(TestSupport::waitFor([&] { return out.has_value(); }, std::chrono::seconds(10)));
        return out;
    }
    std::optional<AssistantDispatchResult> replace(const QString& text)
    {
        return run(AssistantActionID::replaceSelection,
                   AssistantPayload::Delivery{{entryID, text, QString("world"), AssistantDeliveryMode::replace, qint32(app.pid())}});
    }
    std::optional<AssistantDispatchResult> undo() { return run(AssistantActionID::undoAction, AssistantPayload::Undo{entryID}); }
    bool lineBecomes(const QString& text)
    {
        return TestSupport::waitFor([&] { return app.fieldText("line") == text; }, std::chrono::seconds(5));
    }

    AnotherAppProcess app;
    FakeClock clock;
    AssistantActivityLog log;
    PendingActionStore store;
    AssistantDispatcher dispatcher{log, store, std::make_shared<FakeGenerator>(), std::make_shared<FakeCommitter>(),
                                   std::make_shared<LiveAssistantTextDelivery>(), clock};
    QString entryID;
};
}

TEST_F(AssistantDeliveryDesktop, ReplacementIsUndoneAtTheTimeToLive)
{
    const QString replacement = QStringLiteral("planet 🌍✨");
    const auto r = replace(replacement);
    ASSERT_EQ(r->status.kind, C::replaced);
    ASSERT_TRUE(lineBecomes("Hello " + replacement + ", bye")) << app.fieldText("line").toStdString();
    EXPECT_TRUE(log.entry(entryID)->undoable);

    clock.advanceSeconds(120);
    const auto u = undo();
    EXPECT_EQ(u->status.kind, C::undone) << u->status.message.toStdString();
    EXPECT_TRUE(lineBecomes("Hello world, bye")) << app.fieldText("line").toStdString();
    EXPECT_EQ(log.entry(entryID)->status, AssistantLogStatus::undone);
}

TEST_F(AssistantDeliveryDesktop, TypedOverTheOriginalGoesToTheClipboard)
{
    ASSERT_EQ(replace("planet")->status.kind, C::replaced);
    ASSERT_TRUE(lineBecomes("Hello planet, bye"));
    app.command("set line " + AnotherAppProcess::quoted("Hello planer, bye"));
    app.command("focus line");
    const auto u = undo();
    EXPECT_EQ(u->status.kind, C::failed);
    EXPECT_EQ(app.fieldText("line"), QString("Hello planer, bye"));
    EXPECT_TRUE(TestSupport::waitFor([&] {
        return app.command("clipboard-get").value("text").toString() == QLatin1String("world");
    }));
    EXPECT_FALSE(log.entry(entryID)->undoable);
}

TEST_F(AssistantDeliveryDesktop, RefusedOneSecondPastTheTimeToLive)
{
    ASSERT_EQ(replace("planet")->status.kind, C::replaced);
    ASSERT_TRUE(lineBecomes("Hello planet, bye"));
    clock.advanceSeconds(121);
    EXPECT_FALSE(dispatcher.canUndo(entryID));
    EXPECT_EQ(undo()->status, AssistantDispatchStatus::refused(AssistantRefusal::notUndoable));
    EXPECT_EQ(app.fieldText("line"), QString("Hello planet, bye"));
    EXPECT_FALSE(log.entry(entryID)->undoable);
}

TEST_F(AssistantDeliveryDesktop, SelectionIsReadAndSelectedInUtf16Units)
{
    app.command("set line " + AnotherAppProcess::quoted("a🌍b cd"));
    app.command("focus line");
    app.command("select line 3 1");
    LiveAssistantTextDelivery delivery;
    EXPECT_EQ(locationOf(delivery, qint32(app.pid())), 3);
    EXPECT_EQ(textIn(delivery, 1, 2, qint32(app.pid())), QString("🌍"));
    EXPECT_EQ(textIn(delivery, 0, 4, qint32(app.pid())), QString("a🌍b"));
    const QJsonObject state = app.command("get line");
    EXPECT_EQ(state.value("selectionStart").toInt(), 0);
    EXPECT_EQ(state.value("selectionLength").toInt(), 4);
}

// Reading the app's text asks the display which app is in front (given no target) and asks that
// app over AT-SPI: with another client holding the X server, or the app stopped, the main thread
// goes on; the answer comes once the server is let go, and a stopped app's none by the deadline.
TEST_F(AssistantDeliveryDesktop, ReadingTheAppsTextCostsTheMainThreadNoWait)
{
    using namespace std::chrono_literals;
    app.command("set line " + AnotherAppProcess::quoted("abc def"));
    app.command("focus line");
    app.command("select line 4 3");
    ASSERT_TRUE(TestSupport::waitFor([&] { return X11FrontApp::frontmost() && X11FrontApp::frontmost()->pid == app.pid(); }, 10s));
    LiveAssistantTextDelivery delivery;

    // Given no target, with the X server held.
    std::optional<std::optional<qint64>> location;
    const HeldXServerRun run = holdXServerDuring(1000ms, [&](const HeldXServer& server) {
        delivery.selectionLocation(std::nullopt, [&](std::optional<qint64> at) { location = at; });
        EXPECT_FALSE(server.isReleased());
    });
    ASSERT_TRUE(run.held) << "the X server could not be held";
    EXPECT_LT(run.longestGap, 500) << "the main thread waited " << run.longestGap << " ms of the " << run.heldFor << " ms the server was held";
    ASSERT_TRUE(TestSupport::waitFor([&] { return location.has_value(); }, 10s));
    EXPECT_EQ(*location, std::optional<qint64>(4));

    // The app stopped: each of its reads is none by the deadline.
    ASSERT_EQ(::kill(pid_t(app.pid()), SIGSTOP), 0);
    auto resume = qScopeGuard([&] { ::kill(pid_t(app.pid()), SIGCONT); });
    struct Case {
        const char* what;
        std::function<void(std::function<void(bool)>)> read;
    };
    const Case cases[] = {
        {"the selection's start", [&](auto answered) { delivery.selectionLocation(qint32(app.pid()), [answered](auto at) { answered(at.has_value()); }); }},
        {"the text of a range", [&](auto answered) { delivery.textInRange(4, 3, qint32(app.pid()), [answered](auto text) { answered(text.has_value()); }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<bool> readable;
        TestSupport::LongestGap gap;
        QElapsedTimer took;
        took.start();
        gap.start();
        c.read([&](bool value) { readable = value; });
        ASSERT_TRUE(TestSupport::waitFor([&] { return readable.has_value(); }, 10s));
        const qint64 longest = gap.stop();
        EXPECT_FALSE(*readable);
        EXPECT_LT(longest, 500) << "the main thread waited " << longest << " ms for the stopped app";
        EXPECT_LE(took.elapsed(), LiveAssistantTextDelivery::readDeadline.count() + 1000);
    }
}
