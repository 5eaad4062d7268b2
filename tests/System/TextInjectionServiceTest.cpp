// Typing, pasting and deleting into a separate app under Xvfb (XTest), with the real clipboard.

#include "AnotherAppProcess.h"
#include "System/TextInjectionService.h"
#include "Platform/ClipboardSnapshot.h"
#include "Platform/SyntheticKeyboard.h"
#include "Platform/TextUnits.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTimer>
#include <csignal>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "Heartbeat.h"
#include "HeldXServer.h"
#include "SlowClipboardOwner.h"

namespace {
using Result = std::expected<void, TextInjectionService::Error>;

class TextInjectionServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
        ASSERT_TRUE(app.start()) << app.error().toStdString();
    }

    /// Runs `start` and waits for the completion it is handed.
    Result run(const std::function<void(TextInjectionService::Completion)>& start, int timeoutMs = 10000)
    {
        std::optional<Result> result;
        start([&](Result r) { result = r; });
        EXPECT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, std::chrono::milliseconds(timeoutMs)));
        return result.value_or(std::unexpected(TextInjectionService::Error::connectionFailed));
    }

    bool fieldBecomes(const QString& which, const QString& expected, int timeoutMs = 5000)
    {
        return TestSupport::waitFor([&] { return app.fieldText(which) == expected; }, std::chrono::milliseconds(timeoutMs));
    }

    AnotherAppProcess app;
    TextInjectionService service;
};
}

TEST_F(TextInjectionServiceTest, TypedTextArrivesExactly)
{
    struct Case {
        const char* field;
        QString text;
    };
    const Case cases[] = {
        {"line", QStringLiteral("Grüße 👋 done")},
        {"plain", QStringLiteral("Привет, 世界 — naïve cafe\u0301 👋🏽 ok")},
        {"line", QStringLiteral("ASCII only: a=b & c<d \"q\" 100%")},
    };
    int mostBatches = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QString field = QString::fromLatin1(c.field);
        app.command(QStringLiteral("set %1 \"\"").arg(field));
        app.command(QStringLiteral("focus %1").arg(field));
        const Result r = run([&](auto done) { service.typeText(c.text, done); });
        ASSERT_TRUE(r.has_value()) << TextInjectionService::description(r.error()).toStdString();
        EXPECT_TRUE(fieldBecomes(field, c.text)) << "got: " << app.fieldText(field).toStdString();
        // The second and third texts have more distinct characters than the keyboard has spare
        // keycodes: before each batch the app answers that it read the keys before, instead of
        // the batch waiting out the read check (3 s each).
        EXPECT_EQ(service.lastTypingUnansweredReadChecks(), 0) << "over " << service.lastTypingBatches() << " batches";
        mostBatches = std::max(mostBatches, service.lastTypingBatches());
    }
    EXPECT_GT(mostBatches, 1) << "no text needed more than one batch: the read checks between batches went untested";
}

TEST_F(TextInjectionServiceTest, HundredGraphemesAreTypedInFewMappingBatches)
{
    QString text;
    const QString alphabet = QStringLiteral("abcdefg üß👋");
    const QStringList graphemes = TextUnits::graphemes(alphabet);
    while (TextUnits::graphemeCount(text) < 100)
        text += graphemes.at(TextUnits::graphemeCount(text) % graphemes.size());
    ASSERT_EQ(TextUnits::graphemeCount(text), 100);
    app.command(QStringLiteral("set plain \"\""));
    app.command(QStringLiteral("focus plain"));
    QElapsedTimer timer;
    timer.start();
    const Result r = run([&](auto done) { service.typeText(text, done); });
    const qint64 elapsed = timer.elapsed();
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(fieldBecomes(QStringLiteral("plain"), text)) << "got: " << app.fieldText(QStringLiteral("plain")).toStdString() << " line: " << app.fieldText(QStringLiteral("line")).toStdString();
    // Few distinct characters: one mapping change serves them all (the settle time is paid per
    // batch, not per character).
    EXPECT_LE(service.lastTypingBatches(), 2);
    std::printf("typed 100 graphemes in %lld ms over %d batch(es)\n", static_cast<long long>(elapsed), service.lastTypingBatches());
}

TEST_F(TextInjectionServiceTest, AnAppRunningBehindReadsEveryKeyWithItsCharacter)
{
    // The app reads the keys seconds after they were sent (a browser on a loaded machine) while
    // the next text, with other characters, is typed at once: its characters take the spare
    // keycodes only once the app says it has read the first text's keys.
    app.command(QStringLiteral("set line \"\""));
    app.command(QStringLiteral("focus line"));
    app.command(QStringLiteral("stall 2500"));
    for (const QString& text : {QStringLiteral("Thank you for your help"), QStringLiteral(" see next week? OK!")}) {
        const Result r = run([&](auto done) { service.typeText(text, done); });
        ASSERT_TRUE(r.has_value()) << TextInjectionService::description(r.error()).toStdString();
    }
    const QString expected = QStringLiteral("Thank you for your help see next week? OK!");
    EXPECT_TRUE(fieldBecomes(QStringLiteral("line"), expected, 30000)) << "got: " << app.fieldText(QStringLiteral("line")).toStdString();
}

TEST_F(TextInjectionServiceTest, DeleteBackwardRemovesGraphemes)
{
    struct Case {
        QString before;
        int count;
        QString after;
    };
    const Case cases[] = {
        {QStringLiteral("ab👋🏽e\u0301"), 2, QStringLiteral("ab")},
        {QStringLiteral("xyz🇩🇪"), 1, QStringLiteral("xyz")},
        {QStringLiteral("abc"), 0, QStringLiteral("abc")},
        {QStringLiteral("ab"), 5, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        app.command(QStringLiteral("set line ") + AnotherAppProcess::quoted(c.before));
        app.command(QStringLiteral("focus line"));
        app.command(QStringLiteral("cursor line %1").arg(c.before.size()));
        const Result r = run([&](auto done) { service.deleteBackward(c.count, done); });
        ASSERT_TRUE(r.has_value());
        EXPECT_TRUE(fieldBecomes(QStringLiteral("line"), c.after)) << "got: " << app.fieldText(QStringLiteral("line")).toStdString();
    }
}

TEST_F(TextInjectionServiceTest, DeletionQueuedBeforeTypingReachesTheAppFirst)
{
    app.command(QStringLiteral("set line \"hello :smi\""));
    app.command(QStringLiteral("focus line"));
    app.command(QStringLiteral("cursor line 10"));
    service.deleteBackward(4);
    const Result r = run([&](auto done) { service.typeText(QStringLiteral("😄"), done); });
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(fieldBecomes(QStringLiteral("line"), QStringLiteral("hello 😄")));
}

TEST_F(TextInjectionServiceTest, PasteArrivesAndEveryEarlierClipboardFormatComesBack)
{
    QString text;
    for (int i = 0; text.size() < 300; ++i)
        text += QStringLiteral("Zeile %1: Grüße 👋. ").arg(i);
    text.truncate(300);
    app.command(QStringLiteral("clipboard-set-image 16 8 \"earlier text\""));
    ASSERT_TRUE(TestSupport::waitFor([] { return QGuiApplication::clipboard()->text() == QLatin1String("earlier text"); }));
    app.command(QStringLiteral("set plain \"\""));
    app.command(QStringLiteral("focus plain"));

    const Result r = run([&](auto done) { service.pasteText(text, true, done); });
    ASSERT_TRUE(r.has_value()) << TextInjectionService::description(r.error()).toStdString();
    EXPECT_TRUE(fieldBecomes(QStringLiteral("plain"), text));

    // 1.5 s after the paste the image and the text are back, as the other app reads them.
    EXPECT_TRUE(TestSupport::waitFor([&] {
        const QJsonObject info = app.command(QStringLiteral("clipboard-info"));
        return info.value(QStringLiteral("hasImage")).toBool() && info.value(QStringLiteral("text")).toString() == QLatin1String("earlier text");
    }, std::chrono::seconds(5)));
    const QJsonObject info = app.command(QStringLiteral("clipboard-info"));
    EXPECT_EQ(info.value(QStringLiteral("imageWidth")).toInt(), 16);
    EXPECT_EQ(info.value(QStringLiteral("imageHeight")).toInt(), 8);
}

TEST_F(TextInjectionServiceTest, SomethingCopiedAfterThePasteIsNotOverwritten)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    app.command(QStringLiteral("set line \"\""));
    app.command(QStringLiteral("focus line"));
    const Result r = run([&](auto done) { service.pasteText(QStringLiteral("pasted"), true, done); });
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(fieldBecomes(QStringLiteral("line"), QStringLiteral("pasted")));
    app.command(QStringLiteral("clipboard-set \"copied by the user\""));
    TestSupport::pump(std::chrono::milliseconds(TextInjectionService::restoreDelay + 500));
    EXPECT_EQ(app.command(QStringLiteral("clipboard-get")).value(QStringLiteral("text")).toString(), QStringLiteral("copied by the user"));
}

TEST_F(TextInjectionServiceTest, OverlappingPastesPutBackTheUsersClipboard)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("users own"));
    app.command(QStringLiteral("set line \"\""));
    app.command(QStringLiteral("focus line"));
    // The second paste starts at once: it waits until the app has fetched the first one's text.
    std::optional<Result> first;
    service.pasteText(QStringLiteral("one "), true, [&](Result r) { first = r; });
    ASSERT_TRUE(run([&](auto done) { service.pasteText(QStringLiteral("two"), true, done); }).has_value());
    ASSERT_TRUE(first && first->has_value());
    EXPECT_TRUE(fieldBecomes(QStringLiteral("line"), QStringLiteral("one two"))) << "got: " << app.fieldText(QStringLiteral("line")).toStdString();
    EXPECT_TRUE(TestSupport::waitFor([] { return QGuiApplication::clipboard()->text() == QLatin1String("users own"); },
                                     std::chrono::seconds(4)));
}

// The clipboard a paste puts back is read from its owner off the main thread: an owner that takes
// its time to answer holds the paste, not the app (the main thread keeps its timers going), and
// what it held comes back afterwards.
TEST_F(TextInjectionServiceTest, ASlowClipboardOwnerDoesNotHoldTheMainThread)
{
    app.command(QStringLiteral("set line \"\""));
    app.command(QStringLiteral("focus line"));
    SlowClipboardOwner owner("held by a busy app", std::chrono::milliseconds(400));
    ASSERT_TRUE(owner.owning());
    TestSupport::LongestGap gaps;
    gaps.start();
    const Result r = run([&](auto done) { service.pasteText(QStringLiteral("pasted past a busy app"), true, done); });
    const qint64 longestGap = gaps.stop();
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(fieldBecomes(QStringLiteral("line"), QStringLiteral("pasted past a busy app")));
    EXPECT_LT(longestGap, 300) << "the main thread waited for the clipboard's owner";
    EXPECT_TRUE(TestSupport::waitFor([&] {
        return app.command(QStringLiteral("clipboard-get")).value(QStringLiteral("text")).toString() == QLatin1String("held by a busy app");
    }, std::chrono::seconds(5)));
}

// What a delivery asks of the display (which app is in front: a terminal takes other keys, and
// xterm pastes from PRIMARY) is asked off the main thread, as the keys go out. Asked for while
// another client holds the X server, an accepted suggestion and a pasted dictation leave the main
// thread running (each question asked there would wait for the hold's end), and land whole once
// the server is let go.
TEST_F(TextInjectionServiceTest, DeliveriesAskedForWhileTheXServerIsHeldCostTheMainThreadNoWait)
{
    QString dictated;
    for (int i = 0; dictated.size() < 120; ++i)
        dictated += QStringLiteral("Satz %1 mit Grüßen 👋. ").arg(i);
    struct Case {
        const char* what;
        QString before;
        int cursor;
        std::function<void(TextInjectionService&, std::function<void(bool)>)> start;
        QString after;
    };
    const Case cases[] = {
        {"an emoji accepted with Tab: its query goes, then the emoji", QStringLiteral("hello :smi"), 10,
         [](TextInjectionService& s, std::function<void(bool)> done) {
             s.deleteBackward(4);
             s.typeText(QStringLiteral("😄"), [done](Result r) { done(r.has_value()); });
         },
         QStringLiteral("hello 😄")},
        {"a long dictation, pasted", QString(), 0,
         [dictated](TextInjectionService& s, std::function<void(bool)> done) {
             s.deliverText(dictated, true, [done](std::expected<TextInjectionService::Route, TextInjectionService::Error> r) {
                 done(r.has_value() && *r == TextInjectionService::Route::pasted);
             });
         },
         dictated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.command(QStringLiteral("set line ") + AnotherAppProcess::quoted(c.before));
        app.command(QStringLiteral("focus line"));
        app.command(QStringLiteral("cursor line %1").arg(c.cursor));
        std::optional<bool> delivered;
        qint64 askedFor = 0, heldFor = 0;
        std::optional<TestSupport::Heartbeat> heartbeat;
        {
            HeldXServer server(std::chrono::milliseconds(500));
            ASSERT_TRUE(TestSupport::waitFor([&] { return server.isHeld() || server.hasFailed(); }, std::chrono::seconds(10)));
            ASSERT_FALSE(server.hasFailed());
            heartbeat.emplace(20);
            QElapsedTimer timer;
            timer.start();
            c.start(service, [&](bool ok) { delivered = ok; });
            askedFor = timer.elapsed();
            TestSupport::waitFor([&] { return server.isReleased(); }, std::chrono::seconds(30));
            heldFor = timer.elapsed();
            heartbeat->timer.stop();
        }
        EXPECT_LT(askedFor, 200) << "the call waited " << askedFor << " ms for the held server";
        EXPECT_GT(heartbeat->beats, int(heldFor / 20 / 4)) << heartbeat->beats << " beats in the " << heldFor << " ms the server was held";
        ASSERT_TRUE(TestSupport::waitFor([&] { return delivered.has_value(); }, std::chrono::seconds(20)));
        EXPECT_TRUE(*delivered);
        EXPECT_TRUE(fieldBecomes(QStringLiteral("line"), c.after)) << "got: " << app.fieldText(QStringLiteral("line")).size() << " characters";
    }
}

TEST(TextInjectionServiceFailures, KeyEventsThatCannotBeSentAreReported)
{
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":987"); // no X server there
    TextInjectionService service;
    QSignalSpy failed(&service, &TextInjectionService::injectionFailed);
    std::optional<Result> typed, deleted;
    service.typeText(QStringLiteral("x"), [&](Result r) { typed = r; });
    service.deleteBackward(1, [&](Result r) { deleted = r; });
    EXPECT_TRUE(TestSupport::waitFor([&] { return typed && deleted; }));
    qputenv("DISPLAY", display);
    ASSERT_TRUE(typed && deleted);
    ASSERT_FALSE(typed->has_value());
    EXPECT_EQ(typed->error(), TextInjectionService::Error::noDisplay);
    EXPECT_FALSE(deleted->has_value());
    EXPECT_EQ(failed.count(), 2);
}

// Where no key can reach the app (here: the keys' display has no X server; on Wayland a desktop
// with no input route, or one that refused it), a dictation is not lost: it is left on the
// clipboard for the user's own paste, said so, and the clipboard is not put back over it, by the
// typed way and the pasted way alike.
TEST(TextInjectionServiceFailures, TextThatNoKeyCouldDeliverStaysOnTheClipboard)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X11 clipboard (runs in System.Text)";
    const QByteArray display = qgetenv("DISPLAY");
    struct Case {
        const char* name;
        std::function<void(TextInjectionService&, const QString&, std::function<void(std::optional<TextInjectionService::Error>)>)> run;
    } cases[] = {
        {"typed", [](TextInjectionService& s, const QString& text, auto report) {
             s.deliverText(text, false, [report](auto r) { report(r ? std::nullopt : std::optional(r.error())); });
         }},
        {"pasted", [](TextInjectionService& s, const QString& text, auto report) {
             s.deliverText(text, true, [report](auto r) { report(r ? std::nullopt : std::optional(r.error())); });
         }},
        {"pasted, the clipboard to be put back", [](TextInjectionService& s, const QString& text, auto report) {
             s.pasteText(text, true, [report](Result r) { report(r ? std::nullopt : std::optional(r.error())); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QGuiApplication::clipboard()->setText(QStringLiteral("what the user had copied"));
        ASSERT_TRUE(TestSupport::waitFor([] { return QGuiApplication::clipboard()->text() == QLatin1String("what the user had copied"); }));
        qputenv("DISPLAY", ":987"); // the keys find no X server there
        TextInjectionService service;
        std::optional<std::optional<TextInjectionService::Error>> outcome;
        const QString text = QStringLiteral("dictated %1, not lost").arg(QString::fromLatin1(c.name));
        c.run(service, text, [&](std::optional<TextInjectionService::Error> e) { outcome = e; });
        EXPECT_TRUE(TestSupport::waitFor([&] { return outcome.has_value(); }, std::chrono::seconds(10)));
        qputenv("DISPLAY", display);
        ASSERT_TRUE(outcome.has_value());
        ASSERT_TRUE(outcome->has_value()) << "reported as delivered";
        EXPECT_EQ(**outcome, TextInjectionService::Error::keysNotSentOnClipboard) << TextInjectionService::description(**outcome).toStdString();
        EXPECT_TRUE(TextInjectionService::description(**outcome).contains("Press Ctrl+V"));
        // Past the put-back time the dictation is still there to paste.
        TestSupport::pump(std::chrono::milliseconds(TextInjectionService::restoreDelay + 500));
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), text.toStdString());
    }
}

TEST(TextInjectionServiceFailures, EmptyTypingAndZeroDeletionDoNothing)
{
    TextInjectionService service;
    int calls = 0;
    service.typeText(QString(), [&](Result r) { EXPECT_TRUE(r.has_value()); ++calls; });
    service.deleteBackward(-2, [&](Result r) { EXPECT_TRUE(r.has_value()); ++calls; });
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(service.isBusy());
}

// A process that ends without giving back the keycodes it lent to characters (killed, crashed)
// would leave them mapped; after a few such ends no spare keycode is left and nothing can be
// typed any more. The next keyboard to open gives them back.
TEST_F(TextInjectionServiceTest, KeycodesLeftLentByAProcessThatEndedAreGivenBack)
{
    const auto spare = [] {
        auto keyboard = SyntheticKeyboard::open();
        return keyboard ? (*keyboard)->spareKeycodeCount() : -1;
    };
    const int before = spare();
    ASSERT_GT(before, 4);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Types three characters that need lent keycodes, then ends at once, giving nothing back.
        auto keyboard = SyntheticKeyboard::open();
        if (keyboard)
            (void)(*keyboard)->typeText(QStringLiteral("\u00e7\u00f0\u00fe"), std::chrono::milliseconds(0));
        _exit(keyboard ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(spare(), before) << "the keycodes the ended process lent are still mapped";
}

namespace {
/// A key of the user's, held down on the test display by XTest from a connection of the test's
/// own (so not one of the service's keys), and let go at the latest when the test ends.
class HeldKey {
public:
    explicit HeldKey(unsigned long keysym) : m_display(XOpenDisplay(nullptr))
    {
        if (m_display)
            m_keycode = XKeysymToKeycode(m_display, keysym);
        set(true);
    }
    ~HeldKey()
    {
        release();
        if (m_display)
            XCloseDisplay(m_display);
    }
    void release() { set(false); }

private:
    void set(bool down)
    {
        if (!m_display || !m_keycode || m_down == down)
            return;
        m_down = down;
        XTestFakeKeyEvent(m_display, m_keycode, down, CurrentTime);
        XSync(m_display, False);
    }
    Display* m_display;
    unsigned m_keycode = 0;
    bool m_down = false;
};
}

// The user presses the dictation key (Right Ctrl) again while the last dictation's text is on its
// way: no key goes out while it is down, typed or paste (every letter would arrive as
// Ctrl+letter), and the text goes in whole once the key is up. Held past the deadline, nothing
// more goes out and the text waits on the clipboard instead.
TEST_F(TextInjectionServiceTest, NoKeyGoesOutWhileAKeyOfTheUsersIsDown)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X11 clipboard (runs in System.Text)";
    struct Case {
        const char* name;
        bool paste;
        bool releasedInTime;
    };
    const Case cases[] = {
        {"typed, the key let go", false, true},
        {"pasted, the key let go", true, true},
        {"typed, the key held past the deadline", false, false},
        {"pasted, the key held past the deadline", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QStringLiteral("Open a new page %1").arg(QString::fromLatin1(c.name));
        app.command(QStringLiteral("set line \"\""));
        app.command(QStringLiteral("focus line"));
        QGuiApplication::clipboard()->setText(QStringLiteral("the user's clipboard"));
        service.setKeysUpTimeout(c.releasedInTime ? SyntheticKeyboard::userKeysTimeout : std::chrono::milliseconds(1500));
        HeldKey hotkey(0xffe4); // Control_R
        std::optional<std::expected<TextInjectionService::Route, TextInjectionService::Error>> outcome;
        service.deliverText(text, c.paste, [&](auto r) { outcome = r; });
        ASSERT_TRUE(TestSupport::waitFor([&] { return SyntheticKeyboard::isWaitingForUserKeys() || outcome.has_value(); }, std::chrono::seconds(10)));
        EXPECT_FALSE(outcome.has_value()) << "the delivery went on while the key was held";
        EXPECT_EQ(app.fieldText(QStringLiteral("line")).toStdString(), "") << "keys went out while the key was held";
        if (c.releasedInTime) {
            hotkey.release();
            ASSERT_TRUE(TestSupport::waitFor([&] { return outcome.has_value(); }, std::chrono::seconds(10)));
            ASSERT_TRUE(outcome->has_value()) << TextInjectionService::description(outcome->error()).toStdString();
            EXPECT_TRUE(fieldBecomes(QStringLiteral("line"), text)) << "got: " << app.fieldText(QStringLiteral("line")).toStdString();
            continue;
        }
        ASSERT_TRUE(TestSupport::waitFor([&] { return outcome.has_value(); }, std::chrono::seconds(10)));
        ASSERT_FALSE(outcome->has_value()) << "reported as delivered";
        EXPECT_EQ(outcome->error(), TextInjectionService::Error::keysHeldOnClipboard);
        hotkey.release();
        TestSupport::pump(std::chrono::milliseconds(TextInjectionService::restoreDelay + 500));
        EXPECT_EQ(app.fieldText(QStringLiteral("line")).toStdString(), "");
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), text.toStdString());
    }
    service.setKeysUpTimeout(SyntheticKeyboard::userKeysTimeout);
}
