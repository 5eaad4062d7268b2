#include "Assistant/AssistantDispatcher.h"

#include "Assistant/AssistantLLM.h"
#include "Assistant/AssistantMemoryContext.h"
#include "Assistant/LiveAssistantCommitter.h"
#include "Assistant/LiveAssistantTextDelivery.h"
#include "Platform/Clock.h"
#include "Platform/SharedRegistry.h"
#include "Platform/TextUnits.h"

#include <QUuid>

namespace {
std::optional<PendingActionKind> proposalKind(AssistantActionID id)
{
    switch (id) {
    case AssistantActionID::proposeEvent: return PendingActionKind::event;
    case AssistantActionID::proposeReminder: return PendingActionKind::reminder;
    case AssistantActionID::proposeMessageDraft: return PendingActionKind::message;
    case AssistantActionID::proposeEmailDraft: return PendingActionKind::email;
    default: return std::nullopt;
    }
}

const QString kPasteFellBack = QStringLiteral("Could not paste into the app; copied to the clipboard instead.");
const QString kUndoNotFoundDetail =
    QStringLiteral("Undo couldn't safely find the replaced text, so the original was copied to the clipboard.");
const QString kUndoNotFoundMessage = QStringLiteral(
    "Couldn't safely find the replaced text (it may have changed), so nothing was pasted. The original is on your clipboard.");
}

AssistantDispatcher::AssistantDispatcher(AssistantActivityLog& log, PendingActionStore& pendingStore,
                                         std::shared_ptr<AssistantTextGenerating> generator,
                                         std::shared_ptr<AssistantCommitting> committer,
                                         std::shared_ptr<AssistantTextDelivering> delivery, Clock& clock)
    : m_log(log), m_store(pendingStore), m_generator(std::move(generator)), m_committer(std::move(committer)),
      m_delivery(std::move(delivery)), m_clock(clock)
{
}

AssistantDispatcher::~AssistantDispatcher() { *m_alive = false; }

AssistantDispatcher& AssistantDispatcher::shared()
{
    return SharedRegistry::get<AssistantDispatcher>([] {
        AssistantActivityLog& log = AssistantActivityLog::shared();
        PendingActionStore& store = PendingActionStore::shared();
        std::shared_ptr<AssistantTextGenerating> generator(&AssistantLLM::shared(), [](AssistantTextGenerating*) {});
        auto dispatcher = std::make_unique<AssistantDispatcher>(log, store, generator,
                                                                std::make_shared<LiveAssistantCommitter>(),
                                                                std::make_shared<LiveAssistantTextDelivery>(), Clock::shared());
        dispatcher->memoryProvider = [](const QString& query) { return AssistantMemoryContext::readHits(query); };
        return dispatcher;
    });
}

QDateTime AssistantDispatcher::now() const { return m_clock.now(); }

QString AssistantDispatcher::newID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

QString AssistantDispatcher::kindWord(PendingActionKind kind) { return PendingActionKinds::rawValue(kind); }

QString AssistantDispatcher::approveFailedDetail(PendingActionKind kind)
{
    switch (kind) {
    case PendingActionKind::event:
    case PendingActionKind::reminder:
        return QStringLiteral("Approve failed: the app could not create it. Check that a calendar app is installed and opens calendar files.");
    case PendingActionKind::message: return QStringLiteral("Approve failed: the message draft could not be opened.");
    case PendingActionKind::email: return QStringLiteral("Approve failed: no e-mail composer could be opened.");
    }
    return {};
}

QString AssistantDispatcher::approveFailedMessage(PendingActionKind kind)
{
    switch (kind) {
    case PendingActionKind::event:
    case PendingActionKind::reminder:
        return QStringLiteral("Could not complete the action. Check that a calendar app is installed and set as the default for calendar (.ics) files.");
    case PendingActionKind::message: return QStringLiteral("Could not open the message draft. Try again.");
    case PendingActionKind::email:
        return QStringLiteral("Could not open the e-mail draft. Check that an e-mail app is set as the default for mailto links.");
    }
    return {};
}

AssistantLogEntry AssistantDispatcher::newEntry(const AssistantActionRequest& request, AssistantLogStatus status,
                                                const QString& summary, const QDateTime& at) const
{
    AssistantLogEntry e;
    e.id = newID();
    e.createdAt = e.updatedAt = at;
    e.actionID = AssistantVocabulary::rawValue(request.actionID);
    e.surface = AssistantVocabulary::rawValue(request.context.surface);
    e.engine = AssistantVocabulary::rawValue(request.context.engine);
    e.status = status;
    e.summary = summary;
    return e;
}

AssistantDispatchResult AssistantDispatcher::resultFor(AssistantDispatchStatus status, const QString& logEntryID) const
{
    AssistantDispatchResult r;
    r.status = std::move(status);
    r.logEntryID = logEntryID;
    return r;
}

void AssistantDispatcher::dispatch(const AssistantActionRequest& request, Completion done)
{
    const AssistantAction& action = AssistantAction::entry(request.actionID);
    if (auto refusal = action.policyRefusal(request.context))
        return done(refuse(request, *refusal));
    using A = AssistantActionID;
    switch (request.actionID) {
    case A::proposeEvent:
    case A::proposeReminder:
    case A::proposeMessageDraft:
    case A::proposeEmailDraft: return done(propose(request));
    case A::approvePending: return approve(request, std::move(done));
    case A::rejectPending: return done(reject(request));
    case A::undoAction: return undo(request, std::move(done));
    case A::recallMemory:
    case A::searchNotes:
    case A::askNotes: return performRead(request, std::move(done));
    case A::upsertMemory:
    case A::deleteMemory: return done(refuse(request, AssistantRefusal::notSupportedOnMac));
    case A::transformSelection:
    case A::answerSelection:
    case A::summarizeJournal:
        if (!std::holds_alternative<AssistantPayload::Generate>(request.payload))
            return done(refuse(request, AssistantRefusal::invalidPayload));
        return performRead(request, std::move(done));
    case A::replaceSelection: return replaceSelection(request, std::move(done));
    }
}

AssistantDispatchResult AssistantDispatcher::refuse(const AssistantActionRequest& request, AssistantRefusal refusal)
{
    AssistantLogEntry e = newEntry(request, AssistantLogStatus::refused,
                                   AssistantVocabulary::title(request.actionID) + QStringLiteral(" refused"), now());
    e.detail = AssistantRefusals::rawValue(refusal);
    m_log.add(e);
    return resultFor(AssistantDispatchStatus::refused(refusal), e.id);
}

// ---- proposals ---------------------------------------------------------------------------------

AssistantDispatchResult AssistantDispatcher::propose(const AssistantActionRequest& request)
{
    const auto* payload = std::get_if<AssistantPayload::Proposal>(&request.payload);
    if (!payload || proposalKind(request.actionID) != payload->draft.kind)
        return refuse(request, AssistantRefusal::invalidPayload);
    const AssistantProposalDraft& draft = payload->draft;
    const QString title = draft.title.trimmed();
    if (title.isEmpty() || TextUnits::graphemeCount(title) > maxTitleLength)
        return refuse(request, AssistantRefusal::invalidPayload);
    if (draft.kind == PendingActionKind::event && !draft.start)
        return refuse(request, AssistantRefusal::invalidPayload);

    const QDateTime at = now();
    PendingAction action;
    static_cast<PendingActionContent&>(action) = draft;
    action.id = newID();
    action.title = title;
    action.surface = AssistantVocabulary::rawValue(request.context.surface);
    action.engine = AssistantVocabulary::rawValue(request.context.engine);
    action.createdAt = at;
    action.status = PendingActionStatus::pending;
    m_store.add(action);

    AssistantLogEntry e = newEntry(request, AssistantLogStatus::proposed,
                                   QStringLiteral("Proposed %1: %2").arg(kindWord(draft.kind), title), at);
    e.id = action.id;
    e.pendingID = action.id;
    e.sourceNoteIDs = draft.sourceNoteIDs;
    m_log.add(e);

    AssistantDispatchResult r = resultFor(AssistantDispatchStatus::of(AssistantDispatchStatus::Case::proposed), action.id);
    r.pendingAction = action;
    return r;
}

std::expected<AssistantDispatcher::Resolved, AssistantRefusal> AssistantDispatcher::resolvePending(const AssistantActionRequest& request)
{
    const auto* payload = std::get_if<AssistantPayload::Pending>(&request.payload);
    if (!payload)
        return std::unexpected(AssistantRefusal::invalidPayload);
    const std::optional<PendingAction> action = m_store.action(payload->id);
    if (!action)
        return std::unexpected(AssistantRefusal::unknownPendingAction);
    if (action->status != PendingActionStatus::pending)
        return std::unexpected(AssistantRefusal::pendingAlreadyResolved);
    const QDateTime at = now();
    if (PendingActionStore::isOlderThanMaxAge(action->createdAt, at)) {
        m_store.update(action->id, [](PendingAction& a) { a.status = PendingActionStatus::expired; });
        m_log.update(action->id, [&](AssistantLogEntry& e) {
            e.status = AssistantLogStatus::expired;
            e.updatedAt = at;
        });
        return std::unexpected(AssistantRefusal::pendingActionExpired);
    }
    return Resolved{*action, payload->edits};
}

void AssistantDispatcher::approve(const AssistantActionRequest& request, Completion done)
{
    auto resolved = resolvePending(request);
    if (!resolved)
        return done(refuse(request, resolved.error()));
    const PendingAction before = resolved->action;
    if (m_inFlight.contains(before.id))
        return done(refuse(request, AssistantRefusal::alreadyInProgress));

    PendingAction working = before;
    if (const auto& edits = resolved->edits) {
        if (edits->title && !edits->title->trimmed().isEmpty())
            working.title = edits->title->trimmed();
        if (edits->start)
            working.start = edits->start;
        if (edits->due)
            working.due = edits->due;
        if (edits->body)
            working.body = edits->body;
    }
    if (working.kind == PendingActionKind::event && !working.start)
        return done(refuse(request, AssistantRefusal::invalidPayload));

    m_inFlight.insert(before.id);
    auto finished = [this, alive = std::weak_ptr<bool>(m_alive), request, before, working, done](bool ok) {
        if (alive.expired())
            return;
        finishApprove(request, before, working, ok, done);
    };
    switch (working.kind) {
    case PendingActionKind::event: {
        const qint64 minutes = working.durationMinutes ? std::max<qint64>(5, *working.durationMinutes) : 30;
        m_committer->createEvent(working.title, *working.start, working.start->addSecs(minutes * 60),
                                 working.body.value_or(QString()), finished);
        break;
    }
    case PendingActionKind::reminder:
        m_committer->createReminder(working.title, working.due, working.body.value_or(QString()), finished);
        break;
    case PendingActionKind::message: m_committer->openMessageDraft(working.body.value_or(working.title), finished); break;
    case PendingActionKind::email: m_committer->openEmailDraft(working.title, working.body.value_or(QString()), finished); break;
    }
}

void AssistantDispatcher::finishApprove(const AssistantActionRequest& request, const PendingAction& before,
                                        const PendingAction& working, bool ok, const Completion& done)
{
    m_inFlight.remove(before.id);
    const QDateTime at = now();
    if (!ok) {
        m_log.update(before.id, [&](AssistantLogEntry& e) {
            e.detail = approveFailedDetail(before.kind);
            e.updatedAt = at;
        });
        AssistantDispatchResult r = resultFor(AssistantDispatchStatus::failed(approveFailedMessage(before.kind)), before.id);
        r.pendingAction = before;
        return done(r);
    }
    const bool draft = working.kind == PendingActionKind::message || working.kind == PendingActionKind::email;
    const PendingActionStatus earned = draft ? PendingActionStatus::handedOff : PendingActionStatus::committed;
    const std::optional<PendingAction> stored = m_store.update(before.id, [&](PendingAction& a) {
        a = working;
        a.status = earned;
    });
    m_log.update(before.id, [&](AssistantLogEntry& e) {
        e.status = draft ? AssistantLogStatus::handedOff : AssistantLogStatus::committed;
        e.surface = AssistantVocabulary::rawValue(request.context.surface);
        e.summary = draft ? QStringLiteral("Opened draft: ") + working.title
                          : QStringLiteral("Created %1: %2").arg(kindWord(working.kind), working.title);
        e.detail = draft ? QStringLiteral("Not undoable. You send it, Quorvel never does.")
                         : QStringLiteral("Not undoable here. Edit or delete it in your calendar app.");
        e.undoable = false;
        e.updatedAt = at;
    });
    AssistantDispatchResult r = resultFor(AssistantDispatchStatus::of(draft ? AssistantDispatchStatus::Case::handedOff
                                                                            : AssistantDispatchStatus::Case::committed),
                                          before.id);
    r.pendingAction = stored;
    done(r);
}

AssistantDispatchResult AssistantDispatcher::reject(const AssistantActionRequest& request)
{
    auto resolved = resolvePending(request);
    if (!resolved)
        return refuse(request, resolved.error());
    const QDateTime at = now();
    const QString id = resolved->action.id;
    const std::optional<PendingAction> stored =
        m_store.update(id, [](PendingAction& a) { a.status = PendingActionStatus::rejected; });
    m_log.update(id, [&](AssistantLogEntry& e) {
        e.status = AssistantLogStatus::rejected;
        e.surface = AssistantVocabulary::rawValue(request.context.surface);
        e.updatedAt = at;
    });
    AssistantDispatchResult r = resultFor(AssistantDispatchStatus::of(AssistantDispatchStatus::Case::rejected), id);
    r.pendingAction = stored;
    return r;
}

void AssistantDispatcher::expireStalePending()
{
    const QDateTime at = now();
    const QList<PendingAction> snapshot = m_store.actions();
    for (const PendingAction& a : snapshot) {
        if (a.status != PendingActionStatus::pending || !PendingActionStore::isOlderThanMaxAge(a.createdAt, at))
            continue;
        m_store.update(a.id, [](PendingAction& s) { s.status = PendingActionStatus::expired; });
        m_log.update(a.id, [&](AssistantLogEntry& e) {
            e.status = AssistantLogStatus::expired;
            e.updatedAt = at;
        });
    }
    m_store.pruneResolved(at);
}

// ---- reads and generation ----------------------------------------------------------------------

void AssistantDispatcher::performRead(const AssistantActionRequest& request, Completion done)
{
    auto alive = std::weak_ptr<bool>(m_alive);
    if (const auto* query = std::get_if<AssistantPayload::Query>(&request.payload)) {
        const QString trimmed = query->query.trimmed();
        if (trimmed.isEmpty())
            return done(refuse(request, AssistantRefusal::invalidPayload));
        auto finish = [this, alive, request, done](const QList<AssistantReadHit>& hits) {
            if (alive.expired())
                return;
            AssistantLogEntry e = newEntry(request, AssistantLogStatus::completed,
                                           QStringLiteral("%1: %2 result%3")
                                               .arg(AssistantVocabulary::title(request.actionID))
                                               .arg(hits.size())
                                               .arg(hits.size() == 1 ? QString() : QStringLiteral("s")),
                                           now());
            e.engine = AssistantVocabulary::rawValue(AssistantEngine::none);
            m_log.add(e);
            AssistantDispatchResult r = resultFor(AssistantDispatchStatus::of(AssistantDispatchStatus::Case::completed), e.id);
            r.readHits = hits;
            done(r);
        };
        if (request.actionID == AssistantActionID::recallMemory) {
            QList<AssistantReadHit> hits = memoryProvider ? memoryProvider(trimmed) : QList<AssistantReadHit>{};
            if (request.context.surface == AssistantSurface::mcp)
                hits = AssistantMemoryContext::filterHits(hits, trimmed);
            return finish(hits);
        }
        if (!notesProvider)
            return finish({});
        return notesProvider(request.actionID, trimmed, finish);
    }
    const auto* generate = std::get_if<AssistantPayload::Generate>(&request.payload);
    if (!generate)
        return done(refuse(request, AssistantRefusal::invalidPayload));
    if (generate->request.input.trimmed().isEmpty())
        return done(refuse(request, AssistantRefusal::invalidPayload));
    m_generator->generate(generate->request, [this, alive, request, done, summary = generate->summary](
                                                 const AssistantGenerationOutcome& outcome) {
        if (alive.expired())
            return;
        if (outcome.kind == AssistantGenerationOutcome::Kind::generated && outcome.engine == AssistantEngine::cloud)
            return done(refuse(request, AssistantRefusal::cloudEngineNotAllowed));
        AssistantLogEntry e = newEntry(request, AssistantLogStatus::completed, summary, now());
        e.engine = AssistantVocabulary::rawValue(AssistantEngine::none);
        AssistantDispatchResult r;
        switch (outcome.kind) {
        case AssistantGenerationOutcome::Kind::generated:
            e.engine = AssistantVocabulary::rawValue(outcome.engine);
            r.status = AssistantDispatchStatus::of(AssistantDispatchStatus::Case::completed);
            r.text = outcome.text;
            r.engine = outcome.engine;
            break;
        case AssistantGenerationOutcome::Kind::unavailable:
            e.status = AssistantLogStatus::failed;
            e.detail = QStringLiteral("No on-device AI model was available.");
            r.status = AssistantDispatchStatus::unavailable(outcome.message);
            break;
        case AssistantGenerationOutcome::Kind::failed:
            e.status = AssistantLogStatus::failed;
            e.detail = QStringLiteral("The on-device model gave no usable answer.");
            r.status = AssistantDispatchStatus::failed(outcome.message);
            break;
        }
        m_log.add(e);
        r.logEntryID = e.id;
        done(r);
    });
}

// ---- replacement and undo ----------------------------------------------------------------------

AssistantEngine AssistantDispatcher::engineOf(const AssistantLogEntry& entry)
{
    return AssistantVocabulary::engine(entry.engine).value_or(AssistantEngine::none);
}

void AssistantDispatcher::setDeliveredEntry(const QString& id, AssistantLogStatus status, bool undoable,
                                            const std::optional<QString>& detail)
{
    const QDateTime at = now();
    m_log.update(id, [&](AssistantLogEntry& e) {
        e.status = status;
        e.undoable = undoable;
        e.detail = detail;
        e.updatedAt = at;
    });
}

void AssistantDispatcher::replaceSelection(const AssistantActionRequest& request, Completion done)
{
    const auto* payload = std::get_if<AssistantPayload::Delivery>(&request.payload);
    if (!payload || payload->delivery.text.isEmpty())
        return done(refuse(request, AssistantRefusal::invalidPayload));
    const AssistantDelivery delivery = payload->delivery;
    const std::optional<AssistantLogEntry> entry = m_log.entry(delivery.logEntryID);
    if (!entry)
        return done(refuse(request, AssistantRefusal::unknownLogEntry));
    if (entry->status != AssistantLogStatus::completed && entry->status != AssistantLogStatus::copied
        && entry->status != AssistantLogStatus::undone)
        return done(refuse(request, AssistantRefusal::pendingAlreadyResolved));
    const AssistantEngine engine = engineOf(*entry);

    if (delivery.mode == AssistantDeliveryMode::copy) {
        m_delivery->copyToClipboard(delivery.text);
        m_undoRecords.remove(entry->id);
        setDeliveredEntry(entry->id, AssistantLogStatus::copied, false, std::nullopt);
        AssistantDispatchResult r = resultFor(AssistantDispatchStatus::of(AssistantDispatchStatus::Case::copied), entry->id);
        r.engine = engine;
        return done(r);
    }
    // Where the selection starts (where an undo finds the replacement), read before the paste.
    m_delivery->selectionLocation(delivery.targetPID, [this, alive = std::weak_ptr<bool>(m_alive), delivery, engine, done](std::optional<qint64> location) {
        if (alive.expired())
            return;
        deliverReplacement(delivery, location, engine, done);
    });
}

void AssistantDispatcher::deliverReplacement(const AssistantDelivery& delivery, std::optional<qint64> location, AssistantEngine engine,
                                             Completion done)
{
    m_delivery->injectText(delivery.text, delivery.targetPID,
                           [this, alive = std::weak_ptr<bool>(m_alive), delivery, location, engine, done](bool pasted) {
        if (alive.expired())
            return;
        const QString id = delivery.logEntryID;
        bool undoable = false;
        std::optional<QString> detail;
        AssistantLogStatus status = AssistantLogStatus::replaced;
        if (pasted && delivery.original) {
            m_undoRecords.insert(id, {*delivery.original, delivery.text, location, delivery.targetPID, now()});
            undoable = true;
        } else if (pasted) {
            m_undoRecords.remove(id);
        } else {
            m_delivery->copyToClipboard(delivery.text);
            m_undoRecords.remove(id);
            status = AssistantLogStatus::copied;
            detail = kPasteFellBack;
        }
        setDeliveredEntry(id, status, undoable, detail);
        AssistantDispatchResult r = resultFor(AssistantDispatchStatus::of(pasted ? AssistantDispatchStatus::Case::replaced
                                                                                 : AssistantDispatchStatus::Case::copied),
                                              id);
        r.engine = engine;
        r.fellBackToCopy = !pasted;
        done(r);
    });
}

bool AssistantDispatcher::canUndo(const QString& logEntryID) const
{
    const auto it = m_undoRecords.constFind(logEntryID);
    return it != m_undoRecords.constEnd() && double(it->createdAt.msecsTo(now())) / 1000.0 <= undoTTL;
}

void AssistantDispatcher::dropUndo(const QString& logEntryID)
{
    if (m_undoRecords.remove(logEntryID) == 0)
        return;
    m_log.update(logEntryID, [](AssistantLogEntry& e) { e.undoable = false; });
}

void AssistantDispatcher::undo(const AssistantActionRequest& request, Completion done)
{
    const auto* payload = std::get_if<AssistantPayload::Undo>(&request.payload);
    if (!payload)
        return done(refuse(request, AssistantRefusal::invalidPayload));
    const std::optional<AssistantLogEntry> entry = m_log.entry(payload->logEntryID);
    if (!entry)
        return done(refuse(request, AssistantRefusal::unknownLogEntry));
    if (!entry->undoable || entry->status != AssistantLogStatus::replaced || !m_undoRecords.contains(entry->id))
        return done(refuse(request, AssistantRefusal::notUndoable));
    if (!canUndo(entry->id)) {
        dropUndo(entry->id);
        return done(refuse(request, AssistantRefusal::notUndoable));
    }
    const AssistantUndoRecord record = m_undoRecords.take(entry->id);
    const QString id = entry->id;
    auto giveUp = [this, id, record, done] {
        m_delivery->copyToClipboard(record.original);
        const QDateTime at = now();
        m_log.update(id, [&](AssistantLogEntry& e) {
            e.undoable = false;
            e.detail = kUndoNotFoundDetail;
            e.updatedAt = at;
        });
        done(resultFor(AssistantDispatchStatus::failed(kUndoNotFoundMessage), id));
    };
    // The replacement must still stand exactly where it was pasted; nothing else is searched.
    if (!record.location)
        return giveUp();
    m_delivery->textInRange(*record.location, record.replacement.size(), record.targetPID,
                            [this, alive = std::weak_ptr<bool>(m_alive), id, record, giveUp, done](std::optional<QString> found) {
        if (alive.expired())
            return;
        if (!found || *found != record.replacement)
            return giveUp();
        m_delivery->injectText(record.original, record.targetPID, [this, alive, id, giveUp, done](bool pasted) {
            if (alive.expired())
                return;
            if (!pasted)
                return giveUp();
            const QDateTime at = now();
            m_log.update(id, [&](AssistantLogEntry& e) {
                e.status = AssistantLogStatus::undone;
                e.undoable = false;
                e.updatedAt = at;
            });
            done(resultFor(AssistantDispatchStatus::of(AssistantDispatchStatus::Case::undone), id));
        });
    });
}
