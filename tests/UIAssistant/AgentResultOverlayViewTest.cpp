// The agent result overlay: a card's texts, the original, Copy, Close; a waiting shell command
// with its rating, Run running exactly the shown text and Cancel dropping it; a running tool
// job's progress and Stop; its screenshots on the real X server.

#include "Base/Theme.h"
#include "Assistant/AgentService.h"
#include "Platform/AudioFile.h"
#include "Platform/SettingsStore.h"
#include "UI/Assistant/AgentResultOverlayView.h"

#include "Screenshots.h"
#include "TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
/// A stand-in FFmpeg that reports half of a 2-second input done and then works for a long time
/// (named ffmpeg, as the rating reads a line by its program's name).
QString slowTool()
{
    QDir().mkpath(TestSupport::homeFolder() + "/slow-tools");
    const QString path = TestSupport::homeFolder() + "/slow-tools/ffmpeg";
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho out_time_us=1000000\nexec sleep 60\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

struct OverlayWorld {
    std::unique_ptr<AgentService> agent;
    std::unique_ptr<AgentResultOverlayView> view;
    QString input = TestSupport::homeFolder() + "/take.wav";
    OverlayWorld()
    {
        AudioFile::writePcm16Wav(input, std::vector<float>(32000, 0.1f), 16000);
        AgentService::Dependencies env;
        env.shellFolder = TestSupport::homeFolder();
        env.localModelID = [] { return std::nullopt; };
        env.isSystemCommand = [](const QString&) { return false; };
        env.utility.selectedFiles = [this] { return QList<QUrl>{QUrl::fromLocalFile(input)}; };
        env.extensionTool = [](const QString&) { return std::optional<QString>(slowTool()); };
        agent = std::make_unique<AgentService>(env);
        view = std::make_unique<AgentResultOverlayView>(agent.get());
        QObject::connect(agent.get(), &AgentService::resultCardRequested,
                         [this](const QString& t, const QString& c, const std::optional<QString>& o, const QString& k) {
            view->setContent(WindowState::AgentResultContent{t, c, o, k});
        });
        view->resize(460, 420);
    }
};
}

TEST(AgentResultOverlayView, ShowsTheCardAndCopies)
{
    OverlayWorld w;
    EXPECT_EQ(w.view->titleLabel()->text(), "No Result");
    w.view->setContent(WindowState::AgentResultContent{"Summary", "The gist.", QString("Many words."), "summary"});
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

TEST(AgentResultOverlayView, ARunningToolShowsItsProgressAndStops)
{
    SettingsStore::shared().setBool("agentEnableShellCommands", true);
    OverlayWorld w;
    w.view->show();
    EXPECT_FALSE(w.view->progressBar()->isVisible());
    w.agent->handleAgentMode("convert this to mp3", [](bool) {});
    ASSERT_TRUE(w.agent->pendingCommand());
    EXPECT_EQ(w.view->titleLabel()->text(), "Convert to MP3?");
    EXPECT_TRUE(w.view->ratingLabel()->text().contains("Moderate"));
    w.view->runButton()->click();
    ASSERT_TRUE(TestSupport::waitFor([&] { return w.view->progressBar()->isVisible() && w.view->progressBar()->value() == 50; },
                                     std::chrono::seconds(10)))
        << w.view->progressBar()->value();
    EXPECT_EQ(w.view->titleLabel()->text(), "Convert to MP3…");
    EXPECT_TRUE(w.view->stopButton()->isVisible());
    QSignalSpy finished(w.agent.get(), &AgentService::commandFinished);
    w.view->stopButton()->click();
    ASSERT_TRUE(finished.count() > 0 || finished.wait(10000));
    EXPECT_FALSE(w.view->progressBar()->isVisible());
    EXPECT_EQ(w.view->titleLabel()->text(), "Convert to MP3 Stopped");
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

    w.view->setContent(WindowState::AgentResultContent{"Calculator", "15% of 85 = 12.75", std::nullopt, "answer"});
    EXPECT_EQ(w.view->width(), 460) << "the card must fit its panel";
    Screenshots::expectLooksRight(Screenshots::shoot(w.view.get(), "agent-result-overlay-answer"), Color::accent(), "answer card");

    // A conversion that runs: its line, its progress and Stop.
    w.agent->handleAgentMode("convert this to mp3", [](bool) {});
    ASSERT_TRUE(w.agent->pendingCommand());
    w.agent->runPendingCommand(w.agent->pendingCommand()->id);
    ASSERT_TRUE(TestSupport::waitFor([&] { return w.view->progressBar()->value() == 50; }, std::chrono::seconds(10)));
    Screenshots::expectLooksRight(Screenshots::shoot(w.view.get(), "agent-result-overlay-progress"), Color::accent(), "tool progress");
    w.agent->stopTool();
}
