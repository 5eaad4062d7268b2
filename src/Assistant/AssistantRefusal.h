#pragma once
// Why the assistant did not carry out a request. The raw code is what the activity log stores
// and what callers show (with blanks for underscores).

#include <QString>
#include <optional>

enum class AssistantRefusal {
    cloudEngineNotAllowed,
    surfaceNotAllowed,
    humanGestureRequired,
    confirmationRequired,
    externalSendNotAllowed,
    invalidPayload,
    unknownPendingAction,
    pendingActionExpired,
    pendingAlreadyResolved,
    alreadyInProgress,
    unknownLogEntry,
    notUndoable,
    notSupportedOnMac,
    unauthorized,
    notExposedToMCP,
};

namespace AssistantRefusals {
QString rawValue(AssistantRefusal refusal);
/// Exact, case-sensitive.
std::optional<AssistantRefusal> fromRaw(const QString& raw);
/// The code for people: every "_" replaced by a blank ("pending already resolved").
QString words(AssistantRefusal refusal);
}
