// The dictation context of another app, and how transcripts are shaped by the mode.

#include "AnotherAppProcess.h"
#include "System/BrowserURLDetector.h"
#include "System/DictationContextManager.h"

#include "Platform/X11FrontApp.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "Heartbeat.h"
#include "HeldXServer.h"
#include "WaitingClipboardOwner.h"

TEST(DictationContextManagerCompose, TranscriptsPerMode)
{
    DictationContext withSelection;
    withSelection.selectedText = QStringLiteral("Dear team,");
    const struct {
        DictationMode mode;
        QString transcript;
        std::optional<DictationContext> context;
        QString prefix;
        QString expected;
    } cases[] = {
        {DictationMode::email, QStringLiteral("hello world"), std::nullopt, {}, QStringLiteral("Hello world.")},
        {DictationMode::email, QStringLiteral("is it done?"), std::nullopt, {}, QStringLiteral("Is it done?")},
        {DictationMode::email, QStringLiteral("ßtraße"), std::nullopt, {}, QStringLiteral("SStraße.")},
        {DictationMode::email, QStringLiteral("   "), std::nullopt, {}, QString()},
        {DictationMode::code, QStringLiteral("fix this"), std::nullopt, {}, QStringLiteral("// fix this")},
        {DictationMode::append, QStringLiteral("thanks"), withSelection, {}, QStringLiteral("Dear team, thanks")},
        {DictationMode::append, QStringLiteral("thanks"), std::nullopt, {}, QStringLiteral("thanks")},
        {DictationMode::custom, QStringLiteral("buy milk"), std::nullopt, QStringLiteral("Note:"), QStringLiteral("Note: buy milk")},
        {DictationMode::direct, QStringLiteral("  as is \n"), std::nullopt, {}, QStringLiteral("as is")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DictationContextManager::composeText(c.mode, c.transcript, c.context, c.prefix, QString()), c.expected)
            << c.transcript.toStdString();
    EXPECT_EQ(dictationModeFromRawValue(QStringLiteral("email")), DictationMode::email);
    EXPECT_EQ(dictationModeFromRawValue(QStringLiteral("Email")), std::nullopt);
}

TEST(DictationContextManagerCompose, PromptDescriptionAndContent)
{
    DictationContext c;
    c.detectedURL = QStringLiteral("https://example.org");
    EXPECT_FALSE(c.hasContent());
    EXPECT_EQ(c.promptDescription(), QString());
    c.selectedText = QString(51, QLatin1Char('s'));
    c.precedingText = QStringLiteral("0123456789");
    c.selectedFiles = QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/t/a")), QUrl::fromLocalFile(QStringLiteral("/t/b")),
                                  QUrl::fromLocalFile(QStringLiteral("/t/c")), QUrl::fromLocalFile(QStringLiteral("/t/d"))};
    EXPECT_TRUE(c.hasContent());
    EXPECT_EQ(c.promptDescription(), QStringLiteral("Selected: \"") + QString(50, QLatin1Char('s')) + QStringLiteral("...\" | Preceding: \"...0123456789\" | Files: a, b, c +1 more"));
    EXPECT_TRUE(BrowserURLDetector::isSupportedBrowser(QStringLiteral("firefox-esr")));
    EXPECT_TRUE(BrowserURLDetector::isSupportedBrowser(QStringLiteral("Chromium.desktop")));
    EXPECT_FALSE(BrowserURLDetector::isSupportedBrowser(QStringLiteral("org.quorvel.TestAnotherApp")));
}

TEST(DictationContextManagerCapture, ContextOfAnotherApp)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::AtSpi);
    AnotherAppProcess app;
    ASSERT_TRUE(app.start()) << app.error().toStdString();
    const QString text = QStringLiteral("Hallo 👋 Welt, how are you");
    app.command(QStringLiteral("set line ") + AnotherAppProcess::quoted(text));
    app.command(QStringLiteral("focus line"));
    app.command(QStringLiteral("select line 9 4")); // "Welt"
    QGuiApplication::clipboard()->setText(QStringLiteral("on the clipboard"));

    std::optional<DictationContext> context;
    DictationContextManager::shared().captureContext(true, true, true, std::nullopt, [&](DictationContext c) { context = c; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return context.has_value(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(context->targetApp.has_value());
    EXPECT_EQ(context->targetApp->processIdentifier, app.pid());
    EXPECT_EQ(context->selectedText, QStringLiteral("Welt"));
    EXPECT_EQ(context->precedingText, QStringLiteral("Hallo 👋 "));
    EXPECT_EQ(context->clipboardText, QStringLiteral("on the clipboard"));
    EXPECT_EQ(context->detectedURL, std::nullopt);
    EXPECT_TRUE(context->hasContent());
    EXPECT_EQ(DictationContextManager::composeText(DictationMode::append, QStringLiteral("und mehr"), context, {}, {}),
              QStringLiteral("Welt und mehr"));

    std::optional<DictationContext> bare;
    DictationContextManager::shared().captureContext(false, false, false, std::nullopt, [&](DictationContext c) { bare = c; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return bare.has_value(); }));
    EXPECT_FALSE(bare->hasContent());
}

// The context of a dictation for an app that is not in front (the user started it in another
// window, Quorvel's own among them) is read while the user speaks: its selection comes over
// accessibility while the app still reports its field focused, else from the PRIMARY selection
// it owns (a user's selection in an X11 app sets both), and no window is brought forward for it
// (that would take the focus from the window the user is in).
TEST(DictationContextManagerCapture, AnAppBehindIsReadWithoutBeingBroughtForward)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::AtSpi);
    if (!X11FrontApp::windowManagerRuns())
        GTEST_SKIP() << "needs a window manager to activate windows";
    AnotherAppProcess behind;
    ASSERT_TRUE(behind.start()) << behind.error().toStdString();
    behind.command(QStringLiteral("set line \"Dear team, thanks\""));
    behind.command(QStringLiteral("focus line"));
    behind.command(QStringLiteral("select line 0 9")); // "Dear team"
    behind.command(QStringLiteral("primary-set \"Dear team\""));
    AnotherAppProcess front; // the window the user speaks in
    ASSERT_TRUE(front.start()) << front.error().toStdString();
    ASSERT_TRUE(TestSupport::waitFor([&] { return X11FrontApp::inputFocusPid() == front.pid(); }, std::chrono::seconds(10)));

    const TextAccessibilityHelper::TargetApp target{behind.pid(), QStringLiteral("Another App"), QString()};
    std::optional<DictationContext> context;
    DictationContextManager::shared().captureContext(true, false, false, target, [&](DictationContext c) { context = c; }, false);
    ASSERT_TRUE(TestSupport::waitFor([&] { return context.has_value(); }, std::chrono::seconds(10)));
    EXPECT_EQ(context->selectedText, QStringLiteral("Dear team"));
    EXPECT_EQ(X11FrontApp::inputFocusPid(), front.pid()) << "the app behind was brought forward while the user spoke";
    EXPECT_EQ(X11FrontApp::activeWindow(), X11FrontApp::forPid(front.pid()).value_or(X11App{}).windowId);
}

// The clipboard of a dictation's context is read from the app that owns it off the main thread.
// An owner slow to answer holds the capture, not the app, and its text is in the context; one
// that has stopped is given up on after a deadline: the context comes without it, and once that
// app goes on, the clipboard is still its own.
TEST(DictationContextManagerCapture, TheClipboardsOwnerIsNotWaitedForOnTheMainThread)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    AnotherAppProcess app;
    ASSERT_TRUE(app.start()) << app.error().toStdString();
    const TextAccessibilityHelper::TargetApp target{app.pid(), QStringLiteral("Another App"), QStringLiteral("org.quorvel.TestAnotherApp")};
    const QString held = QStringLiteral("held by another app 👋");
    for (const bool stoppedOwner : {false, true}) {
        SCOPED_TRACE(stoppedOwner ? "a stopped owner" : "a slow owner");
        WaitingClipboardOwner owner(stoppedOwner, held);
        ASSERT_EQ(owner.problem().toStdString(), "");

        TestSupport::LongestGap gaps;
        gaps.start();
        std::optional<DictationContext> context;
        DictationContextManager::shared().captureContext(false, false, true, target, [&](DictationContext c) { context = c; }, false);
        ASSERT_TRUE(TestSupport::waitFor([&] { return context.has_value(); }, std::chrono::seconds(10)));
        // A wait inside a call that completes at once is seen by no tick: the last gap counts too.
        const qint64 longestGap = gaps.stop();
        EXPECT_LT(longestGap, 800) << "the main thread waited for the clipboard's owner";
        EXPECT_EQ(context->clipboardText, stoppedOwner ? std::nullopt : std::optional<QString>(held));
        EXPECT_TRUE(context->copiedFiles.isEmpty());
        if (stoppedOwner) {
            ASSERT_TRUE(owner.resume());
            EXPECT_TRUE(TestSupport::waitFor([&] { return QGuiApplication::clipboard()->text() == held; }, std::chrono::seconds(10)));
        }
    }
}

// A dictation given no target asks which app is in front off the main thread: another client
// holding the X server holds the capture, not the app, and the context is still of the app in
// front once the server answers. Run apart, under the offscreen platform, whose clipboard is at
// hand: the question of the app in front is then the capture's only one to the X server.
TEST(DictationFrontApp, IsAskedOffTheMainThread)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    AnotherAppProcess app;
    ASSERT_TRUE(app.start()) << app.error().toStdString();
    app.command(QStringLiteral("focus line"));
    ASSERT_TRUE(TestSupport::waitFor([&] {
        const auto front = X11FrontApp::frontmost();
        return front && front->pid == app.pid();
    }));

    std::optional<DictationContext> context;
    const HeldXServerRun run = holdXServerDuring(std::chrono::milliseconds(1200), [&](const HeldXServer&) {
        DictationContextManager::shared().captureContext(false, false, true, std::nullopt, [&](DictationContext c) { context = c; }, false);
    });
    ASSERT_TRUE(run.held) << "the X server could not be held";
    EXPECT_LT(run.longestGap, 800) << "the main thread waited " << run.longestGap << " ms of the " << run.heldFor << " ms the server was held";
    ASSERT_TRUE(TestSupport::waitFor([&] { return context.has_value(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(context->targetApp.has_value());
    EXPECT_EQ(context->targetApp->processIdentifier, app.pid());
}

namespace {
/// A real file manager (PCManFM) showing one folder, in a session of its own.
class FileManager {
public:
    explicit FileManager(const QString& folder)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("pcmanfm"), {QStringLiteral("--new-win"), folder});
    }
    ~FileManager()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    qint64 pid() const { return m_process.processId(); }
    QString output() { return QString::fromLocal8Bit(m_process.readAll()); }

private:
    QProcess m_process;
};

/// Presses `key` with Control held, through XTest.
void controlKey(unsigned long keysym)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    const int control = XKeysymToKeycode(display, XK_Control_L), key = XKeysymToKeycode(display, KeySym(keysym));
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XFlush(display);
    XCloseDisplay(display);
}
}

// A dictation that starts in front of a file manager takes the files selected there: copied
// and read as the URI list the file manager puts on the clipboard, which is then given back.
TEST(DictationContextManagerCapture, FilesSelectedInAFileManager)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    const QString folder = TestSupport::homeFolder() + QStringLiteral("/Selected files");
    QDir().mkpath(folder);
    for (const char* name : {"report one.pdf", "notes.txt"}) {
        QFile f(folder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    FileManager files(folder);
    if (files.pid() == 0 && !TestSupport::insideTestServices())
        GTEST_SKIP() << "PCManFM is not installed";
    ASSERT_NE(files.pid(), 0) << "PCManFM could not be started (scripts/packages/context.txt installs pcmanfm)";
    std::optional<X11App> window;
    ASSERT_TRUE(TestSupport::waitFor([&] { return (window = X11FrontApp::forPid(files.pid())).has_value(); }, std::chrono::seconds(30)))
        << files.output().toStdString();
    ASSERT_TRUE(DictationContextManager::isFileManager(window->desktopId)) << window->desktopId.toStdString();
    ASSERT_TRUE(TestSupport::waitFor([&] {
        X11FrontApp::activate(files.pid());
        const auto front = X11FrontApp::frontmost();
        return front && front->pid == files.pid();
    }, std::chrono::seconds(20)));
    TestSupport::pump(std::chrono::milliseconds(500));
    controlKey(XK_a); // select both files
    TestSupport::pump(std::chrono::milliseconds(300));
    QGuiApplication::clipboard()->setText(QStringLiteral("kept on the clipboard"));

    const TextAccessibilityHelper::TargetApp target{files.pid(), QStringLiteral("File Manager"), window->desktopId};
    std::optional<DictationContext> context;
    DictationContextManager::shared().captureContext(true, true, false, target, [&](DictationContext c) { context = c; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return context.has_value(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(context->selectedFiles.has_value());
    QStringList names;
    for (const QUrl& url : *context->selectedFiles)
        names << QFileInfo(url.toLocalFile()).fileName();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("notes.txt"), QStringLiteral("report one.pdf")}));
    EXPECT_EQ(context->selectedText, std::nullopt);
    EXPECT_EQ(context->precedingText, std::nullopt) << "a file manager's preceding text is never read";
    EXPECT_TRUE(context->promptDescription().startsWith(QStringLiteral("Files: "))) << context->promptDescription().toStdString();
    EXPECT_TRUE(TestSupport::waitFor([] { return QGuiApplication::clipboard()->text() == QStringLiteral("kept on the clipboard"); },
                                     std::chrono::seconds(5)))
        << "the clipboard was not given back";
}
