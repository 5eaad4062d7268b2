// The agent result overlay: a card's texts, the original, Copy, Close; a waiting shell command
// with its rating, Run running exactly the shown text and Cancel dropping it; its screenshot on
// the real X server.

#include "Base/Theme.h"
#include "Assistant/AgentService.h"
#include "Platform/SettingsStore.h"
#include "UI/Assistant/AgentResultOverlayView.h"

#include "Screenshots.h"
#include "TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
struct OverlayWorld {
    std::unique_ptr<AgentService> agent;
    std::unique_ptr<AgentResultOverlayView> view;
    OverlayWorld()
    {
        AgentService::Dependencies env;
        env.shellFolder = TestSupport::homeFolder();
        env.localModelID = [] { return std::nullopt; };
        env.isSystemCommand = [](const QString&) { return false; };
        agent = std::make_unique<AgentService>(env);
        view = std::make_unique<AgentResultOverlayView>(agent.get());
        QObject::connect(agent.get(), &AgentService::resultCardRequested,
                         [this](const QString& t, const QString& c, const std::optional<QString>& o, const QString& k) {
            view->setContent(AppState::AgentResultContent{t, c, o, k});
        });
        view->resize(460, 420);
    }
};
}

TEST(AgentResultOverlayView, ShowsTheCardAndCopies)
{
    OverlayWorld w;
    EXPECT_EQ(w.view->titleLabel()->text(), "No Result");
    w.view->setContent(AppState::AgentResultContent{"Summary", "The gist.", QString("Many words."), "summary"});
    w.view->show();
    EXPECT_EQ(w.view->titleLabel()->text(), "Summary");
    EXPECT_EQ(w.view->contentView()->toPlainText(), "The gist.");
    EXPECT_TRUE(w.view->originalLabel()->isVisible());
    EXPECT_EQ(w.view->originalLabel()->text(), "Many words.");
    EXPECT_FALSE(w.view->runButton()->isVisible());
    w.view->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "The gist.");
    QSignalSpy closed(w.view.get(), &AgentResultOverlayView::closeRequested);
    w.view->closeButton()->click();
    EXPECT_EQ(closed.count(), 1);
}

TEST(AgentResultOverlayView, RunRunsTheShownCommandAndCancelDropsIt)
{
    SettingsStore::shared().setBool("agentEnableShellCommands", true);
    OverlayWorld w;
    w.view->show();
    const QString sentinel = TestSupport::homeFolder() + "/ran";
    w.agent->handleAgentMode("run touch " + sentinel, [](bool) {});
    ASSERT_TRUE(w.agent->pendingCommand());
    EXPECT_EQ(w.view->contentView()->toPlainText(), "touch " + sentinel);
    EXPECT_TRUE(w.view->runButton()->isVisible());
    EXPECT_TRUE(w.view->ratingLabel()->text().contains("Moderate"));

    // Cancel: nothing runs, the buttons go.
    w.view->cancelButton()->click();
    EXPECT_FALSE(w.agent->pendingCommand());
    EXPECT_FALSE(w.view->runButton()->isVisible());

    // Asked again and Run: exactly the shown line runs.
    w.agent->handleAgentMode("run touch " + sentinel, [](bool) {});
    QSignalSpy finished(w.agent.get(), &AgentService::commandFinished);
    w.view->runButton()->click();
    ASSERT_TRUE(finished.count() > 0 || finished.wait(20000));
    EXPECT_TRUE(QFileInfo::exists(sentinel));
    EXPECT_EQ(w.view->titleLabel()->text(), "Command Output");

    // Close drops a waiting command too.
    w.agent->handleAgentMode("run touch " + sentinel + "2", [](bool) {});
    ASSERT_TRUE(w.agent->pendingCommand());
    w.view->closeButton()->click();
    EXPECT_FALSE(w.agent->pendingCommand());
}

TEST(AgentResultOverlayDesktop, Screenshot)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    Theme::applyAppearance(*qApp, "dark");
    SettingsStore::shared().setBool("agentEnableShellCommands", true);
    OverlayWorld w;
    w.agent->handleAgentMode("run du -sh Documents | sort -h", [](bool) {});
    w.view->setWindowFlag(Qt::FramelessWindowHint);
    w.view->setAttribute(Qt::WA_TranslucentBackground, false);
    w.view->move(40, 40);
    w.view->show();
    const QImage shot = Screenshots::shoot(w.view.get(), "agent-result-overlay-command");
    Screenshots::expectLooksRight(shot, Color::accent(), "agent result overlay");

    w.view->setContent(AppState::AgentResultContent{"Calculator", "15% of 85 = 12.75", std::nullopt, "answer"});
    EXPECT_EQ(w.view->width(), 460) << "the card must fit its panel";
    Screenshots::expectLooksRight(Screenshots::shoot(w.view.get(), "agent-result-overlay-answer"), Color::accent(), "answer card");
}
