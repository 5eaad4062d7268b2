// Replacing a selection in another app and undoing it, for real: the "another app" helper's
// line field under Xvfb, read and selected over AT-SPI, pasted into through the clipboard.

#include "AnotherAppProcess.h"
#include "Assistant/LiveAssistantTextDelivery.h"
#include "AssistantFakes.h"
#include "Platform/AtSpiAccess.h"
#include "FakeClock.h"

#include <gtest/gtest.h>

namespace {
using C = AssistantDispatchStatus::Case;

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
    EXPECT_EQ(delivery.selectionLocation(qint32(app.pid())), 3);
    EXPECT_EQ(delivery.textInRange(1, 2, qint32(app.pid())), QString("🌍"));
    EXPECT_EQ(delivery.textInRange(0, 4, qint32(app.pid())), QString("a🌍b"));
    const QJsonObject state = app.command("get line");
    EXPECT_EQ(state.value("selectionStart").toInt(), 0);
    EXPECT_EQ(state.value("selectionLength").toInt(), 4);
}
