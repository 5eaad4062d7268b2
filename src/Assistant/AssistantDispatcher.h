#pragma once
// The one place assistant actions run. Every surface hands it a request and gets a result:
// the catalogue's policy first, then proposals into the pending store, approvals through the
// committer, reads and generation, replacement of selected text with a short-lived undo, and
// every outcome (refusals too) in the activity log. Every time comes from the injected clock.
// Main thread only; completions are called exactly once, on the main thread.

#include <QHash>
#include <QSet>
#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "Assistant/AssistantActionRequest.h"
#include "Assistant/AssistantActivityLog.h"
#include "Assistant/AssistantCollaborators.h"
#include "Assistant/PendingActionStore.h"

class Clock;

/// What undoing a replacement needs; kept in memory only.
struct AssistantUndoRecord {
    QString original;
    QString replacement;
    std::optional<qint64> location; ///< UTF-16 start of the selection before the paste
    std::optional<qint32> targetPID;
    QDateTime createdAt;
};

class AssistantDispatcher {
public:
    using Completion = std::function<void(const AssistantDispatchResult&)>;
    using MemoryProvider = std::function<QList<AssistantReadHit>(const QString& query)>;
    using NotesProvider = std::function<void(AssistantActionID, const QString& query,
                                             std::function<void(QList<AssistantReadHit>)> done)>;

    static constexpr qint64 maxProposalAgeSeconds = 604800;
    static constexpr int maxTitleLength = 200;

    AssistantDispatcher(AssistantActivityLog& log, PendingActionStore& pendingStore,
                        std::shared_ptr<AssistantTextGenerating> generator, std::shared_ptr<AssistantCommitting> committer,
                        std::shared_ptr<AssistantTextDelivering> delivery, Clock& clock);
    ~AssistantDispatcher();
    /// The app's dispatcher: the shared log and store, the on-device model, the live committer
    /// and delivery, the shared clock, the memory of the learned profile.
    static AssistantDispatcher& shared();

    /// The only entry point; never fails otherwise than by its result.
    void dispatch(const AssistantActionRequest& request, Completion done);
    /// Logs a refusal and builds its result.
    AssistantDispatchResult refuse(const AssistantActionRequest& request, AssistantRefusal refusal);
    /// Marks proposals pending for more than 604800 s as expired, then prunes the store.
    void expireStalePending();
    bool canUndo(const QString& logEntryID) const;
    void dropUndo(const QString& logEntryID);

    MemoryProvider memoryProvider;
    NotesProvider notesProvider;
    double undoTTL = 120.0;

    AssistantActivityLog& log() { return m_log; }
    PendingActionStore& pendingStore() { return m_store; }
    AssistantCommitting& committer() { return *m_committer; }

    /// Texts of a failed approval, by kind (drafts fail for want of a composer, not permission).
    static QString approveFailedDetail(PendingActionKind kind);
    static QString approveFailedMessage(PendingActionKind kind);
    static QString kindWord(PendingActionKind kind);

private:
    struct Resolved {
        PendingAction action;
        std::optional<PendingActionEdits> edits;
    };
    QDateTime now() const;
    static QString newID();
    AssistantLogEntry newEntry(const AssistantActionRequest& request, AssistantLogStatus status, const QString& summary,
                               const QDateTime& at) const;
    AssistantDispatchResult resultFor(AssistantDispatchStatus status, const QString& logEntryID) const;

    AssistantDispatchResult propose(const AssistantActionRequest& request);
    std::expected<Resolved, AssistantRefusal> resolvePending(const AssistantActionRequest& request);
    void approve(const AssistantActionRequest& request, Completion done);
    void finishApprove(const AssistantActionRequest& request, const PendingAction& before, const PendingAction& working,
                       bool ok, const Completion& done);
    AssistantDispatchResult reject(const AssistantActionRequest& request);
    void performRead(const AssistantActionRequest& request, Completion done);
    void replaceSelection(const AssistantActionRequest& request, Completion done);
    /// Pastes the replacement; `location` is where the selection started, for its undo.
    void deliverReplacement(const AssistantDelivery& delivery, std::optional<qint64> location, AssistantEngine engine, Completion done);
    void undo(const AssistantActionRequest& request, Completion done);
    void setDeliveredEntry(const QString& id, AssistantLogStatus status, bool undoable, const std::optional<QString>& detail);
    static AssistantEngine engineOf(const AssistantLogEntry& entry);

    AssistantActivityLog& m_log;
    PendingActionStore& m_store;
    std::shared_ptr<AssistantTextGenerating> m_generator;
    std::shared_ptr<AssistantCommitting> m_committer;
    std::shared_ptr<AssistantTextDelivering> m_delivery;
    Clock& m_clock;
    QHash<QString, AssistantUndoRecord> m_undoRecords;
    QSet<QString> m_inFlight;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
