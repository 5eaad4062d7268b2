// A dictation on a fresh profile, through the app's own recognizers: no speech model is on disk
// and the model hub would serve whatever is asked of it. Nothing is downloaded, whichever model
// the picker names; the system recognizer hears the speech and the toast says a model would do
// better.

#include "Dictation/DictationEngine.h"
#include "Platform/SettingsStore.h"
#include "FakeWorkspace.h"
#include "Models/HubTestServer.h"
#include "SpeechTestModels.h"
#include "SpokenPhrases.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

TEST(DictationWithoutAModel, NothingIsDownloadedAndTheSystemRecognizerHearsIt)
{
    HubTestServer hub;
    ASSERT_TRUE(hub.listen());
    SettingsStore::shared().setString("modelHubBaseURL", hub.baseUrl());
    const QString speech = SpeechTestModels::speak(QString::fromLatin1(SpokenPhrases::openWindow.spoken));
    for (const char* model : {"parakeet-tdt-v3", "whisper-large-v3-turbo", "whisper-small-mlx"}) {
        SCOPED_TRACE(model);
        DictationEngine::Dependencies d;
        FakeWorkspace workspace;
        d.workspace = &workspace;
        d.delivery = DictationEngine::Delivery{};
        d.temporaryFolder = TestSupport::homeFolder();
        d.transcriptsFolder = TestSupport::homeFolder() + "/Transcripts";
        DictationEngine::Inputs inputs;
        inputs.selectedModel = QString::fromLatin1(model);
        DictationEngine engine([inputs] { return inputs; }, std::move(d));
        QStringList toasts;
        QObject::connect(&engine, &DictationEngine::errorToastRequested, [&](const QString& m, const QString&, double) { toasts << m; });

        bool done = false;
        engine.transcribeFile(speech, [&] { done = true; });
        ASSERT_TRUE(TestSupport::waitFor([&] { return done; }, std::chrono::seconds(60)));
        EXPECT_TRUE(engine.finalTranscript().toLower().contains(SpokenPhrases::openWindow.heard)) << engine.finalTranscript().toStdString();
        ASSERT_FALSE(toasts.isEmpty());
        EXPECT_TRUE(toasts.last().startsWith("No speech model is installed yet")) << toasts.join(" | ").toStdString();
        EXPECT_EQ(hub.requestCount(), 0) << "a dictation fetched a model";
    }
}
