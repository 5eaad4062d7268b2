// The launch preload of the app state against the real recognition engines and their test
// models: the selected engine is loaded a moment after launch, and the log says so.

#include "State/AppState.h"
#include "Base/DebugConsole.h"
#include "Dictation/NemotronSTTEngine.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "Dictation/WhisperSTTEngine.h"
#include "Models/ModelManager.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Platform/SharedRegistry.h"
#include "SpeechTestModels.h"
#include "TestSupport.h"
#include "FakeClock.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
FakeClock& installFakeClock()
{
    auto fake = std::make_unique<FakeClock>();
    FakeClock* raw = fake.get();
    SharedRegistry::install<Clock>(std::move(fake));
    return *raw;
}

TEST(SpeechModelPreload, LaunchPreloadLoadsTheSelectedEngine)
{
    struct Case {
        const char* selected;
        std::function<void()> install;
        std::function<bool()> loaded;
    };
    const std::vector<Case> cases = {
        {"whisper-small-mlx", [] { SpeechTestModels::useWhisperTestModel(WhisperSTTEngine::shared()); },
         [] { return WhisperSTTEngine::shared().isLoaded(); }},
        {"parakeet-tdt-v3", [] { SpeechTestModels::installParakeet("parakeet-tdt-0.6b-v3"); },
         [] { return ParakeetSTTEngine::shared().isLoaded(); }},
        {"nemotron-streaming-en-560", [] { SpeechTestModels::installNemotron("nemotron-streaming/560ms"); },
         [] { return NemotronSTTEngine::shared().isLoaded(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        SharedRegistry::reset();
        QDir(ModelManager::speechToolkitModelsRoot()).removeRecursively();
        FakeClock& clock = installFakeClock();
        SettingsStore::shared().setString("selectedSTTModel", c.selected);
        c.install();
        AppState& state = AppState::shared();
        state.preloadSTTModel();
        TestSupport::pump(20ms);
        EXPECT_FALSE(c.loaded()); // the preload waits a moment after launch
        clock.advanceSeconds(1.5);
        const QString preloaded = QString::fromUtf8("STT model preloaded \u2014 first dictation starts without the load stall");
        QStringList lines;
        for (int i = 0; i < 3000 && !lines.contains(preloaded); ++i) {
            TestSupport::pump(20ms);
            clock.advance(100ms);
            TestSupport::waitFor([] { return !DebugConsole::shared().hasPendingPublication(); }, 2s);
            lines.clear();
            for (const auto& e : DebugConsole::shared().logs())
                lines << e.message;
        }
        EXPECT_TRUE(lines.contains(preloaded)) << lines.join('\n').toStdString();
        clock.advance(300ms); // Whisper publishes isLoaded after its "Ready!" pause
        EXPECT_TRUE(c.loaded());
    }
}
} // namespace
