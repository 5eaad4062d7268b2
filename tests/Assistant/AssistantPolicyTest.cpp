#include "Assistant/AssistantAction.h"
#include "Assistant/AssistantActionRequest.h"

#include <gtest/gtest.h>

namespace {
using A = AssistantActionID;
using S = AssistantSurface;
using E = AssistantEngine;
using R = AssistantRefusal;
}

TEST(AssistantPolicy, RefusalsFollowTheCheckOrder)
{
    struct Case {
        A action;
        AssistantInvocationContext context;
        std::optional<R> expected;
    };
    const Case cases[] = {
        {A::searchNotes, {S::ui, E::cloud, true, true}, R::cloudEngineNotAllowed},
        {A::summarizeJournal, {S::ui, E::cloud, false, false}, R::cloudEngineNotAllowed}, // engine before surface
        {A::replaceSelection, {S::mac, E::none, false, false}, R::humanGestureRequired},
        {A::replaceSelection, {S::mac, E::none, false, true}, R::humanGestureRequired},   // confirmation does not count
        {A::replaceSelection, {S::mac, E::localModel, true, false}, std::nullopt},
        {A::approvePending, {S::mcp, E::none, true, true}, R::surfaceNotAllowed},
        {A::approvePending, {S::mcp, E::appleIntelligence, false, false}, R::surfaceNotAllowed},
        {A::approvePending, {S::siri, E::none, true, true}, R::surfaceNotAllowed},       // before the confirmation rule
        {A::approvePending, {S::ui, E::none, true, false}, std::nullopt},
        {A::undoAction, {S::ui, E::none, false, false}, R::humanGestureRequired},
        {A::proposeEvent, {S::nudge, E::none, true, false}, R::surfaceNotAllowed},
        {A::proposeEvent, {S::siri, E::none, false, false}, std::nullopt},
        {A::upsertMemory, {S::ui, E::none, false, false}, std::nullopt},                  // local write needs no gesture
        {A::summarizeJournal, {S::mac, E::none, false, false}, std::nullopt},
        {A::summarizeJournal, {S::ui, E::none, true, false}, R::surfaceNotAllowed},
        {A::recallMemory, {S::nudge, E::none, false, false}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AssistantAction::entry(c.action).policyRefusal(c.context), c.expected)
            << AssistantVocabulary::rawValue(c.action).toStdString() << " from "
            << AssistantVocabulary::rawValue(c.context.surface).toStdString();
}

TEST(AssistantPolicy, ConfirmationRuleForSiriAndShortcutsOnACommitEntry)
{
    // No catalogue entry admits siri for a commit, so the rule is checked on an entry made for it.
    const AssistantAction entry{A::approvePending, AssistantEffect::commit, {S::siri, S::shortcuts, S::ui}};
    EXPECT_EQ(entry.policyRefusal({S::siri, E::none, false, false}), R::confirmationRequired);
    EXPECT_EQ(entry.policyRefusal({S::shortcuts, E::none, false, true}), std::nullopt);
    EXPECT_EQ(entry.policyRefusal({S::siri, E::none, true, false}), std::nullopt);
    EXPECT_EQ(entry.policyRefusal({S::ui, E::none, false, true}), R::humanGestureRequired);
    const AssistantAction sending{A::proposeEvent, AssistantEffect::externalSend, {S::ui}};
    EXPECT_EQ(sending.policyRefusal({S::mcp, E::none, true, true}), R::externalSendNotAllowed); // before surface
}

TEST(AssistantPolicy, CatalogueAndRawStrings)
{
    ASSERT_EQ(AssistantAction::catalog().size(), 16);
    for (A id : AssistantVocabulary::allActionIDs()) {
        EXPECT_EQ(AssistantAction::entry(id).id, id);
        EXPECT_EQ(AssistantVocabulary::actionID(AssistantVocabulary::rawValue(id)), id);
    }
    EXPECT_EQ(AssistantVocabulary::title(A::rejectPending), QString("Dismiss"));
    EXPECT_EQ(AssistantVocabulary::title(A::proposeMessageDraft), QString("Propose message"));
    const std::pair<QString, std::optional<E>> engines[] = {
        {"local_llm", E::localModel}, {"Local_llm", std::nullopt}, {"local_llm ", std::nullopt},
        {"apple_intelligence", E::appleIntelligence}, {"", std::nullopt}};
    for (const auto& [raw, expected] : engines)
        EXPECT_EQ(AssistantVocabulary::engine(raw), expected) << raw.toStdString();
    EXPECT_EQ(AssistantVocabulary::rawValue(AssistantEffect::localWrite), QString("local_write"));
}

TEST(AssistantRequests, RefusalCodesAndEquality)
{
    EXPECT_EQ(AssistantRefusals::fromRaw("unauthorized"), R::unauthorized);
    EXPECT_EQ(AssistantRefusals::fromRaw("Unauthorized"), std::nullopt);
    EXPECT_EQ(AssistantRefusals::words(R::pendingAlreadyResolved), QString("pending already resolved"));
    EXPECT_EQ(AssistantRefusals::rawValue(R::notExposedToMCP), QString("not_exposed_to_mcp"));

    const AssistantActionPayload a = AssistantPayload::Pending{"X", std::nullopt};
    const AssistantActionPayload b = AssistantPayload::Pending{"X", PendingActionEdits{QString("t"), {}, {}, {}}};
    const AssistantActionPayload c = AssistantPayload::Pending{"X", PendingActionEdits{QString("t"), {}, {}, {}}};
    EXPECT_NE(a, b);
    EXPECT_EQ(b, c);
    AssistantProposalDraft d1{PendingActionKind::message, "Hi", {}, {}, {}, QString("x"), {}, {}, false};
    AssistantProposalDraft d2 = d1;
    d2.tainted = true;
    EXPECT_NE(d1, d2);
    EXPECT_NE(AssistantDispatchStatus::failed("a"), AssistantDispatchStatus::failed("b"));
    EXPECT_EQ(AssistantDispatchStatus::of(AssistantDispatchStatus::Case::completed),
              AssistantDispatchStatus::of(AssistantDispatchStatus::Case::completed));
}
