// The keystroke monitor's handling of key sequences, clicks and app switches, driven through
// a plain event source, against a recording engine.

#include <gtest/gtest.h>

#include "AutoComplete/KeystrokeMonitor.h"
#include "KeystrokeTestSupport.h"
#include "Platform/KeyCodes.h"

namespace {
TypedKeyEvent key(quint16 code, const QString& chars = {}, quint64 flags = 0, const QString& ignoring = {})
{
    return TypedKeyEvent{code, chars, ignoring.isEmpty() ? chars : ignoring, flags, false};
}
TypedKeyEvent letter(const QString& c) { return key(0, c); }

class KeystrokeMonitorTest : public ::testing::Test {
protected:
    KeystrokeMonitorTest()
        : monitor(&source, {[this] { return secure; }, [this] { return trailingSpace; }, [this] { return locked; },
                            [this](quint16 code, quint64) { return consumed.contains(code); }})
    {
        monitor.setEngine(&engine);
    }
    void type(const QString& text)
    {
        for (const char32_t c : QStringView(text).toUcs4())
            emit source.keyDown(c == U'\n' ? key(36) : letter(QString::fromUcs4(&c, 1)));
    }
    TypingEventSource source;
    RecordingEngine engine;
    bool secure = false, trailingSpace = false, locked = false;
    QSet<quint16> consumed;
    KeystrokeMonitor monitor;
};
}

TEST_F(KeystrokeMonitorTest, TypingReturnAndTyping)
{
    type(QStringLiteral("hi\nyo"));
    EXPECT_EQ(monitor.keystrokeBuffer(), QStringLiteral("hi\nyo"));
    EXPECT_EQ(monitor.linesSinceClick(), 1);
    EXPECT_EQ(monitor.charsSinceClick(), 2);
    EXPECT_EQ(engine.typed, (QStringList{"h", "i", "y", "o"}));
}

TEST_F(KeystrokeMonitorTest, DisabledEngineChangesNothingButClicks)
{
    engine.enabled = false;
    type(QStringLiteral("abc"));
    EXPECT_TRUE(monitor.keystrokeBuffer().isEmpty());
    monitor.handleMouseDown(QPointF(10, 20));
    EXPECT_EQ(monitor.lastClickPosition(), QPointF(10, 20));
    EXPECT_TRUE(monitor.clickOffsetValid());
}

TEST_F(KeystrokeMonitorTest, DeleteAndClickOffset)
{
    emit source.keyDown(key(51));
    EXPECT_FALSE(monitor.clickOffsetValid());
    monitor.handleMouseDown(QPointF(1, 1));
    type(QStringLiteral("ab\U0001F600"));
    EXPECT_EQ(monitor.charsSinceClick(), 3);
    emit source.keyDown(key(51));
    EXPECT_EQ(monitor.charsSinceClick(), 2);
    EXPECT_TRUE(monitor.clickOffsetValid());
    EXPECT_EQ(monitor.keystrokeBuffer(), QStringLiteral("ab"));
}

TEST_F(KeystrokeMonitorTest, EditingShortcuts)
{
    const struct {
        TypedKeyEvent event;
        bool clears;
    } cases[] = {
        {key(9, QStringLiteral("\x16"), KeyCodes::controlFlag, QStringLiteral("v")), true},
        {key(6, QStringLiteral("\x1a"), KeyCodes::controlFlag, QStringLiteral("z")), true},
        {key(9, QStringLiteral("v"), KeyCodes::commandFlag, QStringLiteral("v")), true},
        {key(1, QStringLiteral("s"), KeyCodes::commandFlag, QStringLiteral("s")), false},
        {key(0, QStringLiteral("\u00e5"), KeyCodes::optionFlag, QStringLiteral("a")), false},
    };
    for (const auto& c : cases) {
        monitor.setKeystrokeBuffer(QStringLiteral("some text"));
        emit source.keyDown(c.event);
        EXPECT_EQ(monitor.keystrokeBuffer().isEmpty(), c.clears) << c.event.charactersIgnoringModifiers.toStdString();
    }
    EXPECT_EQ(monitor.keystrokeBuffer(), QStringLiteral("some text\u00e5")) << "Option typing is ordinary typing";
}

TEST_F(KeystrokeMonitorTest, PasswordFieldKeysAreNotRecorded)
{
    engine.active = true;
    engine.suggestion = QStringLiteral("world");
    secure = true;
    type(QStringLiteral("secret"));
    EXPECT_TRUE(monitor.keystrokeBuffer().isEmpty());
    EXPECT_TRUE(engine.typed.isEmpty());
    EXPECT_GE(engine.dismissals, 1);
}

TEST_F(KeystrokeMonitorTest, LockedSessionAndOwnKeysAreNotRecorded)
{
    locked = true;
    type(QStringLiteral("abc"));
    monitor.handleMouseDown(QPointF(3, 3));
    EXPECT_TRUE(monitor.keystrokeBuffer().isEmpty());
    EXPECT_FALSE(monitor.lastClickPosition().has_value());
    locked = false;
    TypedKeyEvent own = letter(QStringLiteral("x"));
    own.postedByThisApp = true;
    emit source.keyDown(own);
    EXPECT_TRUE(monitor.keystrokeBuffer().isEmpty());
    EXPECT_TRUE(engine.typed.isEmpty());
}

TEST_F(KeystrokeMonitorTest, BufferKeepsTheLast500Characters)
{
    monitor.setKeystrokeBuffer(QString(499, QLatin1Char('a')) + QLatin1Char('b'));
    type(QStringLiteral("c"));
    EXPECT_EQ(monitor.keystrokeBuffer().size(), 500);
    EXPECT_TRUE(monitor.keystrokeBuffer().startsWith(QStringLiteral("aaa")));
    EXPECT_TRUE(monitor.keystrokeBuffer().endsWith(QStringLiteral("bc")));
}

TEST_F(KeystrokeMonitorTest, AppSwitches)
{
    monitor.handleAppActivation(QStringLiteral("app.A"), false);
    type(QStringLiteral("in A"));
    monitor.handleAppActivation(QStringLiteral("app.A"), false);
    EXPECT_EQ(monitor.keystrokeBuffer(), QStringLiteral("in A"));
    monitor.handleAppActivation(QStringLiteral("org.quorvel.Quorvel"), true);
    EXPECT_EQ(monitor.keystrokeBuffer(), QStringLiteral("in A"));
    monitor.handleAppActivation(QStringLiteral("app.B"), false);
    monitor.handleAppActivation(QStringLiteral("app.A"), false);
    EXPECT_TRUE(monitor.keystrokeBuffer().isEmpty());
}

TEST_F(KeystrokeMonitorTest, TabBacktickAndRightAccept)
{
    const struct {
        TypedKeyEvent event;
        bool trailing;
        QString buffer;
        QString call;
    } cases[] = {
        {key(48), false, QStringLiteral("hello world again"), QStringLiteral("accept")},
        {key(48), true, QStringLiteral("hello world again "), QStringLiteral("accept")},
        {key(50, QStringLiteral("`")), false, QStringLiteral("hello world "), QStringLiteral("backtick")},
        {key(124), false, QStringLiteral("hello world "), QStringLiteral("word")},
    };
    for (const auto& c : cases) {
        engine.calls.clear();
        engine.active = true;
        engine.suggestion = QStringLiteral("world again");
        trailingSpace = c.trailing;
        monitor.setKeystrokeBuffer(QStringLiteral("hello"));
        monitor.handleMouseDown(QPointF());
        emit source.keyDown(c.event);
        EXPECT_EQ(monitor.keystrokeBuffer(), c.buffer) << c.call.toStdString();
        EXPECT_EQ(monitor.charsSinceClick(), c.buffer.size() - 5);
        EXPECT_EQ(engine.calls, QStringList{c.call});
    }
    // the backtick with nothing shown is ordinary text
    engine.active = false;
    engine.suggestion.clear();
    monitor.setKeystrokeBuffer(QString());
    emit source.keyDown(key(50, QStringLiteral("`")));
    EXPECT_EQ(monitor.keystrokeBuffer(), QStringLiteral("`"));
}

TEST_F(KeystrokeMonitorTest, KeysTheHotkeysConsumedAreNotHandledAgain)
{
    engine.active = true;
    engine.suggestion = QStringLiteral("world");
    consumed = {48, 53};
    emit source.keyDown(key(48));
    emit source.keyDown(key(53));
    EXPECT_TRUE(engine.calls.isEmpty());
    EXPECT_EQ(engine.dismissals, 0);
}

#include "FakeClock.h"
#include "Platform/SessionLock.h"

TEST(SessionLock, ReadsAtMostOnceASecond)
{
    FakeClock clock;
    int reads = 0;
    std::optional<bool> state = true;
    SessionLock lock(clock, [&] {
        ++reads;
        return state;
    });
    EXPECT_TRUE(lock.isLocked());
    state = false;
    clock.advanceSeconds(0.5);
    EXPECT_TRUE(lock.isLocked());
    EXPECT_EQ(reads, 1);
    clock.advanceSeconds(0.5);
    EXPECT_FALSE(lock.isLocked());
    state.reset();
    clock.advanceSeconds(1);
    EXPECT_FALSE(lock.isLocked()) << "unreadable counts as unlocked";
}

#include "Platform/InjectedKeyMarks.h"

TEST(InjectedKeyMarks, EachObserverClaimsAMarkOnce)
{
    using InjectedKeyMarks::Observer;
    InjectedKeyMarks::clear();
    InjectedKeyMarks::note(40, true);
    EXPECT_TRUE(InjectedKeyMarks::claimAs(Observer::typing, 40, true));
    EXPECT_FALSE(InjectedKeyMarks::claimAs(Observer::typing, 40, true));
    EXPECT_TRUE(InjectedKeyMarks::claim(40, true)) << "the hotkeys still see the key as injected";
    EXPECT_FALSE(InjectedKeyMarks::claim(40, true));
    EXPECT_FALSE(InjectedKeyMarks::claimAs(Observer::typing, 40, false));
}

// With a password check that answers later (the app's own is read on a worker), the keys typed
// while it is out wait for it and are then handled in the order they came: each with the verdict
// of the first check asked after it was typed. A password field, or an app that does not say,
// keeps its keys out of the buffer and the engine (no answer: the buffer no longer follows the
// field and starts again).
TEST(KeystrokeMonitorHeldKeys, KeysWaitForTheirCheckAndKeepTheirOrder)
{
    struct Case {
        const char* name;
        std::optional<bool> second; ///< the verdict for "b", Return and "c"
        QString buffer;
        QStringList typed;
    };
    const Case cases[] = {
        {"not a password field", false, QStringLiteral("xyab\ncd"), {"a", "b", "c", "d"}},
        {"a password field", true, QStringLiteral("xya\nd"), {"a", "d"}},
        {"no answer in time", std::nullopt, QStringLiteral("d"), {"a", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypingEventSource source;
        RecordingEngine engine;
        std::vector<std::function<void(std::optional<bool>)>> asked;
        KeystrokeMonitor::Dependencies env;
        env.checkFocusedFieldSecure = [&](std::function<void(std::optional<bool>)> done) { asked.push_back(std::move(done)); };
        KeystrokeMonitor monitor(&source, env);
        monitor.setEngine(&engine);
        monitor.setKeystrokeBuffer(QStringLiteral("xy"));
        for (const TypedKeyEvent& e : {letter("a"), letter("b"), key(36), letter("c")})
            emit source.keyDown(e);
        ASSERT_EQ(asked.size(), 1u) << "one check out at a time";
        EXPECT_EQ(monitor.heldKeyCount(), 4);
        EXPECT_EQ(monitor.keystrokeBuffer(), QStringLiteral("xy"));
        EXPECT_TRUE(engine.typed.isEmpty());
        std::exchange(asked[0], {})(false); // "a"
        EXPECT_EQ(engine.typed, QStringList{"a"});
        ASSERT_EQ(asked.size(), 2u) << "the keys typed meanwhile get a check of their own";
        EXPECT_EQ(monitor.heldKeyCount(), 3);
        emit source.keyDown(letter("d")); // typed after that check was asked
        std::exchange(asked[1], {})(c.second);
        ASSERT_EQ(asked.size(), 3u);
        std::exchange(asked[2], {})(false); // "d"
        EXPECT_EQ(monitor.heldKeyCount(), 0);
        EXPECT_EQ(monitor.keystrokeBuffer(), c.buffer);
        EXPECT_EQ(engine.typed, c.typed);
    }
}
