#include "Base/Theme.h"
#include "Assistant/AssistantFakes.h"
#include "Assistant/MCPActionRelay.h"
#include "Platform/SettingsStore.h"
#include "TestSupport.h"
#include "UI/Assistant/ActivityRow.h"
#include "UI/Assistant/AssistantApprovalsView.h"
#include "UI/Assistant/HoverButton.h"
#include "UI/Assistant/MessageDraftWindow.h"
#include "UI/Assistant/PendingActionCard.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
struct WindowWorld : DispatcherWorld {
    WindowWorld() { clock.setWallTime(QDateTime::currentDateTimeUtc()); }
    std::unique_ptr<AssistantApprovalsView> view;
    AssistantApprovalsView& open()
    {
        view = std::make_unique<AssistantApprovalsView>(dispatcher, SettingsStore::shared());
        view->show();
        QCoreApplication::processEvents();
        return *view;
    }
    PendingActionCard* card(const QString& id) const
    {
        for (PendingActionCard* c : view->cards())
            if (c->action().id == id)
                return c;
        return nullptr;
    }
    QString proposeWith(PendingActionKind kind, const QString& title, std::optional<QString> body = {},
                        std::optional<QString> recipient = {}, std::optional<QDateTime> due = {})
    {
        AssistantProposalDraft d;
        d.kind = kind;
        d.title = title;
        d.body = body;
        d.recipientName = recipient;
        d.due = due;
        if (kind == PendingActionKind::event)
            d.start = QDateTime(QDate(2027, 3, 4), QTime(10, 0), Qt::UTC);
        return *proposeDraft(d).logEntryID;
    }
};

void click(HoverButton* button)
{
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
}
}

TEST(AssistantApprovalsView, EmptyWindowSaysSo)
{
    WindowWorld w;
    AssistantApprovalsView& view = w.open();
    EXPECT_TRUE(view.pendingEmptyLabel()->isVisible());
    EXPECT_EQ(view.pendingEmptyLabel()->text(), QString("No proposals right now."));
    EXPECT_TRUE(view.activityEmptyLabel()->isVisible());
    EXPECT_EQ(view.activityEmptyLabel()->text(), QString("No assistant activity yet."));
    EXPECT_FALSE(view.messageBox()->isVisible());
    EXPECT_TRUE(view.readsSwitch()->isVisible());
    EXPECT_GE(view.minimumWidth(), 460);
    EXPECT_GE(view.minimumHeight(), 420);
}

TEST(AssistantApprovalsView, CardsPerKind)
{
    WindowWorld w;
    const QString event = w.proposeWith(PendingActionKind::event, "Review");
    const QString reminder = w.proposeWith(PendingActionKind::reminder, "Pay");
    const QString dueReminder = w.proposeWith(PendingActionKind::reminder, "Renew", {}, {}, QDateTime(QDate(2027, 1, 2), QTime(9, 0), Qt::UTC));
    const QString message = w.proposeWith(PendingActionKind::message, "Message to Ada", QString("Running late"), QString("Ada"));
    const QString email = w.proposeWith(PendingActionKind::email, "Plan", QString("Body"), QString(""));
    AssistantApprovalsView& view = w.open();
    ASSERT_EQ(view.cards().size(), 5);
    EXPECT_EQ(view.cards().first()->action().id, email); // newest first

    struct Case {
        QString id;
        QString confirm;
        bool date;
        bool editor;
        QString editorLabel;
        bool recipient;
    };
    const Case cases[] = {
        {event, "Approve", true, false, "Notes", false},
        {reminder, "Approve", false, true, "Notes", false},
        {dueReminder, "Approve", true, true, "Notes", false},
        {message, "Open draft", false, true, "Draft text", true},
        {email, "Open draft", false, true, "Draft text", false},
    };
    for (const Case& c : cases) {
        PendingActionCard* card = w.card(c.id);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->confirmButton()->text(), c.confirm) << c.id.toStdString();
        EXPECT_EQ(card->datePicker() != nullptr, c.date) << c.id.toStdString();
        EXPECT_EQ(card->editor()->isVisible(), c.editor) << c.id.toStdString();
        EXPECT_EQ(card->editor()->accessibleName(), c.editorLabel);
        EXPECT_EQ(card->recipientLine() != nullptr, c.recipient) << c.id.toStdString();
    }
    EXPECT_EQ(w.card(message)->recipientLine()->text(),
              QString("Mentioned recipient: Ada. You choose who it goes to in the compose window."));
    EXPECT_EQ(w.card(event)->titleField()->accessibleName(), QString("Calendar event title"));
    // The reminder with a due date sends the edited date as due, no start.
    w.card(dueReminder)->datePicker()->setDateTime(QDateTime(QDate(2027, 1, 3), QTime(8, 0), Qt::UTC).toLocalTime());
    EXPECT_EQ(w.card(dueReminder)->edits().due, QDateTime(QDate(2027, 1, 3), QTime(8, 0), Qt::UTC));
    EXPECT_FALSE(w.card(dueReminder)->edits().start);
    EXPECT_FALSE(w.card(reminder)->edits().due);
}

TEST(AssistantApprovalsView, DecisionsGoThroughTheDispatcher)
{
    WindowWorld w;
    const QString untouched = w.proposeWith(PendingActionKind::message, "Message to Ada");
    const QString edited = w.proposeWith(PendingActionKind::event, "Review", QString("agenda"));
    const QString dismissed = w.proposeWith(PendingActionKind::email, "Plan", QString("Body"));
    AssistantApprovalsView& view = w.open();

    // A message without a body, approved untouched, opens with its title.
    click(w.card(untouched)->confirmButton());
    EXPECT_EQ(w.committer->calls.last(), QString("message|Message to Ada"));
    EXPECT_EQ(w.store.action(untouched)->status, PendingActionStatus::handedOff);
    EXPECT_EQ(w.card(untouched), nullptr);

    PendingActionCard* card = w.card(edited);
    card->titleField()->setText("  Design review ");
    card->datePicker()->setDateTime(QDateTime(QDate(2027, 3, 4), QTime(11, 0), Qt::UTC).toLocalTime());
    card->editor()->setPlainText("");
    EXPECT_FALSE(card->editor()->isVisible()); // cleared: the editor goes at once
    click(card->confirmButton());
    EXPECT_EQ(w.committer->calls.last(), QString("event|Design review|2027-03-04 11:00|2027-03-04 11:30|"));

    w.card(dismissed)->titleField()->setText("Changed");
    click(w.card(dismissed)->dismissButton());
    EXPECT_EQ(w.store.action(dismissed)->status, PendingActionStatus::rejected);
    EXPECT_EQ(w.store.action(dismissed)->title, QString("Plan")); // no edits with a dismissal
    EXPECT_TRUE(view.pendingEmptyLabel()->isVisible());
    EXPECT_EQ(w.committer->calls.size(), 2);
}

TEST(AssistantApprovalsView, FailuresAndRefusalsReachTheMessageBox)
{
    WindowWorld w;
    const QString id = w.proposeWith(PendingActionKind::reminder, "Pay");
    AssistantApprovalsView& view = w.open();
    w.committer->succeed = false;
    click(w.card(id)->confirmButton());
    ASSERT_TRUE(view.message());
    EXPECT_EQ(*view.message(), AssistantDispatcher::approveFailedMessage(PendingActionKind::reminder));
    EXPECT_TRUE(view.messageBox()->isVisible());

    // An approval still running elsewhere: this card's approval is refused.
    w.committer->hold = true;
    w.approve(id);
    click(w.card(id)->confirmButton());
    EXPECT_EQ(view.message(), QString("Could not do that (already in progress)."));
    EXPECT_FALSE(w.card(id)->isWorking());
    w.committer->release(true);
    EXPECT_EQ(w.card(id), nullptr);
}

TEST(AssistantApprovalsView, ActivityShowsFiftyAndUndoWhileItCan)
{
    WindowWorld w;
    for (int i = 0; i < 51; ++i)
        w.run(AssistantActionID::recallMemory, DispatcherWorld::mac(), AssistantPayload::Query{QString("q%1").arg(i)});
    AssistantApprovalsView& view = w.open();
    EXPECT_EQ(view.rows().size(), 50);
    EXPECT_EQ(view.rows().first()->entry().id, w.log.entries().first().id);

    const QString gen = *w.run(AssistantActionID::transformSelection, DispatcherWorld::mac(),
                               AssistantPayload::Generate{{"i", "world", 8}, "Rewrote selection"})->logEntryID;
    w.delivery->text = "Hello world";
    w.delivery->selectionStart = 6;
    w.delivery->selectionLength = 5;
    w.run(AssistantActionID::replaceSelection, DispatcherWorld::mac(),
          AssistantPayload::Delivery{{gen, "planet", QString("world"), AssistantDeliveryMode::replace, {}}});
    ActivityRow* row = view.rows().first();
    ASSERT_EQ(row->entry().id, gen);
    EXPECT_EQ(ActivityRow::metaLine(row->entry()).section(" · ", 0, 1), QString("replaced · Local model"));
    ASSERT_NE(row->undoButton(), nullptr);

    view.setMessage(QString("earlier"));
    click(row->undoButton());
    EXPECT_EQ(w.delivery->text, QString("Hello world"));
    EXPECT_EQ(view.message(), QString("earlier")); // a successful undo leaves the message
    EXPECT_EQ(view.rows().first()->undoButton(), nullptr);

    // Past the time to live: redrawn without Undo.
    w.run(AssistantActionID::replaceSelection, DispatcherWorld::mac(),
          AssistantPayload::Delivery{{gen, "planet", QString("world"), AssistantDeliveryMode::replace, {}}});
    ASSERT_NE(view.rows().first()->undoButton(), nullptr);
    w.clock.advanceSeconds(121);
    w.run(AssistantActionID::recallMemory, DispatcherWorld::mac(), AssistantPayload::Query{"redraw"});
    EXPECT_EQ(view.rows().at(1)->undoButton(), nullptr);
    EXPECT_EQ(ActivityRow::engineName("handed_off?"), QString("No model"));
}

TEST(AssistantApprovalsView, ReadsSwitchWritesTheSetting)
{
    WindowWorld w;
    AssistantApprovalsView& view = w.open();
    EXPECT_FALSE(view.readsSwitch()->isChecked());
    view.readsSwitch()->click();
    EXPECT_TRUE(SettingsStore::shared().boolOr("assistantMCPReadsEnabled", false));
}

TEST(AssistantApprovalsView, ProposalsOlderThanAWeekAreExpiredOnShow)
{
    WindowWorld w;
    const QString old = w.proposeWith(PendingActionKind::reminder, "Old");
    w.clock.advanceSeconds(604801);
    // The window lists by the system clock; the dispatcher's clock is a week ahead of it here,
    // so its sweep on show is what removes the card.
    AssistantApprovalsView& view = w.open();
    EXPECT_EQ(w.log.entry(old)->status, AssistantLogStatus::expired);
    EXPECT_TRUE(view.cards().isEmpty());
}

TEST(AssistantApprovalsView, MessageDraftWindowCopies)
{
    MessageDraftWindow window("On my way");
    EXPECT_EQ(window.draftText(), QString("On my way"));
    window.copyDraft();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("On my way"));
}

TEST(AssistantApprovalsDesktop, Screenshot)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    Theme::applyAppearance(*qApp, "dark");
    WindowWorld w;
    w.proposeWith(PendingActionKind::email, "Quarterly plan", QString("Hi team,\nthe plan is attached."), QString("Team"));
    w.proposeWith(PendingActionKind::event, "Design review", QString("Bring the sketches"));
    w.run(AssistantActionID::recallMemory, DispatcherWorld::mac(), AssistantPayload::Query{"ada"});
    AssistantApprovalsView& view = w.open();
    view.move(40, 40);
    TestSupport::pump(500ms);
    const QRect frame = view.geometry();
    const QImage image = view.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    const QString folder = QFileInfo(TestSupport::binary("quorvel")).absolutePath() + "/../screenshots";
    QDir().mkpath(folder);
    image.save(folder + "/assistant-approvals.png");

    ASSERT_FALSE(image.isNull());
    QSet<QRgb> colours;
    double luma = 0;
    int accent = 0;
    const QColor a = Color::accent();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            luma += 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
            if (colours.size() < 1000)
                colours.insert(c.rgb());
            if (std::abs(c.red() - a.red()) < 40 && std::abs(c.green() - a.green()) < 40 && std::abs(c.blue() - a.blue()) < 40)
                ++accent;
        }
    EXPECT_GT(colours.size(), 20) << "blank";
    EXPECT_LT(luma / (image.width() * image.height()), 90) << "not dark";
    EXPECT_GT(accent, 30) << "no accent-coloured buttons";

    // The lower half: the AI-tools switch and the recent activity.
    auto* scroll = view.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    TestSupport::pump(300ms);
    const QImage lower = view.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    lower.save(folder + "/assistant-approvals-activity.png");
    EXPECT_NE(lower, image);
}
