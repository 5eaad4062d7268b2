// The files an agent request is about when the dictation brought none: the files copied in
// another app, read from the app that owns the clipboard off the main thread with a deadline.

#include "Assistant/AgentService.h"
#include "Platform/SettingsStore.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "AnotherAppProcess.h"
#include "Heartbeat.h"
#include "WaitingClipboardOwner.h"

namespace {
using namespace std::chrono_literals;

/// The agent as the app has it, with no model and no system commands, and no files given to it:
/// it reads what was copied itself.
struct CopiedFilesAgent {
    CopiedFilesAgent()
    {
        AgentService::Dependencies env;
        env.localModelID = [] { return std::nullopt; };
        env.isSystemCommand = [](const QString&) { return false; };
        agent = std::make_unique<AgentService>(env);
        QObject::connect(agent.get(), &AgentService::resultCardRequested,
                         [this](const QString& title, const QString& content, const auto&, const QString&) { card = {title, content}; });
    }

    struct Answer {
        /// The request came back (`done` ran); a selected-text request: whether it was one.
        bool done = false;
        bool aboutTheText = false;
        std::optional<std::pair<QString, QString>> card;
        qint64 longestGap = 0;
    };

    /// Asks as the dictation does and waits for the answer, watching the main thread meanwhile.
    Answer ask(const QString& request, bool withSelectedText)
    {
        card.reset();
        Answer answer;
        TestSupport::LongestGap gaps;
        gaps.start();
        if (withSelectedText)
            agent->handleSelectedTextRequest(request, QStringLiteral("some selected words"), TonePreference::professional,
                                             [&](std::optional<AgentService::SelectedTextResult> r) {
                answer.done = true;
                answer.aboutTheText = r.has_value();
            });
        else
            agent->handleAgentMode(request, [&](bool handled) { answer.done = handled; });
        TestSupport::waitFor([&] { return answer.done && (withSelectedText || card); }, 20s);
        answer.longestGap = gaps.stop();
        answer.card = card;
        return answer;
    }

    std::unique_ptr<AgentService> agent;
    std::optional<std::pair<QString, QString>> card;
};

struct FilesRequest {
    const char* text;
    bool withSelectedText;
};
const FilesRequest filesRequests[] = {
    {"how big is this file", false},
    {"convert this to mp3", false},
    // Not a request about the selected words: the agent mode answers it after.
    {"how big is this file", true},
};
}

// An app holding the clipboard that has stopped answering holds the answer, not the app: each
// request that reads the copied files, and the selected-text request that only asks whether it
// is one of those, leaves the main thread running, and the file question says no file was
// copied once the owner's time is up. Read on the main thread, each one stopped it for Qt's
// clipboard timeout.
TEST(AgentFilesDesktop, AStoppedClipboardOwnerDoesNotStopTheApp)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    SettingsStore::shared().setBool("agentEnableShellCommands", true);
    WaitingClipboardOwner owner(true, QStringLiteral("held by an app that stopped"));
    ASSERT_EQ(owner.problem().toStdString(), "");
    CopiedFilesAgent world;
    for (const FilesRequest& r : filesRequests) {
        SCOPED_TRACE(std::string(r.text) + (r.withSelectedText ? " (with selected text)" : ""));
        const auto answer = world.ask(QString::fromUtf8(r.text), r.withSelectedText);
        ASSERT_TRUE(answer.done);
        EXPECT_LT(answer.longestGap, 800) << "the main thread waited for the clipboard's owner";
        EXPECT_FALSE(answer.aboutTheText);
        if (!r.withSelectedText) {
            ASSERT_TRUE(answer.card);
            EXPECT_EQ(answer.card->first.toStdString(), "No File Selected");
        }
    }
    EXPECT_TRUE(owner.resume());
}

// A file copied in another app that answers is read from it, for the question and for the
// conversion alike.
TEST(AgentFilesDesktop, AFileCopiedInAnotherAppIsRead)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    SettingsStore::shared().setBool("agentEnableShellCommands", true);
    const QString path = TestSupport::homeFolder() + QStringLiteral("/copied/notes.txt");
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1500, 'x'));
    file.close();

    AnotherAppProcess app;
    ASSERT_TRUE(app.start()) << app.error().toStdString();
    app.command(QStringLiteral("clipboard-set-files ") + AnotherAppProcess::quoted(path));
    ASSERT_TRUE(TestSupport::waitFor([&] { return X11FrontApp::clipboardOwnerPid() == app.pid(); }));

    CopiedFilesAgent world;
    const auto size = world.ask(QStringLiteral("how big is this file"), false);
    ASSERT_TRUE(size.card);
    EXPECT_EQ(size.card->second.toStdString(), "notes.txt: 1.5 KB (1,500 bytes)");
    EXPECT_LT(size.longestGap, 800);

    // A text file is no audio: the conversion's refusal names the file it was given.
    const auto conversion = world.ask(QStringLiteral("convert this to mp3"), false);
    ASSERT_TRUE(conversion.card);
    EXPECT_EQ(conversion.card->first.toStdString(), "Can't Do That With This File");
    EXPECT_TRUE(conversion.card->second.contains(QStringLiteral("notes.txt"))) << conversion.card->second.toStdString();
    EXPECT_LT(conversion.longestGap, 800);
}
