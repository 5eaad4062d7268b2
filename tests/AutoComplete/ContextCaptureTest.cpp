// Field text capture against a stand-in accessibility reader: password fields (also when the
// focus moved without a notification), the fallback to the typed text, terminals, caches,
// app switches and the clipboard snapshot.

#include <gtest/gtest.h>

#include "AutoComplete/AutoCompleteLog.h"
#include "AutoComplete/ContextCaptureService.h"
#include "Platform/Clock.h"
#include "FakeClock.h"

using FrontApp = ContextCaptureService::FrontApp;

namespace {
class FakeAccessibility : public ContextCaptureService::Accessibility {
public:
    std::optional<ContextCaptureService::FocusedField> field = ContextCaptureService::FocusedField{QStringLiteral("e1"), false};
    std::optional<QString> preceding, following, context, surrounding, value;
    int focusedReads = 0, followingReads = 0, contextReads = 0, surroundingReads = 0, wakeUps = 0;

    std::optional<ContextCaptureService::FocusedField> focusedField(const FrontApp&) override
    {
        ++focusedReads;
        return field;
    }
    std::optional<QString> precedingText(const FrontApp&, int) override { return preceding; }
    std::optional<QString> followingText(const FrontApp&, int) override
    {
        ++followingReads;
        return following;
    }
    std::optional<QString> fieldContext(const FrontApp&) override
    {
        ++contextReads;
        return context;
    }
    std::optional<QString> surroundingText(const FrontApp&, int) override
    {
        ++surroundingReads;
        return surrounding;
    }
    std::optional<QString> focusedElementValue(const FrontApp&) override { return value; }
    void wakeUp(const FrontApp&) override { ++wakeUps; }
};

class ContextCaptureTest : public ::testing::Test {
protected:
    ContextCaptureTest()
    {
        AutoCompleteLog::setObserver([this](const QString& line, AutoCompleteLog::Level) { lines << line; });
        ContextCaptureService::Dependencies env;
        env.frontApp = [this] { return front; };
        env.accessibility = &ax;
        env.typedBuffer = [this] { return typed; };
        env.clipboardChangeCount = [this] { return changeCount; };
        env.clipboardText = [this] { return clipboard; };
        env.useClipboard = [] { return true; };
        env.accessibilityPermission = [] { return true; };
        env.browserUrl = [this](const FrontApp&) { return url; };
        env.clock = &clock;
        service = std::make_unique<ContextCaptureService>(env);
    }
    ~ContextCaptureTest() override { AutoCompleteLog::setObserver({}); }

    FakeClock clock;
    FakeAccessibility ax;
    std::optional<FrontApp> front = FrontApp{42, QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor")};
    QString typed;
    quint64 changeCount = 1;
    QString clipboard;
    std::optional<QString> url;
    QStringList lines;
    std::unique_ptr<ContextCaptureService> service;
};
}

TEST_F(ContextCaptureTest, ThisAppInFrontReadsNothing)
{
    front.reset();
    ax.preceding = QStringLiteral("text");
    EXPECT_EQ(service->captureTextBeforeCursor(), std::nullopt);
    EXPECT_EQ(service->captureTextAfterCursor(400), std::nullopt);
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(ContextCaptureTest, PasswordFieldIsNotRead)
{
    ax.field = ContextCaptureService::FocusedField{QStringLiteral("pw"), true};
    ax.preceding = QStringLiteral("hunter2");
    typed = QStringLiteral("hunter2");
    EXPECT_EQ(service->captureTextBeforeCursor(), std::nullopt);
    EXPECT_EQ(lines, QStringList{QStringLiteral("Auto-complete: focused field is secure (password); skipping context capture")});
}

TEST_F(ContextCaptureTest, MovingIntoAPasswordFieldWithoutAFocusNotification)
{
    EXPECT_FALSE(service->isFocusedFieldSecure());
    ax.field = ContextCaptureService::FocusedField{QStringLiteral("e2"), true};
    EXPECT_TRUE(service->isFocusedFieldSecure()) << "the verdict belongs to the element, not to the last notification";
    ax.field = ContextCaptureService::FocusedField{QStringLiteral("e1"), false};
    EXPECT_FALSE(service->isFocusedFieldSecure());
}

TEST_F(ContextCaptureTest, AccessibilityTextOrTheTypedBuffer)
{
    const struct {
        std::optional<QString> ax;
        QString typed;
        std::optional<QString> expected;
        bool fromAccessibility;
        const char* line;
    } cases[] = {
        {QStringLiteral("Dear Tom, thanks"), QStringLiteral("thanks"), QStringLiteral("Dear Tom, thanks"), true,
         "Auto-complete: context via accessibility (Text Editor, 16 chars, 3 words)"},
        {QStringLiteral(" \t\n "), QStringLiteral("typed words"), QStringLiteral("typed words"), false,
         "Auto-complete: accessibility text whitespace-only (Text Editor, 4 chars), trying keystroke buffer"},
        {QStringLiteral("12 + 34 = 46"), QStringLiteral("typed words"), QStringLiteral("typed words"), false,
         "Auto-complete: context via keystroke buffer (Text Editor, 11 chars)"},
        {std::nullopt, QString(), std::nullopt, false, "Auto-complete: no context from Text Editor"},
    };
    for (const auto& c : cases) {
        lines.clear();
        ax.preceding = c.ax;
        typed = c.typed;
        EXPECT_EQ(service->captureTextBeforeCursor(), c.expected);
        EXPECT_EQ(service->lastContextWasFromAccessibility(), c.fromAccessibility);
        EXPECT_TRUE(lines.contains(QString::fromUtf8(c.line))) << c.line;
        for (const QString& l : lines)
            EXPECT_FALSE(l.contains(QStringLiteral("Tom")) || l.contains(QStringLiteral("typed words"))) << "text logged";
    }
}

TEST_F(ContextCaptureTest, TerminalChromeAfterTheTypedCommand)
{
    front = FrontApp{7, QStringLiteral("org.alacritty"), QStringLiteral("Alacritty")};
    typed = QStringLiteral("cargo build ");
    ax.preceding = QStringLiteral("$ cargo build\n\u256d\u2500\u2500\u256e");
    EXPECT_EQ(service->captureTextBeforeCursor(), QStringLiteral("$ cargo build "));
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete: dropped 4 chars of screen chrome after the typed tail (Alacritty)")));

    // after the caret: the rest of the caret line, or nothing cached as ""
    ax.value = QStringLiteral("$ cargo build --release  \u2502\nnext");
    EXPECT_EQ(service->captureTextAfterCursor(400), QStringLiteral("--release"));
    service->invalidateCaches();
    ax.value = QStringLiteral("unrelated");
    EXPECT_EQ(service->captureTextAfterCursor(400), std::nullopt);
}

TEST_F(ContextCaptureTest, AfterCaretCacheLastsTwoSeconds)
{
    ax.following = QStringLiteral(" and more");
    EXPECT_EQ(service->captureTextAfterCursor(400), QStringLiteral(" and more"));
    clock.advanceSeconds(1);
    EXPECT_EQ(service->captureTextAfterCursor(4), QStringLiteral(" and"));
    EXPECT_EQ(ax.followingReads, 1);
    clock.advanceSeconds(1.5);
    service->captureTextAfterCursor(400);
    EXPECT_EQ(ax.followingReads, 2);

    service->invalidateCaches();
    ax.following.reset();
    EXPECT_EQ(service->captureTextAfterCursor(400), std::nullopt);
    EXPECT_EQ(service->captureTextAfterCursor(400), std::nullopt);
    EXPECT_EQ(ax.followingReads, 3);
}

TEST_F(ContextCaptureTest, FieldIdentityIsAskedOncePerField)
{
    EXPECT_EQ(service->fieldIdentity(), std::nullopt);
    EXPECT_EQ(service->fieldIdentity(), std::nullopt);
    EXPECT_EQ(ax.contextReads, 1);
    service->invalidateCaches();
    ax.context = QStringLiteral("'Subject' (text)");
    EXPECT_EQ(service->fieldIdentity(), QStringLiteral("'Subject' (text)"));
    EXPECT_EQ(ax.contextReads, 2);
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete: field identity (16 chars)")));
}

TEST_F(ContextCaptureTest, AppSwitchesAndWakeUps)
{
    const FrontApp a{1, QStringLiteral("app.A"), QStringLiteral("A")};
    const FrontApp chrome{2, QStringLiteral("google-chrome"), QStringLiteral("Chrome")};
    service->handleAppActivation(a);
    changeCount = 5;
    service->handleAppActivation(a);
    EXPECT_EQ(service->pasteboardChangeCountAtAppSwitch(), 1u) << "same app: nothing";
    service->handleAppActivation(chrome);
    EXPECT_EQ(service->pasteboardChangeCountAtAppSwitch(), 5u);
    service->handleAppActivation(a);
    service->handleAppActivation(chrome);
    EXPECT_EQ(ax.wakeUps, 1) << "one wake-up per process";
    EXPECT_TRUE(service->axWakeUpPids().contains(2));
    EXPECT_FALSE(service->axWakeUpPids().contains(1));
}

TEST_F(ContextCaptureTest, ClipboardSinceTheAppSwitch)
{
    service->handleAppActivation(*front);
    clipboard = QStringLiteral("copied before the switch");
    EXPECT_EQ(service->clipboardContext(), std::nullopt);
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete: clipboard unchanged since app switch \u2014 skipping")));
    changeCount = 2;
    EXPECT_EQ(service->clipboardContext(), QStringLiteral("copied before the switch"));
    clipboard = QStringLiteral("https://example.org/x");
    EXPECT_EQ(service->clipboardContext(), std::nullopt);
}

TEST_F(ContextCaptureTest, SurroundingTextCache)
{
    ax.surrounding = QStringLiteral("the document around the field");
    EXPECT_TRUE(service->axContentContext());
    clock.advanceSeconds(30);
    EXPECT_TRUE(service->axContentContext());
    EXPECT_EQ(ax.surroundingReads, 1);
    clock.advanceSeconds(1);
    EXPECT_TRUE(service->axContentContext());
    EXPECT_EQ(ax.surroundingReads, 2);
}

TEST_F(ContextCaptureTest, VSCodeHint)
{
    front = FrontApp{9, QStringLiteral("com.microsoft.VSCodeInsiders"), QStringLiteral("Code")};
    int hints = 0;
    QObject::connect(service.get(), &ContextCaptureService::vsCodeHintWanted, [&] { ++hints; });
    service->captureTextBeforeCursor();
    EXPECT_EQ(hints, 1);
}

TEST_F(ContextCaptureTest, GoogleDocsHintWhenThePageHidesItsText)
{
    int hints = 0;
    QObject::connect(service.get(), &ContextCaptureService::googleDocsHintWanted, [&] { ++hints; });
    url = QStringLiteral("https://docs.google.com/document/d/abc/edit");
    EXPECT_EQ(service->axContentContext(), std::nullopt);
    EXPECT_EQ(hints, 1);
    EXPECT_EQ(service->axContentContext(), std::nullopt) << "asked once per field";
    EXPECT_EQ(ax.surroundingReads, 1);
    service->invalidateCaches();
    url = QStringLiteral("https://example.org/document/x");
    service->axContentContext();
    EXPECT_EQ(hints, 1);
}
