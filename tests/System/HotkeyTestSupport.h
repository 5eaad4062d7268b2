#pragma once
// A key source that records grabs instead of talking to X11, and a hotkey fixture on a fake
// clock whose stand-in app state follows the requests the way the real one does.

#include "Platform/Clock.h"
#include "Platform/KeyCodes.h"
#include "Platform/KeyEventSource.h"
#include "Platform/SettingsStore.h"
#include "System/HotkeyManager.h"
#include "FakeClock.h"

#include <QCoreApplication>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class RecordingKeySource : public KeyEventSource {
public:
    bool startable = true;
    bool running = false;
    QList<KeyGrab> grabs;
    QList<KeyGrab> refuse; // combinations "another program" holds
    int capsLockClears = 0;

    bool start() override
    {
        running = startable;
        return running;
    }
    void stop() override
    {
        running = false;
        grabs.clear();
    }
    bool isRunning() const override { return running; }
    QString problem() const override { return startable ? QString() : QStringLiteral("no X11 here"); }
    /// The grabs are recorded at once; the outcome comes through the event loop, as the X11
    /// source's does.
    quint64 setGrabs(const QList<KeyGrab>& wanted) override
    {
        grabs.clear();
        QList<KeyGrab> conflicts;
        for (const KeyGrab& g : wanted) {
            bool refused = false;
            for (const KeyGrab& r : refuse)
                refused = refused || (r.keyCode == g.keyCode && r.requiredFlags == g.requiredFlags);
            (refused ? conflicts : grabs).append(g);
        }
        const quint64 request = ++requests;
        QMetaObject::invokeMethod(this, [this, request, conflicts] { emit grabsSet(request, conflicts); }, Qt::QueuedConnection);
        return request;
    }
    quint64 requests = 0;
    void clearCapsLock() override { ++capsLockClears; }

    bool grabbed(quint16 keyCode, quint64 flags) const
    {
        for (const KeyGrab& g : grabs)
            if (g.keyCode == keyCode && g.requiredFlags == flags)
                return true;
        return false;
    }
};

/// Lets the grab outcomes the source has sent reach the hotkeys.
inline void settleGrabs(const HotkeyManager& manager)
{
    for (int i = 0; i < 100 && manager.grabsPending(); ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(manager.grabsPending());
}

class HotkeyFixture : public testing::Test {
protected:
    using Style = HotkeyManager::DictationTriggerStyle;
    using Activity = HotkeyManager::DictationActivity;

    void SetUp() override
    {
        auto src = std::make_unique<RecordingKeySource>();
        source = src.get();
        manager = std::make_unique<HotkeyManager>(settings, clock, std::move(src));
        QObject::connect(manager.get(), &HotkeyManager::messageLogged, [this](const QString& m) { messages << m; });
        auto note = [this](const char* what) { calls << QString::fromLatin1(what); };
        QObject::connect(manager.get(), &HotkeyManager::startDictationRequested, [this, note] {
            note("start");
            if (appFollows)
                manager->setAppStateValues(Activity::listening, true, false, false);
        });
        QObject::connect(manager.get(), &HotkeyManager::startAgentDictationRequested, [this, note] {
            note("startAgent");
            if (appFollows)
                manager->setAppStateValues(Activity::listening, true, false, false);
        });
        QObject::connect(manager.get(), &HotkeyManager::stopDictationRequested, [this, note] {
            note("stop");
            if (appFollows)
                manager->setAppStateValues(Activity::idle, false, false, false);
        });
        QObject::connect(manager.get(), &HotkeyManager::readAloudRequested, [note](bool) { note("readAloud"); });
        QObject::connect(manager.get(), &HotkeyManager::stopAllRequested, [note] { note("stopAll"); });
        QObject::connect(manager.get(), &HotkeyManager::chatDictationRequested, [note] { note("chat"); });
        QObject::connect(manager.get(), &HotkeyManager::acceptSuggestionRequested, [note] { note("accept"); });
        QObject::connect(manager.get(), &HotkeyManager::dismissSuggestionRequested, [note] { note("dismiss"); });
    }

    // Right Ctrl, the Globe key: sets only the Globe flag.
    bool globeDown(quint64 extra = 0) { return manager->handleKeyEvent(KeyEvent::flagsChanged(63, KeyCodes::globeFlag | extra, true)); }
    bool globeUp(quint64 remaining = 0) { return manager->handleKeyEvent(KeyEvent::flagsChanged(63, remaining, false)); }
    void agentDown() { manager->handleKeyEvent(KeyEvent::flagsChanged(58, KeyCodes::shiftFlag | KeyCodes::optionFlag, true)); }
    void agentUp() { manager->handleKeyEvent(KeyEvent::flagsChanged(58, KeyCodes::shiftFlag, false));
                     manager->handleKeyEvent(KeyEvent::flagsChanged(56, 0, false)); }
    bool key(quint16 code, quint64 flags = 0) { return manager->handleKeyEvent(KeyEvent::keyDown(code, flags)); }
    void after(int ms) { clock.advance(std::chrono::milliseconds(ms)); }
    /// A short tap of the Globe key (held `ms`).
    void tapGlobe(int ms = 50)
    {
        globeDown();
        after(ms);
        globeUp();
    }
    bool logged(const QString& m) const { return messages.contains(m); }

    FakeClock clock;
    SettingsStore settings; // in memory
    RecordingKeySource* source = nullptr;
    std::unique_ptr<HotkeyManager> manager;
    QStringList calls;
    QStringList messages;
    bool appFollows = true;
};
