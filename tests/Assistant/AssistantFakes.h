#pragma once
// Stand-ins for the dispatcher's collaborators (the language model, the calendar and composer,
// the other app) and a small world around a dispatcher on a fake clock, with its store and log
// in real files of the test's home.

#include "Assistant/AssistantDispatcher.h"
#include "Platform/Clock.h"
#include "FakeClock.h"

#include <QStringList>
#include <deque>
#include <memory>

struct FakeGenerator : AssistantTextGenerating {
    AssistantGenerationOutcome outcome = AssistantGenerationOutcome::generated("Rewritten.", AssistantEngine::localModel);
    QList<AssistantGenerationRequest> requests;
    void generate(const AssistantGenerationRequest& request, std::function<void(AssistantGenerationOutcome)> done) override
    {
        requests << request;
        done(outcome);
    }
};

/// Records every call; answers at once with `succeed`, or holds the answer while `hold` is set.
struct FakeCommitter : AssistantCommitting {
    bool succeed = true;
    bool hold = false;
    QStringList calls;
    std::deque<Done> held;
    void answer(Done done)
    {
        if (hold)
            held.push_back(std::move(done));
        else
            done(succeed);
    }
    void release(bool ok)
    {
        Done d = std::move(held.front());
        held.pop_front();
        d(ok);
    }
    static QString time(const QDateTime& d) { return d.toUTC().toString("yyyy-MM-dd HH:mm"); }
    void createEvent(const QString& title, const QDateTime& start, const QDateTime& end, const QString& notes, Done done) override
    {
        calls << QString("event|%1|%2|%3|%4").arg(title, time(start), time(end), notes);
        answer(std::move(done));
    }
    void createReminder(const QString& title, const std::optional<QDateTime>& due, const QString& notes, Done done) override
    {
        calls << QString("reminder|%1|%2|%3").arg(title, due ? time(*due) : QString("none"), notes);
        answer(std::move(done));
    }
    void openMessageDraft(const QString& text, Done done) override
    {
        calls << "message|" + text;
        answer(std::move(done));
    }
    void openEmailDraft(const QString& subject, const QString& body, Done done) override
    {
        calls << QString("email|%1|%2").arg(subject, body);
        answer(std::move(done));
    }
};

/// A text field of another app: the selection, what pasting does to it, and the clipboard.
struct FakeDelivery : AssistantTextDelivering {
    QString text;
    qint64 selectionStart = 0, selectionLength = 0;
    bool pasteWorks = true;
    bool locationReadable = true;
    QString clipboard;
    std::function<void(bool)> heldPaste; ///< set while `holdPaste`
    bool holdPaste = false;

    void injectText(const QString& t, std::optional<qint32>, std::function<void(bool)> done) override
    {
        if (pasteWorks) {
            text.replace(selectionStart, selectionLength, t);
            selectionStart += t.size();
            selectionLength = 0;
        }
        if (holdPaste)
            heldPaste = [done, ok = pasteWorks] (bool) { done(ok); };
        else
            done(pasteWorks);
    }
    void selectionLocation(std::optional<qint32>, std::function<void(std::optional<qint64>)> done) override
    {
        done(locationReadable ? std::optional(selectionStart) : std::nullopt);
    }
    void textInRange(qint64 location, qint64 length, std::optional<qint32>, std::function<void(std::optional<QString>)> done) override
    {
        if (location + length > text.size())
            return done(std::nullopt);
        selectionStart = location;
        selectionLength = length;
        done(text.mid(location, length));
    }
    void copyToClipboard(const QString& t) override { clipboard = t; }
};

struct DispatcherWorld {
    FakeClock clock{QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC)};
    AssistantActivityLog log;
    PendingActionStore store;
    std::shared_ptr<FakeGenerator> generator = std::make_shared<FakeGenerator>();
    std::shared_ptr<FakeCommitter> committer = std::make_shared<FakeCommitter>();
    std::shared_ptr<FakeDelivery> delivery = std::make_shared<FakeDelivery>();
    AssistantDispatcher dispatcher{log, store, generator, committer, delivery, clock};

    static AssistantInvocationContext ui() { return {AssistantSurface::ui, AssistantEngine::none, true, false}; }
    static AssistantInvocationContext mac() { return {AssistantSurface::mac, AssistantEngine::none, true, false}; }
    static AssistantInvocationContext mcp() { return {AssistantSurface::mcp, AssistantEngine::none, false, false}; }

    /// Dispatches and returns the result (every fake here answers at once unless held).
    std::optional<AssistantDispatchResult> run(AssistantActionID id, AssistantInvocationContext context, AssistantActionPayload payload)
    {
        std::optional<AssistantDispatchResult> out;
        dispatcher.dispatch({id, context, std::move(payload)}, [&out](const AssistantDispatchResult& r) { out = r; });
        return out;
    }
    static AssistantActionID proposeAction(PendingActionKind kind)
    {
        switch (kind) {
        case PendingActionKind::event: return AssistantActionID::proposeEvent;
        case PendingActionKind::reminder: return AssistantActionID::proposeReminder;
        case PendingActionKind::message: return AssistantActionID::proposeMessageDraft;
        case PendingActionKind::email: return AssistantActionID::proposeEmailDraft;
        }
        return AssistantActionID::proposeEvent;
    }
    AssistantDispatchResult proposeDraft(const AssistantProposalDraft& draft, AssistantInvocationContext context = mcp())
    {
        return *run(proposeAction(draft.kind), context, AssistantPayload::Proposal{draft});
    }
    AssistantDispatchResult propose(PendingActionKind kind, const QString& title, std::optional<QDateTime> start = {},
                                    std::optional<QString> body = {}, AssistantInvocationContext context = mcp())
    {
        AssistantProposalDraft draft;
        draft.kind = kind;
        draft.title = title;
        draft.start = start;
        draft.body = body;
        return proposeDraft(draft, context);
    }
    std::optional<AssistantDispatchResult> approve(const QString& id, std::optional<PendingActionEdits> edits = {})
    {
        return run(AssistantActionID::approvePending, ui(), AssistantPayload::Pending{id, edits});
    }
};
