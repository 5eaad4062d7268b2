#pragma once
// The Settings window over a test world: the app state on an in-memory settings store and a
// fake clock, a hotkey manager with a recording key source, a permissions manager whose probes
// the test answers, per-app processing settings on the same store, and secrets in a key file.

#include "App/AppStateFixture.h"
#include "Platform/SecretStore.h"
#include "Platform/SharedRegistry.h"
#include "System/HotkeyTestSupport.h"
#include "System/PermissionsManager.h"
#include "TextProcessing/TextProcessingSettings.h"
#include "UI/Settings/SettingsView.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>

struct SettingsWorld {
    AppStateWorld world;
    AppState* state = &world.make();
    HotkeyManager hotkeys{world.store(), world.clock, std::make_unique<RecordingKeySource>()};
    QHash<QString, QString> probeAnswers; ///< permission raw value -> problem ("" granted)
    int probeRuns = 0;
    PermissionsManager permissions{probes()};
    TextProcessingSettings text{&world.store()};
    QStringList revealed;
    QList<QUrl> opened;
    std::function<void(const QString&, std::function<void(std::expected<QString, QString>)>)> analyzer;
    QString chosenSyncFile; ///< what the sync file chooser answers (empty: cancelled)
    std::unique_ptr<SettingsView> view;

    SettingsWorld()
    {
        SharedRegistry::install(std::make_unique<SecretStore>(
            nullptr, SecretStore::privateFile(TestSupport::homeFolder() + QStringLiteral("/secrets.json"))));
    }

    PermissionsManager::Dependencies probes()
    {
        auto probe = [this](const char* name) {
            return [this, name] {
                ++probeRuns;
                return probeAnswers.value(QString::fromLatin1(name), QStringLiteral("not granted in the test"));
            };
        };
        return {probe("microphone"), probe("accessibility"), probe("screenRecording"), probe("inputMonitoring"), probe("speechRecognition")};
    }

    SettingsContext context()
    {
        SettingsContext c{*state, world.store(), hotkeys, permissions, world.clock, {},
                          [this](const QString& p) { revealed << p; },
                          [this](const QUrl& u) { opened << u; },
                          {}, &text,
                          [this](const QString& prompt, std::function<void(std::expected<QString, QString>)> done) {
                              if (analyzer)
                                  analyzer(prompt, std::move(done));
                          }};
        c.chooseSyncFile = [this](const QString&) { return chosenSyncFile; };
        return c;
    }

    SettingsView& open()
    {
        view = std::make_unique<SettingsView>(context());
        view->resize(900, 600);
        return *view;
    }

    template <class Tab>
    Tab* show(SettingsTab tab)
    {
        view->setSelectedTab(tab);
        settleEvents();
        return qobject_cast<Tab*>(view->detail());
    }

    static void settleEvents()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

/// The first button with that text under `root`.
inline QAbstractButton* button(const QWidget* root, const QString& text)
{
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

inline QStringList labelTexts(const QWidget* root)
{
    QStringList out;
    for (const QLabel* l : root->findChildren<QLabel*>())
        if (!l->text().isEmpty() && l->isVisibleTo(root))
            out << l->text();
    return out;
}
