// The dictation context of another app, and how transcripts are shaped by the mode.

#include "AnotherAppProcess.h"
#include "System/BrowserURLDetector.h"
#include "System/DictationContextManager.h"

#include <QClipboard>
#include <QGuiApplication>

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
    ASSERT_TRUE(bare.has_value());
    EXPECT_FALSE(bare->hasContent());
}
