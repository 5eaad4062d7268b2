// The local server wired to the app state: read-aloud requests reach the app's voices and
// engine, and the D-Bus methods get the same actions.

#include "State/AppWiringServer.h"
#include "Platform/AppInstanceService.h"
#include "Server/ServerTestWorld.h"
#include "Server/SettingsTable.h"

#include <gtest/gtest.h>

#include "AppStateFixture.h"

TEST(AppWiringServer, ReadAloudRequestsReachTheAppsVoices)
{
    AppStateWorld world;
    world.store().setString("selectedVoiceId", "system:en");
    const quint16 port = freeLoopbackPort();
    SettingsStore::shared().setInt("HLC_WebSocketPort", port); // the server reads the app's own store
    AppState& state = world.make();
    AppInstanceService service;
    wireServer(state, service);
    ASSERT_NE(webSocketServer(), nullptr);
    ASSERT_TRUE(webSocketServer()->isRunning());
    EXPECT_TRUE(service.readTextAloudHandler && service.startMeetingRecordingHandler && service.stopMeetingRecordingHandler);

    TestClient client;
    ASSERT_TRUE(client.openAndWait(port, {"quorvel-relay"}));
    auto speak = [&](const QJsonObject& data) { return client.request(message("tts-speak", "t", data)); };
    EXPECT_EQ(errorText(speak({{"text", "Hello"}, {"voiceId", "kokoro:af_heart"}})),
              "The selected voice's model isn't downloaded yet. Download it from Settings first.");
    EXPECT_FALSE(state.windowState().showModelDownload()) << "a request from outside opens no sheet";
    EXPECT_EQ(errorText(speak({{"text", "Hello"}, {"voiceId", "nonsense"}})), "Unknown voice: nonsense");

    // The chosen system voice: speaking starts, or the engine says why it cannot.
    const QJsonObject reply = speak({{"text", "Hello there"}});
    ReadAloudEngine* engine = state.readAloudEngine();
    ASSERT_NE(engine, nullptr);
    if (engine->unavailableReason().isEmpty())
        EXPECT_EQ(reply.value("type").toString(), "tts-started");
    else
        EXPECT_EQ(errorText(reply), "Reading aloud is not available: " + engine->unavailableReason());

    // Recording stays off until the user allows it, through either door.
    EXPECT_EQ(service.startMeetingRecordingHandler(), "Agent-triggered recording isn't enabled. Turn it on in Settings → Meetings first.");
    EXPECT_EQ(errorText(client.request(message("start-recording", "r", {{"token", *webSocketServer()->relayToken()}}))),
              "Agent-triggered recording isn't enabled. Turn it on in Settings → Meetings first.");
}

TEST(AppWiringServer, TheCommandLineReadsAloudOnAFreshProfile)
{
    // Nothing downloaded, no voice chosen: the system voice reads instead of a refusal.
    AppStateWorld world;
    SettingsStore::shared().set(Settings::webSocketPort, qint64(freeLoopbackPort()));
    AppState& state = world.make();
    AppInstanceService service;
    wireServer(state, service);
    std::optional<QString> answer;
    service.readTextAloudHandler("Hello there", [&](const QString& error) { answer = error; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return answer.has_value(); }, std::chrono::seconds(40)));
    ReadAloudEngine* engine = state.readAloudEngine();
    if (engine->unavailableReason().isEmpty())
        EXPECT_EQ(*answer, QString()) << answer->toStdString();
    else
        EXPECT_EQ(*answer, "Reading aloud is not available: " + engine->unavailableReason());
    engine->stop();
}
