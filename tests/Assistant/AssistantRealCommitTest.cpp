// Approved proposals handed to the desktop's default apps for real: a handler program made the
// default for calendar files and mailto links in a private XDG folder receives what `gio open`
// passes it.

#include "Assistant/AppAutomationService.h"
#include "Assistant/LiveAssistantCommitter.h"
#include "AssistantFakes.h"
#include "TestDesktop.h"
#include "TestSupport.h"
#include "FakeClock.h"

#include <QDir>
#include <QFile>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace TestDesktop;

namespace {
struct LiveWorld {
    FakeClock clock{QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC)};
    AssistantActivityLog log;
    PendingActionStore store;
    AssistantDispatcher dispatcher{log, store, std::make_shared<FakeGenerator>(), std::make_shared<LiveAssistantCommitter>(),
                                   std::make_shared<FakeDelivery>(), clock};

    AssistantDispatchResult runAndWait(AssistantActionID id, AssistantActionPayload payload, AssistantInvocationContext context)
    {
        std::optional<AssistantDispatchResult> out;
        dispatcher.dispatch({id, context, std::move(payload)}, [&](const AssistantDispatchResult& r) { out = r; });
        EXPECT_TRUE(TestSupport::waitFor([&] { return out.has_value(); }, std::chrono::seconds(15)));
        return out.value_or(AssistantDispatchResult{});
    }
    QString propose(AssistantActionID id, AssistantProposalDraft draft)
    {
        return *runAndWait(id, AssistantPayload::Proposal{draft}, DispatcherWorld::mcp()).logEntryID;
    }
    AssistantDispatchResult approve(const QString& id)
    {
        return runAndWait(AssistantActionID::approvePending, AssistantPayload::Pending{id, {}}, DispatcherWorld::ui());
    }
};

QStringList unfolded(const QByteArray& ics)
{
    return QString::fromUtf8(ics).replace("\r\n ", "").split("\r\n", Qt::SkipEmptyParts);
}
}

TEST(AssistantRealCommit, EventReachesTheDefaultCalendarAppEscaped)
{
    HandlerDesktop desktop(true);
    LiveWorld w;
    AssistantProposalDraft draft;
    draft.kind = PendingActionKind::event;
    draft.title = "Lunch, team; a\\b\nATTENDEE:mailto:evil@example.com";
    draft.start = QDateTime(QDate(2026, 1, 6), QTime(10, 0), Qt::UTC);
    draft.body = QString("Bring notes\r\nand ") + QString(80, QChar(0x00E9)); // long enough to fold
    const QString id = w.propose(AssistantActionID::proposeEvent, draft);
    const auto result = w.approve(id);
    EXPECT_EQ(result.status.kind, AssistantDispatchStatus::Case::committed) << result.status.message.toStdString();

    const QByteArray ics = desktop.received("event.ics");
    for (const QByteArray& physical : ics.split('\n'))
        EXPECT_LE(physical.size(), 76) << "a line longer than 75 octets";
    const QStringList lines = unfolded(ics);
    EXPECT_TRUE(lines.contains("DTSTART:20260106T100000Z"));
    EXPECT_TRUE(lines.contains("DTEND:20260106T103000Z"));
    EXPECT_TRUE(lines.contains("SUMMARY:Lunch\\, team\\; a\\\\b\\nATTENDEE:mailto:evil@example.com"));
    EXPECT_TRUE(lines.contains("DESCRIPTION:Bring notes\\nand " + QString(80, QChar(0x00E9))));
    for (const QString& line : lines)
        EXPECT_FALSE(line.startsWith("ATTENDEE")) << "injected property";
    EXPECT_EQ(lines.first(), QString("BEGIN:VCALENDAR"));
    EXPECT_EQ(w.store.action(id)->status, PendingActionStatus::committed);
}

TEST(AssistantRealCommit, EmailDraftOpensAsAMailtoLink)
{
    HandlerDesktop desktop(true);
    LiveWorld w;
    AssistantProposalDraft draft;
    draft.kind = PendingActionKind::email;
    draft.title = "Q3 & Q4 = plan?";
    draft.body = "Hi Ada,\nsee #2 + 50% more.";
    const QString id = w.propose(AssistantActionID::proposeEmailDraft, draft);
    EXPECT_EQ(w.approve(id).status.kind, AssistantDispatchStatus::Case::handedOff);
    const QUrl url(QString::fromUtf8(desktop.received("url.txt")));
    EXPECT_EQ(url.scheme(), QString("mailto"));
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), draft.title);
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), *draft.body);
}

TEST(AssistantRealCommit, WithoutAHandlerTheProposalStaysPending)
{
    HandlerDesktop desktop(false);
    ScopedEnv dirs("XDG_DATA_DIRS", TestSupport::homeFolder() + "/desktop/none");
    LiveWorld w;
    AssistantProposalDraft draft;
    draft.kind = PendingActionKind::reminder;
    draft.title = "Renew passport";
    const QString id = w.propose(AssistantActionID::proposeReminder, draft);
    const auto result = w.approve(id);
    EXPECT_EQ(result.status.kind, AssistantDispatchStatus::Case::failed);
    EXPECT_EQ(result.status.message, AssistantDispatcher::approveFailedMessage(PendingActionKind::reminder));
    EXPECT_EQ(w.store.action(id)->status, PendingActionStatus::pending);
    EXPECT_EQ(w.log.entry(id)->status, AssistantLogStatus::proposed);

    // A message draft has no composer until the app provides its draft window.
    draft.kind = PendingActionKind::message;
    draft.body = "On my way";
    const QString message = w.propose(AssistantActionID::proposeMessageDraft, draft);
    EXPECT_EQ(w.approve(message).status.kind, AssistantDispatchStatus::Case::failed);
    QString composed;
    LiveAssistantCommitter::setMessageComposer([&](const QString& text) { composed = text; return true; });
    EXPECT_EQ(w.approve(message).status.kind, AssistantDispatchStatus::Case::handedOff);
    LiveAssistantCommitter::setMessageComposer({});
    EXPECT_EQ(composed, QString("On my way"));
}

TEST(AssistantRealCommit, ReminderCalendarText)
{
    const QDateTime stamp(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
    const QByteArray withDue = AppAutomationService::reminderCalendar("U1", stamp, "Pay", QDateTime(QDate(2026, 1, 7), QTime(8, 30), Qt::UTC), "");
    EXPECT_EQ(withDue, QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quorvel//Assistant//EN\r\nBEGIN:VTODO\r\nUID:U1\r\n"
                                  "DTSTAMP:20260105T090000Z\r\nSUMMARY:Pay\r\nDUE:20260107T083000Z\r\nSTATUS:NEEDS-ACTION\r\n"
                                  "END:VTODO\r\nEND:VCALENDAR\r\n"));
    const QByteArray noDue = AppAutomationService::reminderCalendar("U2", stamp, "Pay", std::nullopt, "note");
    EXPECT_FALSE(noDue.contains("DUE:"));
    EXPECT_TRUE(noDue.contains("DESCRIPTION:note\r\n"));
}
