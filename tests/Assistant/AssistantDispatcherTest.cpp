#include "AssistantFakes.h"

#include <gtest/gtest.h>

namespace {
using A = AssistantActionID;
using C = AssistantDispatchStatus::Case;
const QDateTime kTen(QDate(2026, 1, 5), QTime(10, 0), Qt::UTC);

AssistantDispatchStatus refused(AssistantRefusal r) { return AssistantDispatchStatus::refused(r); }

class AssistantDispatcherTest : public testing::Test {
protected:
    DispatcherWorld w;
};
}

TEST_F(AssistantDispatcherTest, PolicyRefusalIsLoggedBeforeThePayloadIsRead)
{
    const auto r = w.run(A::approvePending, DispatcherWorld::mcp(), AssistantPayload::Query{"anything"});
    EXPECT_EQ(r->status, refused(AssistantRefusal::surfaceNotAllowed));
    ASSERT_EQ(w.log.entries().size(), 1);
    const AssistantLogEntry& e = w.log.entries().first();
    EXPECT_EQ(e.summary, QString("Approve refused"));
    EXPECT_EQ(e.detail, QString("surface_not_allowed"));
    EXPECT_EQ(e.status, AssistantLogStatus::refused);
    EXPECT_EQ(r->logEntryID, e.id);
    EXPECT_TRUE(w.store.actions().isEmpty());
    EXPECT_EQ(w.run(A::upsertMemory, DispatcherWorld::ui(), AssistantPayload::MemoryUpsert{"a", "b"})->status,
              refused(AssistantRefusal::notSupportedOnMac));
    EXPECT_EQ(w.run(A::transformSelection, DispatcherWorld::mac(), AssistantPayload::Query{"x"})->status,
              refused(AssistantRefusal::invalidPayload));
}

TEST_F(AssistantDispatcherTest, ProposalChecks)
{
    struct Case {
        const char* name;
        A action;
        AssistantProposalDraft draft;
        bool accepted;
    };
    auto draft = [](PendingActionKind kind, QString title, std::optional<QDateTime> start) {
        AssistantProposalDraft d;
        d.kind = kind;
        d.title = title;
        d.start = start;
        return d;
    };
    const Case cases[] = {
        {"reminder draft for an event", A::proposeEvent, draft(PendingActionKind::reminder, "Call", kTen), false},
        {"blank title", A::proposeEvent, draft(PendingActionKind::event, "  \n ", kTen), false},
        {"201 characters", A::proposeEvent, draft(PendingActionKind::event, " " + QString(201, QChar('x')) + " ", kTen), false},
        {"no start", A::proposeEvent, draft(PendingActionKind::event, "Standup", std::nullopt), false},
        {"200 characters", A::proposeEvent, draft(PendingActionKind::event, "  " + QString(200, QChar('x')) + "\n", kTen), true},
        {"reminder without due, in the past", A::proposeReminder, draft(PendingActionKind::reminder, "Old", std::nullopt), true},
    };
    for (const Case& c : cases) {
        const auto r = *w.run(c.action, DispatcherWorld::mcp(), AssistantPayload::Proposal{c.draft});
        if (!c.accepted) {
            EXPECT_EQ(r.status, refused(AssistantRefusal::invalidPayload)) << c.name;
            continue;
        }
        ASSERT_EQ(r.status.kind, C::proposed) << c.name;
        EXPECT_EQ(w.store.actions().first().id, *r.logEntryID);
        EXPECT_EQ(w.log.entries().first().id, *r.logEntryID);
        EXPECT_EQ(w.log.entries().first().pendingID, r.logEntryID);
        EXPECT_EQ(r.pendingAction->title, c.draft.title.trimmed()) << c.name;
        EXPECT_EQ(r.pendingAction->createdAt, w.clock.now());
    }
    EXPECT_TRUE(w.log.entries().first().summary.startsWith("Proposed reminder: Old"));
    EXPECT_TRUE(QRegularExpression("^[0-9A-F-]{36}$").match(w.store.actions().first().id).hasMatch());
}

TEST_F(AssistantDispatcherTest, ExpiryBoundaryLeavesBothTraces)
{
    const QString edge = *w.propose(PendingActionKind::event, "Edge", kTen).logEntryID;
    w.clock.advanceSeconds(1);
    const QString late = *w.propose(PendingActionKind::event, "Late", kTen).logEntryID;
    w.clock.advanceSeconds(604800); // edge is now 604801 s old, late exactly 604800 s

    EXPECT_EQ(w.approve(late)->status.kind, C::committed);
    const auto r = w.approve(edge);
    EXPECT_EQ(r->status, refused(AssistantRefusal::pendingActionExpired));
    EXPECT_EQ(w.store.action(edge)->status, PendingActionStatus::expired);
    EXPECT_EQ(w.log.entry(edge)->status, AssistantLogStatus::expired);
    EXPECT_EQ(w.log.entry(edge)->updatedAt, w.clock.now());
    EXPECT_EQ(w.log.entries().first().summary, QString("Approve refused"));
    EXPECT_EQ(w.log.entries().first().detail, QString("pending_action_expired"));
    EXPECT_EQ(w.approve(edge)->status, refused(AssistantRefusal::pendingAlreadyResolved));
    EXPECT_EQ(w.approve("NO-SUCH-ID")->status, refused(AssistantRefusal::unknownPendingAction));
    EXPECT_EQ(w.committer->calls.size(), 1);
}

TEST_F(AssistantDispatcherTest, CommitArgumentsPerKind)
{
    struct Case {
        PendingActionKind kind;
        std::optional<qint64> minutes;
        std::optional<QString> body;
        QString call;
        C status;
    };
    const Case cases[] = {
        {PendingActionKind::event, std::nullopt, std::nullopt, "event|T|2026-01-05 10:00|2026-01-05 10:30|", C::committed},
        {PendingActionKind::event, 2, QString("notes"), "event|T|2026-01-05 10:00|2026-01-05 10:05|notes", C::committed},
        {PendingActionKind::event, 45, std::nullopt, "event|T|2026-01-05 10:00|2026-01-05 10:45|", C::committed},
        {PendingActionKind::reminder, std::nullopt, std::nullopt, "reminder|T|none|", C::committed},
        {PendingActionKind::message, std::nullopt, QString("Hello"), "message|Hello", C::handedOff},
        {PendingActionKind::message, std::nullopt, std::nullopt, "message|T", C::handedOff},
        {PendingActionKind::message, std::nullopt, QString(""), "message|", C::handedOff},
        {PendingActionKind::email, std::nullopt, std::nullopt, "email|T|", C::handedOff},
    };
    for (const Case& c : cases) {
        AssistantProposalDraft d;
        d.kind = c.kind;
        d.title = "T";
        d.start = c.kind == PendingActionKind::event ? std::optional(kTen) : std::nullopt;
        d.durationMinutes = c.minutes;
        d.body = c.body;
        const QString id = *w.proposeDraft(d, DispatcherWorld::mac()).logEntryID;
        const auto r = w.approve(id);
        EXPECT_EQ(r->status.kind, c.status) << c.call.toStdString();
        EXPECT_EQ(w.committer->calls.last(), c.call);
        const AssistantLogEntry e = *w.log.entry(id);
        const bool draft = c.status == C::handedOff;
        EXPECT_EQ(e.summary, draft ? QString("Opened draft: T") : "Created " + AssistantDispatcher::kindWord(c.kind) + ": T");
        EXPECT_EQ(e.status, draft ? AssistantLogStatus::handedOff : AssistantLogStatus::committed);
        EXPECT_EQ(e.surface, QString("ui"));
        EXPECT_EQ(r->pendingAction->status, draft ? PendingActionStatus::handedOff : PendingActionStatus::committed);
    }
}

TEST_F(AssistantDispatcherTest, EditsAreAppliedAndKeptOnlyOnSuccess)
{
    const QString id = *w.propose(PendingActionKind::email, "Subject", {}, QString("Body")).logEntryID;
    w.committer->succeed = false;
    const auto failed = w.approve(id, PendingActionEdits{QString("  New subject  "), {}, {}, QString("New body")});
    EXPECT_EQ(failed->status, AssistantDispatchStatus::failed(AssistantDispatcher::approveFailedMessage(PendingActionKind::email)));
    EXPECT_EQ(failed->pendingAction->title, QString("Subject"));
    EXPECT_EQ(w.store.action(id)->status, PendingActionStatus::pending);
    EXPECT_EQ(w.store.action(id)->title, QString("Subject"));
    EXPECT_EQ(w.log.entry(id)->status, AssistantLogStatus::proposed);
    EXPECT_EQ(w.log.entry(id)->detail, AssistantDispatcher::approveFailedDetail(PendingActionKind::email));
    EXPECT_FALSE(w.log.entry(id)->detail->contains("Automation")); // drafts fail for want of a composer

    w.committer->succeed = true;
    const auto done = w.approve(id, PendingActionEdits{QString("  New subject  "), {}, {}, QString(" New body ")});
    EXPECT_EQ(done->status.kind, C::handedOff);
    EXPECT_EQ(w.committer->calls.last(), QString("email|New subject| New body "));
    EXPECT_EQ(w.store.action(id)->title, QString("New subject"));
    EXPECT_EQ(w.store.action(id)->body, QString(" New body "));
    EXPECT_EQ(w.log.entry(id)->summary, QString("Opened draft: New subject"));

    const QString ev = *w.propose(PendingActionKind::event, "Keep", kTen).logEntryID;
    w.approve(ev, PendingActionEdits{QString("   "), kTen.addSecs(3600), {}, {}});
    EXPECT_EQ(w.committer->calls.last(), QString("event|Keep|2026-01-05 11:00|2026-01-05 11:30|"));
    EXPECT_TRUE(AssistantDispatcher::approveFailedDetail(PendingActionKind::event).contains("calendar app"));
}

TEST_F(AssistantDispatcherTest, SecondApprovalWhileTheCommitIsHeldIsRefused)
{
    const QString id = *w.propose(PendingActionKind::reminder, "Pay rent").logEntryID;
    w.committer->hold = true;
    std::optional<AssistantDispatchResult> first;
    w.dispatcher.dispatch({A::approvePending, DispatcherWorld::ui(), AssistantPayload::Pending{id, {}}},
                          [&](const AssistantDispatchResult& r) { first = r; });
    EXPECT_FALSE(first);
    EXPECT_EQ(w.approve(id)->status, refused(AssistantRefusal::alreadyInProgress));
    // Dismissing does not look at the approvals under way.
    w.committer->release(false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status.kind, C::failed);
    // Not in flight any more: the next approval runs, and succeeds.
    w.committer->hold = false;
    EXPECT_EQ(w.approve(id)->status.kind, C::committed);
    EXPECT_EQ(w.committer->calls.size(), 2);
}

TEST_F(AssistantDispatcherTest, RejectAndExpireStalePending)
{
    const QString old = *w.propose(PendingActionKind::message, "Old", {}, QString("x")).logEntryID;
    w.clock.advanceSeconds(604801);
    const QString young = *w.propose(PendingActionKind::message, "Young", {}, QString("y")).logEntryID;
    const auto r = w.run(A::rejectPending, DispatcherWorld::ui(), AssistantPayload::Pending{young, PendingActionEdits{QString("ignored"), {}, {}, {}}});
    EXPECT_EQ(r->status.kind, C::rejected);
    EXPECT_EQ(w.log.entry(young)->surface, QString("ui"));
    EXPECT_EQ(w.log.entry(young)->status, AssistantLogStatus::rejected);
    EXPECT_TRUE(w.log.entry(young)->summary.startsWith("Proposed "));
    EXPECT_EQ(w.store.action(young)->title, QString("Young"));

    const QString fresh = *w.propose(PendingActionKind::email, "Fresh", {}, QString("z")).logEntryID;
    QStringList saved;
    QObject::connect(&w.store, &PendingActionStore::actionsChanged, [&] {
        if (const auto a = w.store.action(old))
            saved << PendingActionStatuses::rawValue(a->status);
    });
    w.dispatcher.expireStalePending();
    // Marked expired, then pruned at once: it is resolved and older than a week.
    EXPECT_EQ(saved, QStringList({"expired"}));
    EXPECT_FALSE(w.store.action(old));
    EXPECT_EQ(w.log.entry(old)->status, AssistantLogStatus::expired);
    EXPECT_EQ(w.log.entry(old)->updatedAt, w.clock.now());
    EXPECT_EQ(w.store.action(fresh)->status, PendingActionStatus::pending);
    // A week later the resolved ones are pruned; the log keeps its entries.
    w.clock.advanceSeconds(604801 * 2);
    w.dispatcher.expireStalePending();
    EXPECT_TRUE(w.store.actions().isEmpty());
    EXPECT_EQ(w.log.entry(fresh)->status, AssistantLogStatus::expired);
}

TEST_F(AssistantDispatcherTest, ReadsAndGeneration)
{
    EXPECT_EQ(w.run(A::recallMemory, DispatcherWorld::mac(), AssistantPayload::Query{" \n "})->status,
              refused(AssistantRefusal::invalidPayload));
    auto summary = [&](AssistantInvocationContext context, const QString& query) {
        const auto r = w.run(A::recallMemory, context, AssistantPayload::Query{query});
        EXPECT_EQ(r->status.kind, C::completed);
        return std::pair{w.log.entries().first().summary, r->readHits.size()};
    };
    EXPECT_EQ(summary(DispatcherWorld::mac(), "ada"), std::pair(QString("Ask memory: 0 results"), qsizetype(0)));
    w.dispatcher.memoryProvider = [](const QString&) {
        return QList<AssistantReadHit>{{"person|Ada", "Person", "Ada", {}}, {"place|Paris", "Place", "Paris", {}}};
    };
    EXPECT_EQ(summary(DispatcherWorld::mac(), "ada"), std::pair(QString("Ask memory: 2 results"), qsizetype(2)));
    EXPECT_EQ(summary(DispatcherWorld::mcp(), "ada"), std::pair(QString("Ask memory: 1 result"), qsizetype(1)));
    EXPECT_EQ(w.run(A::searchNotes, DispatcherWorld::mac(), AssistantPayload::Query{"x"})->readHits.size(), 0);

    const AssistantActionPayload gen = AssistantPayload::Generate{{"Rewrite politely.", "fix this", 64}, "Rewrote selection"};
    auto r = w.run(A::transformSelection, {AssistantSurface::mac, AssistantEngine::appleIntelligence, true, false}, gen);
    EXPECT_EQ(r->status.kind, C::completed);
    EXPECT_EQ(r->engine, AssistantEngine::localModel);
    EXPECT_EQ(r->text, QString("Rewritten."));
    EXPECT_EQ(w.log.entries().first().engine, QString("local_llm"));
    EXPECT_EQ(w.log.entries().first().summary, QString("Rewrote selection"));

    w.generator->outcome = AssistantGenerationOutcome::generated("cloudy", AssistantEngine::cloud);
    r = w.run(A::answerSelection, DispatcherWorld::mac(), gen);
    EXPECT_EQ(r->status, refused(AssistantRefusal::cloudEngineNotAllowed));
    EXPECT_FALSE(r->text);
    EXPECT_EQ(w.log.entries().first().detail, QString("cloud_engine_not_allowed"));

    w.generator->outcome = AssistantGenerationOutcome::unavailable("none here");
    r = w.run(A::summarizeJournal, {AssistantSurface::mac, AssistantEngine::none, false, false}, gen);
    EXPECT_EQ(r->status, AssistantDispatchStatus::unavailable("none here"));
    EXPECT_EQ(w.log.entries().first().status, AssistantLogStatus::failed);
    EXPECT_EQ(w.log.entries().first().detail, QString("No on-device AI model was available."));

    w.generator->outcome = AssistantGenerationOutcome::failed("no answer");
    r = w.run(A::recallMemory, DispatcherWorld::mac(), gen);
    EXPECT_EQ(r->status, AssistantDispatchStatus::failed("no answer"));
    EXPECT_EQ(w.log.entries().first().detail, QString("The on-device model gave no usable answer."));
    EXPECT_EQ(w.run(A::answerSelection, DispatcherWorld::mac(), AssistantPayload::Generate{{"i", "  ", 8}, "s"})->status,
              refused(AssistantRefusal::invalidPayload));
}

namespace {
// A completed generation, then a field holding "Hello world" with "world" selected.
struct DeliveryWorld : DispatcherWorld {
    QString entryID;
    DeliveryWorld()
    {
        entryID = *run(A::transformSelection, mac(), AssistantPayload::Generate{{"i", "world", 8}, "Rewrote"})->logEntryID;
        delivery->text = "Hello world";
        delivery->selectionStart = 6;
        delivery->selectionLength = 5;
    }
    std::optional<AssistantDispatchResult> replace(const QString& text, std::optional<QString> original = QString("world"),
                                                   AssistantDeliveryMode mode = AssistantDeliveryMode::replace)
    {
        return run(A::replaceSelection, mac(), AssistantPayload::Delivery{{entryID, text, original, mode, 4242}});
    }
    std::optional<AssistantDispatchResult> undo() { return run(A::undoAction, ui(), AssistantPayload::Undo{entryID}); }
};
}

TEST(AssistantReplacement, UndoWithinTheTimeToLiveRestoresTheOriginal)
{
    DeliveryWorld w;
    const auto r = w.replace("planet 🌍");
    EXPECT_EQ(r->status.kind, C::replaced);
    EXPECT_EQ(r->engine, AssistantEngine::localModel);
    EXPECT_EQ(w.delivery->text, QString("Hello planet 🌍"));
    EXPECT_TRUE(w.log.entry(w.entryID)->undoable);
    w.clock.advanceSeconds(120);
    EXPECT_TRUE(w.dispatcher.canUndo(w.entryID));
    // The planet is two UTF-16 units: the check reads exactly the replacement's units.
    const auto u = w.undo();
    EXPECT_EQ(u->status.kind, C::undone);
    EXPECT_EQ(w.delivery->text, QString("Hello world"));
    EXPECT_EQ(w.log.entry(w.entryID)->status, AssistantLogStatus::undone);
    EXPECT_EQ(w.undo()->status, refused(AssistantRefusal::notUndoable));
    // An undone entry may be delivered again.
    EXPECT_EQ(w.replace("again", std::nullopt)->status.kind, C::replaced);
    EXPECT_FALSE(w.dispatcher.canUndo(w.entryID));
    EXPECT_FALSE(w.log.entry(w.entryID)->undoable);
}

TEST(AssistantReplacement, UndoThatCannotProveTheTextStaysPutCopiesTheOriginal)
{
    struct Case {
        const char* name;
        std::function<void(DeliveryWorld&)> between; ///< after the paste, before the undo
        bool undone;
        std::optional<AssistantDispatchStatus> status;
    };
    const Case cases[] = {
        {"typed over", [](DeliveryWorld& w) { w.delivery->text = "Hello planex"; }, false, {}},
        {"location unknown at paste", nullptr, false, {}},
        {"paste fails at undo", [](DeliveryWorld& w) { w.delivery->pasteWorks = false; }, false, {}},
        {"121 s later", [](DeliveryWorld& w) { w.clock.advanceSeconds(121); }, false,
         AssistantDispatchStatus::refused(AssistantRefusal::notUndoable)},
    };
    for (const Case& c : cases) {
        DeliveryWorld w;
        if (!c.between)
            w.delivery->locationReadable = false;
        w.replace("planet");
        if (c.between)
            c.between(w);
        const auto r = w.undo();
        const AssistantLogEntry e = *w.log.entry(w.entryID);
        EXPECT_FALSE(e.undoable) << c.name;
        EXPECT_EQ(e.status, AssistantLogStatus::replaced) << c.name;
        if (c.status) {
            EXPECT_EQ(r->status, *c.status) << c.name;
            EXPECT_TRUE(w.delivery->clipboard.isEmpty()) << c.name;
            continue;
        }
        EXPECT_EQ(r->status.kind, C::failed) << c.name;
        EXPECT_EQ(r->status.message, QString("Couldn't safely find the replaced text (it may have changed), so nothing was "
                                             "pasted. The original is on your clipboard.")) << c.name;
        EXPECT_EQ(w.delivery->clipboard, QString("world")) << c.name;
        EXPECT_EQ(e.detail, QString("Undo couldn't safely find the replaced text, so the original was copied to the clipboard."));
    }
}

TEST(AssistantReplacement, ReplaceChecksAndFallbacks)
{
    DeliveryWorld w;
    EXPECT_EQ(w.replace("")->status, refused(AssistantRefusal::invalidPayload));
    EXPECT_EQ(w.run(A::replaceSelection, DispatcherWorld::mac(), AssistantPayload::Delivery{{"NOPE", "x", {}, AssistantDeliveryMode::replace, {}}})->status,
              refused(AssistantRefusal::unknownLogEntry));
    const QString proposal = *w.propose(PendingActionKind::reminder, "R").logEntryID;
    EXPECT_EQ(w.run(A::replaceSelection, DispatcherWorld::mac(), AssistantPayload::Delivery{{proposal, "x", {}, AssistantDeliveryMode::replace, {}}})->status,
              refused(AssistantRefusal::pendingAlreadyResolved));

    w.delivery->pasteWorks = false;
    auto r = w.replace("planet");
    EXPECT_EQ(r->status.kind, C::copied);
    EXPECT_TRUE(r->fellBackToCopy);
    EXPECT_EQ(w.delivery->clipboard, QString("planet"));
    EXPECT_EQ(w.log.entry(w.entryID)->detail, QString("Could not paste into the app; copied to the clipboard instead."));
    w.delivery->pasteWorks = true;
    EXPECT_EQ(w.replace("planet")->status.kind, C::replaced); // copied entries may be delivered again
    EXPECT_EQ(w.replace("again")->status, refused(AssistantRefusal::pendingAlreadyResolved));

    DeliveryWorld copy;
    r = copy.replace("to clipboard", std::nullopt, AssistantDeliveryMode::copy);
    EXPECT_EQ(r->status.kind, C::copied);
    EXPECT_FALSE(r->fellBackToCopy);
    EXPECT_EQ(copy.delivery->text, QString("Hello world"));
    EXPECT_FALSE(copy.log.entry(copy.entryID)->detail);
}

TEST(AssistantReplacement, DropUndoAndSecondUndoDuringThePaste)
{
    DeliveryWorld w;
    w.replace("planet");
    const QDateTime stamp = w.log.entry(w.entryID)->updatedAt;
    w.clock.advanceSeconds(5);
    w.dispatcher.dropUndo(w.entryID);
    EXPECT_FALSE(w.log.entry(w.entryID)->undoable);
    EXPECT_EQ(w.log.entry(w.entryID)->updatedAt, stamp);
    EXPECT_EQ(w.undo()->status, refused(AssistantRefusal::notUndoable));

    DeliveryWorld held;
    held.replace("planet");
    held.delivery->holdPaste = true;
    std::optional<AssistantDispatchResult> first;
    held.dispatcher.dispatch({A::undoAction, DispatcherWorld::ui(), AssistantPayload::Undo{held.entryID}},
                             [&](const AssistantDispatchResult& r) { first = r; });
    EXPECT_FALSE(first);
    EXPECT_EQ(held.undo()->status, refused(AssistantRefusal::notUndoable));
    held.delivery->heldPaste(true);
    EXPECT_EQ(first->status.kind, C::undone);
}
