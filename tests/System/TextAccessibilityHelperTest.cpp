// Reading another app's text through AT-SPI under Xvfb, the copy fallback, and insertion.

#include "AnotherAppProcess.h"
#include "Platform/AtSpiAccess.h"
#include "Platform/SharedRegistry.h"
#include "Platform/SettingsStore.h"
#include "Platform/X11FrontApp.h"
#include "System/SettingsTable.h"
#include "StdoutCapture.h"
#include "System/TextAccessibilityHelper.h"
#include "System/TextLateCopyWatch.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTimer>

#include "FakeClock.h"
#include "Heartbeat.h"
#include "HeldXServer.h"
#include "WaitingClipboardOwner.h"

namespace {
using Helper = TextAccessibilityHelper;

class TextAccessibilityHelperTest : public testing::Test {
protected:
    void SetUp() override
    {
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::AtSpi);
        AtSpiAccess::resetLearnedUnits();
        ASSERT_TRUE(app.start()) << app.error().toStdString();
        target = Helper::TargetApp{app.pid(), QStringLiteral("Another App"), QStringLiteral("org.quorvel.TestAnotherApp")};
    }

    void setField(const QString& which, const QString& text)
    {
        app.command(QStringLiteral("set %1 ").arg(which) + AnotherAppProcess::quoted(text));
        app.command(QStringLiteral("focus ") + which);
    }

    /// The path that delivered the last selection, read from the helper's diagnostic lines.
    enum class Path { none, accessibility, primarySelection, copy };

    std::optional<QString> selectedText(std::optional<Helper::TargetApp> t)
    {
        StdoutCapture output;
        const auto result = readSelectedText(t);
        const QString lines = output.text();
        lastPath = lines.contains(QStringLiteral("Got text via AT-SPI")) ? Path::accessibility
                   : lines.contains(QStringLiteral("Got text via PRIMARY selection")) ? Path::primarySelection
                   : lines.contains(QStringLiteral("Trying pasteboard fallback")) ? Path::copy
                                                                                  : Path::none;
        return result;
    }

    std::optional<QString> readSelectedText(std::optional<Helper::TargetApp> t)
    {
        bool done = false;
        std::optional<QString> result;
        Helper::getSelectedText(t, [&](std::optional<QString> r) {
            result = r;
            done = true;
        });
        EXPECT_TRUE(TestSupport::waitFor([&] { return done; }, std::chrono::seconds(10)));
        return result;
    }

    AnotherAppProcess app;
    Helper::TargetApp target;
    Path lastPath = Path::none;
};

struct TextCase {
    const char* field;
    QString text;
    int start;  // UTF-16
    int length; // UTF-16
};
const QString mixed = QStringLiteral("Grüße 👋🏽 мир 世界 e\u0301 end");

/// Starts `app` with `mixed` in its focused line, "👋🏽" of it selected when `selected`, and
/// leaves PRIMARY empty and "users clipboard" on the clipboard: only the copy key reads the
/// selection. The app's target, or none when it did not start.
std::optional<Helper::TargetApp> startForCopy(AnotherAppProcess& app, bool selected = true)
{
    if (!app.start()) {
        ADD_FAILURE() << app.error().toStdString();
        return std::nullopt;
    }
    app.command(QStringLiteral("set line ") + AnotherAppProcess::quoted(mixed));
    app.command(QStringLiteral("focus line"));
    if (selected)
        app.command(QStringLiteral("select line 6 4"));
    app.command(QStringLiteral("keys-clear"));
    QGuiApplication::clipboard()->setText(QString(), QClipboard::Selection); // PRIMARY empty
    QGuiApplication::clipboard()->setText(QStringLiteral("users clipboard"));
    return Helper::TargetApp{app.pid(), QStringLiteral("Another App"), QString()};
}
}

TEST_F(TextAccessibilityHelperTest, SelectedTextComesBackExactly)
{
    const QString multi = QStringLiteral("first line 👋\nzweite Zeile: Grüße\n第三行 🇩🇪 done");
    const TextCase cases[] = {
        {"line", mixed, 6, 4},                                      // "👋🏽" and a space
        {"line", mixed, 0, int(mixed.size())},                     // everything
        {"plain", multi, int(multi.indexOf(QStringLiteral("zweite"))), 19},
        {"plain", multi, int(multi.indexOf(QStringLiteral("第三行"))), 7},
    };
    for (const TextCase& c : cases) {
        const QString field = QString::fromLatin1(c.field);
        const QString expected = c.text.mid(c.start, c.length);
        SCOPED_TRACE(expected.toStdString());
        setField(field, c.text);
        app.command(QStringLiteral("select %1 %2 %3").arg(field).arg(c.start).arg(c.length));
        EXPECT_EQ(selectedText(target), expected);
        EXPECT_EQ(lastPath, Path::accessibility); // not the copy fallback
    }
    // The frontmost app stands in for a missing target.
    EXPECT_EQ(selectedText(std::nullopt), multi.mid(cases[3].start, cases[3].length));
    EXPECT_EQ(lastPath, Path::accessibility);
}

TEST_F(TextAccessibilityHelperTest, PrecedingAndFollowingTextCountUtf16Units)
{
    setField(QStringLiteral("line"), QStringLiteral("Hello world"));
    app.command(QStringLiteral("cursor line 5"));
    EXPECT_EQ(Helper::getPrecedingText(target, 80), QStringLiteral("Hello"));
    EXPECT_EQ(Helper::getPrecedingText(target, 3), QStringLiteral("llo"));
    EXPECT_EQ(Helper::getFollowingText(target, 80), QStringLiteral(" world"));
    EXPECT_EQ(Helper::getFollowingText(target, 3), QStringLiteral(" wo"));

    // Offsets behind emoji and non-Latin text: the caret sits after "мир".
    setField(QStringLiteral("line"), mixed);
    const int afterMir = int(mixed.indexOf(QStringLiteral("мир")) + 3);
    app.command(QStringLiteral("cursor line %1").arg(afterMir));
    EXPECT_EQ(Helper::getPrecedingText(target, 500), mixed.left(afterMir));
    EXPECT_EQ(Helper::getFollowingText(target, 500), mixed.mid(afterMir));
    // A limit that cuts the emoji's surrogate pair: the half left over becomes U+FFFD.
    const int cut = afterMir - int(mixed.indexOf(QStringLiteral("👋")) + 1);
    const auto cutText = Helper::getPrecedingText(target, cut);
    ASSERT_TRUE(cutText.has_value());
    EXPECT_EQ(cutText->front(), QChar(QChar::ReplacementCharacter));
    EXPECT_EQ(cutText->mid(1), mixed.mid(afterMir - cut + 1, cut - 1));

    // Caret at the start: nothing before; a selection running to the end: nothing after.
    app.command(QStringLiteral("cursor line 0"));
    EXPECT_EQ(Helper::getPrecedingText(target, 80), std::nullopt);
    app.command(QStringLiteral("select line 3 %1").arg(mixed.size() - 3));
    EXPECT_EQ(Helper::getFollowingText(target, 80), std::nullopt);
    EXPECT_EQ(Helper::getPrecedingText(target, 80), mixed.left(3));

    // Multi-line field.
    setField(QStringLiteral("plain"), QStringLiteral("line one\nline 👋 two"));
    app.command(QStringLiteral("cursor plain 14"));
    EXPECT_EQ(Helper::getPrecedingText(target, 80), QStringLiteral("line one\nline "));
}

TEST_F(TextAccessibilityHelperTest, FieldContextAndSurroundingText)
{
    setField(QStringLiteral("plain"), QStringLiteral("Earlier   message\nin the thread 👋 Press Enter to send"));
    app.command(QStringLiteral("focus line"));
    const auto context = Helper::getFieldContext(target);
    ASSERT_TRUE(context.has_value());
    EXPECT_TRUE(context->startsWith(QStringLiteral("'Line field' ("))) << context->toStdString();
    std::printf("field context: %s\n", qPrintable(*context));

    QStringList sunk;
    Helper::setWalkUpLogSink([&](const QString& line) { sunk << line; });
    const auto around = Helper::collectSurroundingText(target, 1500);
    Helper::setWalkUpLogSink({});
    ASSERT_TRUE(around.has_value());
    // The focused field itself is left out; white space collapses; chrome phrases go.
    EXPECT_EQ(*around, QStringLiteral("Earlier message in the thread 👋"));
    ASSERT_FALSE(sunk.isEmpty());
    EXPECT_TRUE(sunk.last().startsWith(QStringLiteral("AX walk-up: got 31 chars"))) << sunk.last().toStdString();

    const auto capped = Helper::collectSurroundingText(target, 7);
    EXPECT_EQ(capped, QStringLiteral("Earlier"));

    Helper::TargetApp editor = target;
    editor.bundleIdentifier = QStringLiteral("code");
    EXPECT_EQ(Helper::collectSurroundingText(editor, 1500), std::nullopt);
}

TEST(TextAccessibilityHelperPure, CleaningAndDelays)
{
    EXPECT_EQ(Helper::cleanCollectedText(QStringLiteral("Hi  Suggested text foo bar Press tab to insert. there\n\nDraft saved")),
              QStringLiteral("Hi there"));
    EXPECT_EQ(Helper::cleanCollectedText(QStringLiteral("Press Enter to send")), QString());
    EXPECT_EQ(Helper::formatSeconds(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(Helper::formatSeconds(0.25), QStringLiteral("0.25"));
    EXPECT_EQ(Helper::formatSeconds(1.0), QStringLiteral("1.0"));
    SettingsStore::shared().setDouble(QStringLiteral("TextHelperActivateDelay"), -1.0);
    EXPECT_EQ(Helper::effectiveDelay(Settings::textHelperActivateDelay, 0.1), 0.1);
    SettingsStore::shared().setDouble(QStringLiteral("TextHelperActivateDelay"), 0.4);
    EXPECT_EQ(Helper::effectiveDelay(Settings::textHelperActivateDelay, 0.1), 0.4);
    SettingsStore::shared().setDouble(QStringLiteral("TextHelperActivateDelay"), 1e300);
    EXPECT_EQ(Helper::effectiveDelay(Settings::textHelperActivateDelay, 0.1), 10.0);
}

TEST_F(TextAccessibilityHelperTest, InsertTextPastesAndPutsEveryFormatBack)
{
    auto* mime = new QMimeData;
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::blue);
    mime->setImageData(image);
    mime->setText(QStringLiteral("kept"));
    QGuiApplication::clipboard()->setMimeData(mime);
    setField(QStringLiteral("plain"), QString());

    std::optional<bool> sent;
    Helper::insertText(QStringLiteral("Inserted 👋 text"), target, [&](bool ok) { sent = ok; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return sent.has_value(); }));
    EXPECT_TRUE(*sent);
    EXPECT_TRUE(TestSupport::waitFor([&] { return app.fieldText(QStringLiteral("plain")) == QStringLiteral("Inserted 👋 text"); }))
        << "got: " << app.fieldText(QStringLiteral("plain")).toStdString() << " / " << app.fieldText(QStringLiteral("line")).toStdString();
    EXPECT_TRUE(TestSupport::waitFor([&] {
        const QJsonObject info = app.command(QStringLiteral("clipboard-info"));
        return info.value(QStringLiteral("hasImage")).toBool() && info.value(QStringLiteral("text")).toString() == QLatin1String("kept");
    }, std::chrono::seconds(3)));
}

// The field's own selection decides where accessibility reads the field. The primary selection
// is the last text the app selected (a word long ago, a character a deletion selected), not what
// its field has selected now; and a field with nothing selected gets no copy key.
TEST_F(TextAccessibilityHelperTest, TheFieldsOwnSelectionDecidesOverAnOldPrimaryAndNothingSelectedSendsNoCopyKey)
{
    const QString sentence = QStringLiteral("Please send the quarterly figures by Friday noon");
    struct Case {
        const char* what;
        int start, length; // UTF-16; no length: nothing selected
        QString primary;   // what the app left in PRIMARY
    };
    const Case cases[] = {
        {"nothing selected, an old word in PRIMARY", 0, 0, QStringLiteral("quarterly")},
        {"a selection, a deleted backtick in PRIMARY", 7, 29, QStringLiteral("`")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
        setField(QStringLiteral("line"), sentence);
        if (c.length)
            app.command(QStringLiteral("select line %1 %2").arg(c.start).arg(c.length));
        app.command(QStringLiteral("primary-set ") + AnotherAppProcess::quoted(c.primary));
        ASSERT_TRUE(TestSupport::waitFor([&] { return X11FrontApp::primarySelectionOwnerPid() == app.pid(); }));
        app.command(QStringLiteral("keys-clear"));
        const std::optional<QString> expected = c.length ? std::optional(sentence.mid(c.start, c.length)) : std::nullopt;
        EXPECT_EQ(selectedText(target), expected);
        EXPECT_EQ(lastPath, c.length ? Path::accessibility : Path::none);
        EXPECT_EQ(app.keys(), QStringList()) << "a key went into the app";
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
    }
}

// Which app is in front, and bringing the target there before its selection is read or the copy
// key goes to it, are asked of the X server off the main thread. Asked for while another client
// holds the server, with another app in front, the selected text and a file manager's selection
// (whose copy key activates the target itself) leave the main thread running (each question asked
// there waits for the hold's end); once the server is let go the target comes to the front, its
// selection is read, and the user's clipboard is what it was.
TEST_F(TextAccessibilityHelperTest, SelectionsAskedForWhileTheXServerIsHeldCostTheMainThreadNoWait)
{
    using Done = std::function<void(std::optional<QString>)>;
    struct Case {
        const char* what;
        std::function<void(const Helper::TargetApp&, Done)> start;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"the selected text", [](const Helper::TargetApp& t, Done done) { Helper::getSelectedText(t, done); }, mixed.mid(6, 4)},
        // The helper's field copies text alone: no file among it.
        {"a file manager's selection",
         [](const Helper::TargetApp& t, Done done) {
             Helper::getFileManagerSelection(t, [done](std::optional<QList<QUrl>> files) {
                 done(files ? std::optional<QString>(QString::number(files->size())) : std::nullopt);
             });
         },
         std::nullopt},
    };
    const auto frontPid = [] {
        const auto front = X11FrontApp::frontmost();
        return front ? front->pid : 0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setField(QStringLiteral("line"), mixed);
        app.command(QStringLiteral("select line 6 4"));
        QGuiApplication::clipboard()->setText(QStringLiteral("users clipboard"));
        AnotherAppProcess other;
        ASSERT_TRUE(other.start()) << other.error().toStdString();
        ASSERT_TRUE(TestSupport::waitFor([&] { return frontPid() == other.pid(); }, std::chrono::seconds(10)));

        bool done = false;
        std::optional<QString> result;
        qint64 askedFor = 0, heldFor = 0;
        std::optional<TestSupport::Heartbeat> heartbeat;
        {
            HeldXServer server(std::chrono::milliseconds(1000));
            ASSERT_TRUE(TestSupport::waitFor([&] { return server.isHeld() || server.hasFailed(); }, std::chrono::seconds(10)));
            ASSERT_FALSE(server.hasFailed());
            heartbeat.emplace(20);
            QElapsedTimer timer;
            timer.start();
            c.start(target, [&](std::optional<QString> r) {
                result = r;
                done = true;
            });
            askedFor = timer.elapsed();
            TestSupport::waitFor([&] { return server.isReleased(); }, std::chrono::seconds(30));
            heldFor = timer.elapsed();
            heartbeat->timer.stop();
        }
        EXPECT_LT(askedFor, 200) << "the call waited " << askedFor << " ms for the held server";
        EXPECT_GT(heartbeat->beats, int(heldFor / 20 / 4)) << heartbeat->beats << " beats in the " << heldFor << " ms the server was held";
        ASSERT_TRUE(TestSupport::waitFor([&] { return done; }, std::chrono::seconds(15)));
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(frontPid(), app.pid()) << "the target was not brought to the front";
        EXPECT_TRUE(TestSupport::waitFor([] { return QGuiApplication::clipboard()->text() == QLatin1String("users clipboard"); },
                                         std::chrono::seconds(3)));
    }
}

// The user's clipboard is read from the app that owns it off the main thread before the copy key
// goes or an insertion is pasted, every format of it. An owner slow to answer holds the copy or the
// insertion, not the app, and what it held comes back afterwards. One that has stopped is not
// waited for past a deadline. Nor is its clipboard taken from it for a copy (what it holds would
// be out of reach for good): no copy key goes, and once that app goes on, the clipboard is still
// its own. An insertion goes in all the same, with nothing to put back.
TEST_F(TextAccessibilityHelperTest, TheClipboardsOwnerIsNotWaitedForOnTheMainThreadNorItsClipboardLost)
{
    const QString held = QStringLiteral("held by another app 👋");
    const QString inserted = QStringLiteral("Inserted past a busy app 👋");
    struct Case {
        const char* what;
        bool insert;
        bool stopped;
        const char* logged;
    };
    const Case cases[] = {
        {"a selection, past a slow owner", false, false, "Pasteboard didn't change - no selection copied"},
        {"a selection, past a stopped owner", false, true, "no copy key is sent"},
        {"an insertion, past a slow owner", true, false, "Paste command sent"},
        {"an insertion, past a stopped owner", true, true, "Paste command sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No field AT-SPI can read: the copy key is the last way left.
        setField(QStringLiteral("line"), c.insert ? QString() : QStringLiteral("nothing selected"));
        if (!c.insert)
            app.command(QStringLiteral("focus-none"));
        WaitingClipboardOwner owner(c.stopped, held);
        ASSERT_EQ(owner.problem().toStdString(), "");

        TestSupport::LongestGap gaps;
        gaps.start();
        StdoutCapture output;
        if (c.insert) {
            std::optional<bool> sent;
            Helper::insertText(inserted, target, [&](bool ok) { sent = ok; });
            ASSERT_TRUE(TestSupport::waitFor([&] { return sent.has_value(); }, std::chrono::seconds(10)));
            EXPECT_TRUE(*sent);
            EXPECT_TRUE(TestSupport::waitFor([&] { return app.fieldText(QStringLiteral("line")) == inserted; }))
                << "got " << app.fieldText(QStringLiteral("line")).size() << " characters";
        } else {
            EXPECT_EQ(readSelectedText(target), std::nullopt);
        }
        const QString lines = output.text();
        const qint64 longestGap = gaps.stop();
        EXPECT_LT(longestGap, 800) << "the main thread waited for the clipboard's owner";
        EXPECT_TRUE(lines.contains(QLatin1String(c.logged))) << lines.toStdString();
        EXPECT_FALSE(lines.contains(held)) << "the clipboard's text must not be logged";
        ASSERT_TRUE(owner.resume());
        if (c.insert && c.stopped)
            continue; // it did not give what it held: there was nothing to put back
        EXPECT_TRUE(TestSupport::waitFor([&] { return QGuiApplication::clipboard()->text() == held; }, std::chrono::seconds(10)))
            << "got " << QGuiApplication::clipboard()->text().size() << " characters";
    }
}

// Run without a session bus (its own ctest entry): no accessibility bus at all.
TEST(TextWithoutAtSpi, PrimarySelectionStandsInAndTheLogSaysSo)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    ASSERT_FALSE(AtSpiAccess::busProblem().isEmpty());
    AnotherAppProcess app;
    ASSERT_TRUE(app.start()) << app.error().toStdString();
    const Helper::TargetApp target{app.pid(), QStringLiteral("Another App"), QString()};
    app.command(QStringLiteral("primary-set ") + AnotherAppProcess::quoted(mixed));

    testing::internal::CaptureStdout();
    bool done = false;
    std::optional<QString> result;
    Helper::getSelectedText(target, [&](std::optional<QString> r) {
        result = r;
        done = true;
    });
    TestSupport::waitFor([&] { return done; }, std::chrono::seconds(10));
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    EXPECT_EQ(result, mixed);
    EXPECT_NE(out.find("Got text via PRIMARY selection"), std::string::npos) << out;
    EXPECT_EQ(out.find(mixed.toStdString()), std::string::npos) << "the text must not be logged";
}

// PRIMARY is read from the app that owns it off the main thread. Held by an app that has stopped,
// it is given up on after a deadline, the main thread running all the while, and the copy key
// reads the target's selection in its place.
TEST(TextWithoutAtSpi, APrimarySelectionHeldByAStoppedAppIsNotWaitedForOnTheMainThread)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    AnotherAppProcess app;
    ASSERT_TRUE(app.start()) << app.error().toStdString();
    const Helper::TargetApp target{app.pid(), QStringLiteral("Another App"), QString()};
    app.command(QStringLiteral("set line ") + AnotherAppProcess::quoted(mixed));
    app.command(QStringLiteral("focus line"));
    app.command(QStringLiteral("select line 6 4"));
    QGuiApplication::clipboard()->setText(QStringLiteral("users clipboard"));
    AnotherAppProcess owner;
    ASSERT_TRUE(owner.start()) << owner.error().toStdString();
    owner.command(QStringLiteral("primary-set ") + AnotherAppProcess::quoted(QStringLiteral("selected in a stopped app")));
    ASSERT_TRUE(TestSupport::waitFor([&] { return X11FrontApp::primarySelectionOwnerPid() == owner.pid(); }));
    TestSupport::StoppedProcess stopped(owner.pid());
    ASSERT_TRUE(stopped.waitUntilStopped());

    TestSupport::LongestGap gaps;
    gaps.start();
    StdoutCapture output;
    bool done = false;
    std::optional<QString> result;
    Helper::getSelectedText(target, [&](std::optional<QString> r) {
        result = r;
        done = true;
    });
    ASSERT_TRUE(TestSupport::waitFor([&] { return done; }, std::chrono::seconds(15)));
    const QString lines = output.text();
    const qint64 longestGap = gaps.stop();
    EXPECT_LT(longestGap, 800) << "the main thread waited for the owner of PRIMARY";
    EXPECT_TRUE(lines.contains(QLatin1String("The owner of PRIMARY did not give it in time"))) << lines.toStdString();
    EXPECT_EQ(result, mixed.mid(6, 4));
    EXPECT_TRUE(TestSupport::waitFor([] { return QGuiApplication::clipboard()->text() == QLatin1String("users clipboard"); },
                                     std::chrono::seconds(3)));
}

TEST(TextWithoutAtSpi, CopyFallbackReadsTheSelectionAndPutsTheClipboardBack)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    AnotherAppProcess app;
    const auto target = startForCopy(app);
    ASSERT_TRUE(target);

    bool done = false;
    std::optional<QString> result;
    Helper::getSelectedText(target, [&](std::optional<QString> r) {
        result = r;
        done = true;
    });
    ASSERT_TRUE(TestSupport::waitFor([&] { return done; }, std::chrono::seconds(10)));
    EXPECT_EQ(result, mixed.mid(6, 4));
    EXPECT_TRUE(TestSupport::waitFor([] { return QGuiApplication::clipboard()->text() == QLatin1String("users clipboard"); },
                                     std::chrono::seconds(2)));
}

// The target app takes the copy key a moment after the copy first looked (it is stopped across the
// look, as a busy desktop or a slow app holds it): what it copies is the selection read as soon as
// it has copied, on the X server's word that the clipboard has a new owner, with the clock
// standing still meanwhile (nothing looks again on a timer). An app that has not copied by the
// deadline is given up on exactly then. Either way the user's clipboard is given back.
TEST(TextWithoutAtSpi, ACopyIsReadAsItComesOrGivenUpAtTheDeadline)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    // Before anything holds the shared clock.
    auto& clock = static_cast<FakeClock&>(SharedRegistry::install<Clock>(std::make_unique<FakeClock>()));
    const auto copyWait = std::chrono::milliseconds(qint64(Helper::defaultCopyWaitDelay * 1000));
    for (const bool copies : {true, false}) {
        SCOPED_TRACE(copies ? "the app copies once it goes on" : "the app copies only after the deadline");
        AnotherAppProcess app;
        const auto target = startForCopy(app);
        ASSERT_TRUE(target);

        StdoutCapture output;
        const auto logged = [&](const char* line) { return output.soFar().contains(QLatin1String(line)); };
        bool done = false;
        std::optional<QString> result;
        TestSupport::StoppedProcess stopped(app.pid());
        ASSERT_TRUE(stopped.waitUntilStopped());
        Helper::getSelectedText(target, [&](std::optional<QString> r) {
            result = r;
            done = true;
        });
        // The activation's waits take their time; from the copy key on the clock moves only here.
        ASSERT_TRUE(clock.followRealTimeUntil([&] { return done || logged("Using delays"); }, std::chrono::seconds(20)));
        ASSERT_FALSE(done);
        const auto sent = clock.monotonic();
        // The first look, made while the app could not have copied yet.
        clock.advance(copyWait);
        EXPECT_TRUE(logged("No copy yet")) << output.soFar().toStdString();
        EXPECT_FALSE(done);
        if (copies) {
            ASSERT_TRUE(stopped.resume());
            EXPECT_TRUE(TestSupport::waitFor([&] { return done; }, std::chrono::seconds(20))) << "the copy was not seen while the clock stood still";
            EXPECT_EQ(clock.monotonic(), sent + copyWait);
            EXPECT_EQ(result, mixed.mid(6, 4));
            clock.advance(std::chrono::milliseconds(Helper::copyRestoreDelay));
        } else {
            clock.advance(std::chrono::duration_cast<std::chrono::milliseconds>(sent + Helper::copyAwaitLimit - clock.monotonic())
                          - std::chrono::milliseconds(1));
            QCoreApplication::processEvents();
            EXPECT_FALSE(done) << "given up before the deadline";
            clock.advance(std::chrono::milliseconds(1));
            EXPECT_TRUE(done) << "still waiting at the deadline";
            EXPECT_EQ(result, std::nullopt);
            // Its late copy is another test's matter.
            TextLateCopyWatch::cancel();
        }
        QString now;
        EXPECT_TRUE(TestSupport::waitFor([&] { return (now = QGuiApplication::clipboard()->text()) == QLatin1String("users clipboard"); },
                                         std::chrono::seconds(10)))
            << "the clipboard holds \"" << now.toStdString() << "\"";
        const QString lines = output.text();
        EXPECT_FALSE(lines.contains(mixed.mid(6, 4))) << "the selection was logged";
        if (::testing::Test::HasFailure())
            std::printf("%s\n", qPrintable(lines.right(3000)));
    }
}

// The target app takes the copy key only after the copy has given up (it is stopped across the
// give-up, as a busy desktop or an app stopped for a moment hold it): its late copy must not cost
// the user their clipboard. A copy the user makes themselves in another app meanwhile is theirs,
// and it is what a late copy gives way to. The watch is bounded: long after the give-up, a copy in
// the target app is the user's own.
TEST(TextWithoutAtSpi, ALateCopyDoesNotCostTheUsersClipboard)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    struct Case {
        const char* name;
        bool selected;        ///< something is selected: the key copies it, late
        bool userCopiesFirst; ///< the user copies in another app after the give-up
        bool afterTheWatch;   ///< the app goes on only once the watch is over
        QString expected;
    };
    const Case cases[] = {
        {"the late copy", true, false, false, QStringLiteral("users clipboard")},
        {"the user copies elsewhere before the late copy comes", true, true, false, QStringLiteral("users new copy")},
        {"nothing to copy, the user copies elsewhere", false, true, false, QStringLiteral("users new copy")},
        {"a copy in the app long after", true, false, true, mixed.mid(6, 4)},
    };
    AnotherAppProcess elsewhere;
    ASSERT_TRUE(elsewhere.start()) << elsewhere.error().toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnotherAppProcess app;
        const auto target = startForCopy(app, c.selected);
        ASSERT_TRUE(target);

        StdoutCapture output;
        const auto logged = [&](const char* line) { return output.soFar().contains(QLatin1String(line)); };
        {
            TestSupport::StoppedProcess stopped(app.pid());
            ASSERT_TRUE(stopped.waitUntilStopped());
            bool done = false;
            std::optional<QString> result;
            Helper::getSelectedText(target, [&](std::optional<QString> r) {
                result = r;
                done = true;
            });
            ASSERT_TRUE(TestSupport::waitFor([&] { return done; }, std::chrono::seconds(20)));
            EXPECT_EQ(result, std::nullopt) << "the stopped app copied";
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("users clipboard"));
            if (c.userCopiesFirst) {
                elsewhere.command(QStringLiteral("clipboard-set ") + AnotherAppProcess::quoted(QStringLiteral("users new copy")));
                EXPECT_TRUE(TestSupport::waitFor([&] { return logged("it is kept"); }, std::chrono::seconds(20)));
            }
            if (c.afterTheWatch)
                EXPECT_TRUE(TestSupport::waitFor([] { return !TextLateCopyWatch::isWatching(); }, TextLateCopyWatch::limit * 3));
            ASSERT_TRUE(stopped.resume());
        }
        // The app takes the copy key now, and copies what is selected.
        ASSERT_TRUE(TestSupport::waitFor([&] { return app.keys().contains(QLatin1String("Ctrl+C")); }, std::chrono::seconds(20)));
        if (c.selected && !c.afterTheWatch)
            EXPECT_TRUE(TestSupport::waitFor([&] { return logged("The copy came "); }, std::chrono::seconds(20)));
        QString now;
        const bool held = TestSupport::waitFor([&] { return (now = QGuiApplication::clipboard()->text()) == c.expected; },
                                               std::chrono::seconds(10));
        const QString lines = output.text();
        EXPECT_TRUE(held) << "the clipboard holds \"" << now.toStdString() << "\"";
        EXPECT_FALSE(lines.contains(mixed.mid(6, 4)) || lines.contains(QLatin1String("users new copy"))) << "the clipboard's text was logged";
        if (::testing::Test::HasFailure())
            std::printf("%s\n", qPrintable(lines.right(3000)));
    }
}
