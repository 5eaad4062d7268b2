#include "Assistant/AssistantAction.h"

#include "Assistant/RawValues.h"

#include <array>

namespace {
struct ActionInfo {
    AssistantActionID id;
    const char* raw;
    const char* title;
};
constexpr std::array<ActionInfo, 16> kActions{{
    {AssistantActionID::proposeEvent, "propose_event", "Propose event"},
    {AssistantActionID::proposeReminder, "propose_reminder", "Propose reminder"},
    {AssistantActionID::proposeMessageDraft, "propose_message_draft", "Propose message"},
    {AssistantActionID::proposeEmailDraft, "propose_email_draft", "Propose email"},
    {AssistantActionID::approvePending, "approve_pending", "Approve"},
    {AssistantActionID::rejectPending, "reject_pending", "Dismiss"},
    {AssistantActionID::undoAction, "undo_action", "Undo"},
    {AssistantActionID::recallMemory, "recall_memory", "Ask memory"},
    {AssistantActionID::upsertMemory, "upsert_memory", "Save memory"},
    {AssistantActionID::deleteMemory, "delete_memory", "Delete memory"},
    {AssistantActionID::searchNotes, "search_notes", "Search notes"},
    {AssistantActionID::askNotes, "ask_notes", "Ask notes"},
    {AssistantActionID::transformSelection, "transform_selection", "Rewrite selection"},
    {AssistantActionID::answerSelection, "answer_selection", "Answer selection"},
    {AssistantActionID::replaceSelection, "replace_selection", "Replace selection"},
    {AssistantActionID::summarizeJournal, "summarize_journal", "Summarize journal"},
}};
constexpr std::array<const char*, 8> kSurfaces{"ui", "keyboard", "siri", "shortcuts", "pipeline", "nudge", "mac", "mcp"};
constexpr std::array<const char*, 4> kEngines{"apple_intelligence", "local_llm", "cloud", "none"};
constexpr std::array<const char*, 5> kEffects{"read", "propose", "commit", "local_write", "external_send"};

QList<AssistantAction> buildCatalog()
{
    using S = AssistantSurface;
    const QSet<S> all{S::ui, S::keyboard, S::siri, S::shortcuts, S::pipeline, S::nudge, S::mac, S::mcp};
    QSet<S> allButNudge = all;
    allButNudge.remove(S::nudge);
    const QSet<S> app{S::ui, S::mac};
    const QSet<S> mac{S::mac};
    using A = AssistantActionID;
    using F = AssistantEffect;
    return {
        {A::proposeEvent, F::propose, allButNudge},     {A::proposeReminder, F::propose, allButNudge},
        {A::proposeMessageDraft, F::propose, allButNudge}, {A::proposeEmailDraft, F::propose, allButNudge},
        {A::approvePending, F::commit, app},            {A::rejectPending, F::commit, app},
        {A::undoAction, F::commit, app},                {A::recallMemory, F::read, all},
        {A::upsertMemory, F::localWrite, app},          {A::deleteMemory, F::localWrite, app},
        {A::searchNotes, F::read, all},                 {A::askNotes, F::read, all},
        {A::transformSelection, F::read, mac},          {A::answerSelection, F::read, mac},
        {A::replaceSelection, F::commit, mac},          {A::summarizeJournal, F::read, mac},
    };
}
}

namespace AssistantVocabulary {
QString rawValue(AssistantActionID id) { return QLatin1String(kActions[size_t(id)].raw); }
QString rawValue(AssistantSurface surface) { return QLatin1String(kSurfaces[size_t(surface)]); }
QString rawValue(AssistantEngine engine) { return QLatin1String(kEngines[size_t(engine)]); }
QString rawValue(AssistantEffect effect) { return QLatin1String(kEffects[size_t(effect)]); }

std::optional<AssistantActionID> actionID(const QString& raw)
{
    for (const ActionInfo& a : kActions)
        if (raw == QLatin1String(a.raw))
            return a.id;
    return std::nullopt;
}
std::optional<AssistantSurface> surface(const QString& raw) { return RawValues::parse<AssistantSurface>(kSurfaces, raw); }
std::optional<AssistantEngine> engine(const QString& raw) { return RawValues::parse<AssistantEngine>(kEngines, raw); }
std::optional<AssistantEffect> effect(const QString& raw) { return RawValues::parse<AssistantEffect>(kEffects, raw); }
QString title(AssistantActionID id) { return QLatin1String(kActions[size_t(id)].title); }

QList<AssistantActionID> allActionIDs()
{
    QList<AssistantActionID> out;
    for (const ActionInfo& a : kActions)
        out << a.id;
    return out;
}
QList<AssistantSurface> allSurfaces()
{
    QList<AssistantSurface> out;
    for (size_t i = 0; i < kSurfaces.size(); ++i)
        out << AssistantSurface(i);
    return out;
}
QList<AssistantEngine> allEngines()
{
    return {AssistantEngine::appleIntelligence, AssistantEngine::localModel, AssistantEngine::cloud, AssistantEngine::none};
}
}

const QList<AssistantAction>& AssistantAction::catalog()
{
    static const QList<AssistantAction> entries = buildCatalog();
    return entries;
}

const AssistantAction& AssistantAction::entry(AssistantActionID id) { return catalog().at(qsizetype(id)); }

std::optional<AssistantRefusal> AssistantAction::policyRefusal(const AssistantInvocationContext& context) const
{
    if (context.engine == AssistantEngine::cloud)
        return AssistantRefusal::cloudEngineNotAllowed;
    if (effect == AssistantEffect::externalSend)
        return AssistantRefusal::externalSendNotAllowed;
    if (!allowedSurfaces.contains(context.surface))
        return AssistantRefusal::surfaceNotAllowed;
    if (effect != AssistantEffect::commit)
        return std::nullopt;
    if (context.surface == AssistantSurface::siri || context.surface == AssistantSurface::shortcuts)
        return context.humanGesture || context.confirmedByUser ? std::nullopt
                                                               : std::optional(AssistantRefusal::confirmationRequired);
    return context.humanGesture ? std::nullopt : std::optional(AssistantRefusal::humanGestureRequired);
}

// ---- refusals ----------------------------------------------------------------------------------

namespace {
constexpr std::array<const char*, 15> kRefusals{
    "cloud_engine_not_allowed", "surface_not_allowed", "human_gesture_required", "confirmation_required",
    "external_send_not_allowed", "invalid_payload", "unknown_pending_action", "pending_action_expired",
    "pending_already_resolved", "already_in_progress", "unknown_log_entry", "not_undoable",
    "not_supported_on_mac", "unauthorized", "not_exposed_to_mcp"};
}

namespace AssistantRefusals {
QString rawValue(AssistantRefusal refusal) { return QLatin1String(kRefusals[size_t(refusal)]); }
std::optional<AssistantRefusal> fromRaw(const QString& raw) { return RawValues::parse<AssistantRefusal>(kRefusals, raw); }
QString words(AssistantRefusal refusal) { return rawValue(refusal).replace(QLatin1Char('_'), QLatin1Char(' ')); }
}
