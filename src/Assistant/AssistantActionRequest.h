#pragma once
// What every assistant request carries into the dispatcher and every answer carries out.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

#include "Assistant/AssistantAction.h"
#include "Assistant/AssistantCollaborators.h"
#include "Assistant/PendingActionStore.h"

/// The content of a proposal before it is stored.
using AssistantProposalDraft = PendingActionContent;

enum class AssistantDeliveryMode { replace, copy };

/// An order to put generated text into the app the user is working in.
struct AssistantDelivery {
    QString logEntryID;
    QString text;
    std::optional<QString> original;
    AssistantDeliveryMode mode = AssistantDeliveryMode::replace;
    std::optional<qint32> targetPID;
    bool operator==(const AssistantDelivery&) const = default;
};

namespace AssistantPayload {
struct Proposal { AssistantProposalDraft draft; bool operator==(const Proposal&) const = default; };
struct Pending { QString id; std::optional<PendingActionEdits> edits; bool operator==(const Pending&) const = default; };
struct Undo { QString logEntryID; bool operator==(const Undo&) const = default; };
struct Query { QString query; bool operator==(const Query&) const = default; };
struct Generate { AssistantGenerationRequest request; QString summary; bool operator==(const Generate&) const = default; };
struct Delivery { AssistantDelivery delivery; bool operator==(const Delivery&) const = default; };
struct MemoryUpsert { QString subject; QString text; bool operator==(const MemoryUpsert&) const = default; };
struct MemoryDelete { QString id; bool operator==(const MemoryDelete&) const = default; };
}
using AssistantActionPayload = std::variant<AssistantPayload::Proposal, AssistantPayload::Pending, AssistantPayload::Undo,
                                            AssistantPayload::Query, AssistantPayload::Generate, AssistantPayload::Delivery,
                                            AssistantPayload::MemoryUpsert, AssistantPayload::MemoryDelete>;

struct AssistantActionRequest {
    AssistantActionID actionID = AssistantActionID::recallMemory;
    AssistantInvocationContext context;
    AssistantActionPayload payload;
    bool operator==(const AssistantActionRequest&) const = default;
};

struct AssistantReadHit {
    QString id;
    QString title;
    QString snippet;
    std::optional<QString> noteID;
    bool operator==(const AssistantReadHit&) const = default;
};

struct AssistantDispatchStatus {
    enum class Case { refused, unavailable, failed, proposed, committed, handedOff, rejected, undone, completed, replaced, copied };
    Case kind = Case::completed;
    std::optional<AssistantRefusal> refusal; ///< refused
    QString message;                         ///< unavailable, failed
    bool operator==(const AssistantDispatchStatus&) const = default;

    static AssistantDispatchStatus refused(AssistantRefusal r) { return {Case::refused, r, {}}; }
    static AssistantDispatchStatus unavailable(const QString& m) { return {Case::unavailable, std::nullopt, m}; }
    static AssistantDispatchStatus failed(const QString& m) { return {Case::failed, std::nullopt, m}; }
    static AssistantDispatchStatus of(Case c) { return {c, std::nullopt, {}}; }
};

/// The answer to one request (no equality: compare its fields).
struct AssistantDispatchResult {
    AssistantDispatchStatus status;
    std::optional<QString> logEntryID;
    std::optional<PendingAction> pendingAction;
    std::optional<QString> text;
    AssistantEngine engine = AssistantEngine::none;
    QList<AssistantReadHit> readHits;
    bool fellBackToCopy = false;
};
