#pragma once
// A speech-toolkit model that cannot be fetched says that the download failed, in the
// download's own words (what went wrong on the way to the hub and what to do), never that the
// engine failed to start. Shared by the Parakeet and Nemotron engine tests: `load(engine, done)`
// starts the engine's load with downloads allowed.

#include "../Models/HubTestServer.h"
#include "Platform/SettingsStore.h"
#include "SpeechTestModels.h"

#include <gtest/gtest.h>
#include <memory>

template <class Engine, class Load>
void expectDownloadFailuresSaySo(Load load)
{
    struct Case {
        const char* name;
        bool hubListens; // false: the hub's port takes no connection
        const char* why;
    };
    const Case cases[] = {
        {"nothing listens at the hub", false, "The model hub 127.0.0.1 refused the connection. Check the internet connection (a firewall or proxy may block it), or try again later."},
        {"the hub has no such file", true, "404"},
    };
    const QString opening = QStringLiteral("The %1 speech model couldn\u2019t be downloaded. ").arg(Engine::engineName());
    for (const Case& c : cases) {
        auto hub = std::make_unique<HubTestServer>();
        ASSERT_TRUE(hub->listen());
        SettingsStore::shared().setString("modelHubBaseURL", hub->baseUrl());
        if (!c.hubListens)
            hub.reset(); // the port is free again: a connection to it is refused
        Engine engine;
        using Loaded = typename Engine::template Result<void>;
        auto loaded = SpeechTestModels::await<Loaded>([&](auto done) { load(engine, done); });
        ASSERT_TRUE(loaded.has_value()) << c.name;
        ASSERT_FALSE(loaded->has_value()) << c.name;
        EXPECT_EQ(loaded->error().kind, Engine::template Result<void>::error_type::Kind::downloadFailed) << c.name;
        const QString said = loaded->error().description();
        EXPECT_TRUE(said.startsWith(opening)) << c.name << ": " << said.toStdString();
        EXPECT_TRUE(said.contains(QLatin1String(c.why))) << c.name << ": " << said.toStdString();
        EXPECT_FALSE(said.contains("initialize")) << c.name << ": " << said.toStdString();
        EXPECT_EQ(engine.error(), loaded->error()) << c.name;
    }
}
