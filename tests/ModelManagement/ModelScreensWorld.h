#pragma once
// A real app state over the shared model manager, with the loopback model hub as the hub base,
// for the model screens: downloads run through the real download engine into the test's home.

#include "State/AppState.h"
#include "HubTestServer.h"
#include "Models/ModelManager.h"
#include "Platform/SettingsStore.h"
#include "Platform/SharedRegistry.h"
#include "TestSupport.h"

#include "App/AppStateFixture.h"
#include "FakeClock.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

inline const QString kWhisperRepo = QStringLiteral("ggerganov/whisper.cpp");

class ModelScreensWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        settings = &SharedRegistry::install(std::make_unique<SettingsStore>());
        settings->setString("modelHubBaseURL", server.baseUrl());
        server.addFile(kWhisperRepo, "ggml-small.bin", whisperBody());
        server.addFile(kWhisperRepo, "ggml-large-v3-turbo.bin", QByteArray(300000, 't'));
        AppState::Dependencies d;
        d.settings = settings;
        d.clock = &clock;
        d.debug = &debug;
        d.workspace = &workspace;
        d.physicalMemoryBytes = [] { return quint64(32) << 30; };
        d.speech = speech.access();
        d.dataFolder = TestSupport::homeFolder() + QStringLiteral("/data/Halcyra");
        state = std::make_unique<AppState>(d);
        ASSERT_NE(state->modelManager(), nullptr);
    }
    void TearDown() override { server.closeAll(); }

    /// The Whisper "model" the hub serves: random bytes (the screens never load it).
    static QByteArray whisperBody()
    {
        QByteArray body(600000, '\0');
        for (int i = 0; i < body.size(); ++i)
            body[i] = char((i * 131 + 7) & 0xff);
        return body;
    }
    ModelManager& manager() { return *state->modelManager(); }

    template <class T = QWidget>
    static T* find(QWidget& root, const QString& name)
    {
        return root.findChild<T*>(name);
    }
    /// Clicks the button once it is there (the screens redraw in the next turn of the loop).
    static bool click(QWidget& root, const QString& name)
    {
        QAbstractButton* b = nullptr;
        if (!TestSupport::waitFor([&] { return (b = root.findChild<QAbstractButton*>(name)) != nullptr; }))
            return false;
        b->click();
        return true;
    }
    static QString labelText(QWidget& root, const QString& name)
    {
        auto* l = root.findChild<QLabel*>(name);
        return l ? l->text() : QString();
    }
    static bool waitForLabel(QWidget& root, const QString& name, const std::function<bool(const QString&)>& test)
    {
        return TestSupport::waitFor([&] {
            auto* l = root.findChild<QLabel*>(name);
            return l && test(l->text());
        }, std::chrono::seconds(10));
    }

    HubTestServer server;
    SettingsStore* settings = nullptr;
    FakeClock clock;
    DebugConsole debug{clock};
    FakeWorkspace workspace;
    FakeSpeech speech;
    std::unique_ptr<AppState> state;
};
