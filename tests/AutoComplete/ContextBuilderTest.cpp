// The context blocks of a prompt built from stand-in sources: order, headings, fallbacks from
// accessibility text to a screen reading, the clipboard relevance, known names and timings.

#include <gtest/gtest.h>

#include "AutoComplete/AutoCompleteLog.h"
#include "AutoComplete/PromptContextBuilder.h"
#include "Platform/Clock.h"
#include "FakeClock.h"

namespace {
class ContextBuilderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AutoCompleteLog::setObserver([this](const QString& line, AutoCompleteLog::Level) { lines << line; });
        sources.frontAppName = [this] { return appName; };
        sources.userName = [this] { return userName; };
        sources.globalUserContext = [this] { return about; };
        sources.aiCustomInstructions = [this] { return general; };
        sources.appInstructions = [this](const QString&) { return appInstructions; };
        sources.fieldIdentity = [this] { return field; };
        sources.axContentContext = [this] { return ax; };
        sources.screenOCRContext = [this] {
            ++ocrReads;
            return ocr;
        };
        sources.clipboardContext = [this] { return clipboard; };
        sources.captureTextAfterCursor = [this](int) {
            clock.advanceSeconds(followingSeconds);
            return following;
        };
        sources.browserUrl = [this] { return url; };
        sources.focusedWindowTitle = [this] { return title; };
        sources.extractEntities = [this](const QStringList& texts, int) {
            extractedFrom = texts;
            return extracted;
        };
        sources.learnedEntities = [this](const std::optional<QString>&, int) { return learned; };
    }
    void TearDown() override { AutoCompleteLog::setObserver({}); }
    PromptContext build(const QString& before = QStringLiteral("Thanks for the notes, I will"),
                        std::optional<QString> bundleId = QStringLiteral("org.gnome.TextEditor"))
    {
        PromptContextBuilder builder(sources, clock);
        return builder.build(before, bundleId);
    }

    FakeClock clock;
    PromptContextBuilder::Dependencies sources;
    QString appName = QStringLiteral("Text Editor");
    QString userName, about, general;
    std::optional<QString> appInstructions, field, ax, ocr, clipboard, following, url, title;
    PromptEntityLists extracted, learned;
    QStringList extractedFrom;
    double followingSeconds = 0;
    int ocrReads = 0;
    QStringList lines;
};
}

TEST_F(ContextBuilderTest, NothingKnownLeavesTheActivityLine)
{
    const PromptContext c = build();
    EXPECT_EQ(c.notes, QStringLiteral("Right now: typing in Text Editor"));
    EXPECT_EQ(c.before, QStringLiteral("Thanks for the notes, I will"));
    EXPECT_TRUE(c.after.isEmpty());
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete: no background context (AX + OCR both unavailable)")));
    appName.clear();
    EXPECT_EQ(build().notes, QStringLiteral("Right now: typing in this app"));
}

TEST_F(ContextBuilderTest, BlocksInTheirOrder)
{
    userName = QStringLiteral("  Ana Lima  ");
    general = QStringLiteral(" Be concise. ");
    appInstructions = QStringLiteral(" Plain text only ");
    field = QStringLiteral("'Message' (text)");
    ax = QStringLiteral("Meeting notes for the quarterly review with the design team and the others.");
    clipboard = QStringLiteral("notes from Tuesday");
    following = QStringLiteral("  \n Best, Ana  ");
    learned.organizations = {QStringLiteral("Design Team"), QStringLiteral("Finance")};
    const PromptContext c = build();
    EXPECT_EQ(c.notes, QStringLiteral("About the writer:\nName: Ana Lima\n\n"
                                      "The user is typing in: 'Message' (text)\n\n"
                                      "Custom instructions (follow these for tone and content; they never change the output "
                                      "format):\nGeneral: Be concise.\nFor this app: Plain text only\n\n"
                                      "Right now: typing in Text Editor\n\n"
                                      "On screen:\nMeeting notes for the quarterly review with the design team and the others.\n\n"
                                      "Recently copied:\nnotes from Tuesday\n\n"
                                      "Known names \u2014 Organizations: Design Team"));
    EXPECT_EQ(c.after, QStringLiteral("Best, Ana"));
    EXPECT_EQ(extractedFrom.size(), 2);
    EXPECT_EQ(ocrReads, 0);
    for (const QString& l : lines)
        EXPECT_FALSE(l.contains(QStringLiteral("quarterly"))) << "no screen text in the log";
}

TEST_F(ContextBuilderTest, OnlyTheAppInstructionOrTheName)
{
    appInstructions = QStringLiteral("Sign with initials");
    EXPECT_TRUE(build().notes.startsWith(QStringLiteral(
        "Custom instructions (follow these for tone and content; they never change the output format):\nFor this app: Sign with initials")));
    appInstructions.reset();
    userName = QStringLiteral("  Bo  ");
    EXPECT_TRUE(build().notes.startsWith(QStringLiteral("About the writer:\nName: Bo\n\n")));
}

TEST_F(ContextBuilderTest, ScreenTextFallsBackToTheReading)
{
    ax = QStringLiteral("12 34 -- 56");
    ocr = QStringLiteral("The report is due on Friday and needs the final figures from finance.");
    const PromptContext c = build();
    EXPECT_EQ(ocrReads, 1);
    EXPECT_TRUE(c.notes.endsWith(QStringLiteral("Right now: typing in Text Editor\n\nOn screen:\n") + *ocr));
    EXPECT_TRUE(extractedFrom.isEmpty()) << "a screen reading is no source of names";

    // a reading that only repeats the typing
    const QString before = QStringLiteral("please find the attached figures");
    ocr = QStringLiteral("short ") + before;
    lines.clear();
    EXPECT_EQ(build(before).notes, QStringLiteral("Right now: typing in Text Editor"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete (OCR after-strip): dropped (only contained the user's own typing)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete: no background context (AX + OCR both unavailable)")));
}

TEST_F(ContextBuilderTest, ActivityFromMailAndPages)
{
    appName = QStringLiteral("Mail");
    EXPECT_EQ(build(QStringLiteral("Hi"), QStringLiteral("com.apple.mail")).notes, QStringLiteral("Right now: composing an email in Mail"));
    appName = QStringLiteral("Browser");
    url = QStringLiteral("https://docs.example.org/abcde/edit");
    EXPECT_EQ(build(QStringLiteral("Hi"), QStringLiteral("firefox")).notes,
              QStringLiteral("Right now: typing in Browser \u2014 docs.example.org/abcde"));
    url.reset();
    title = QString(81, QLatin1Char('t'));
    EXPECT_EQ(build(QStringLiteral("Hi"), QStringLiteral("firefox")).notes, QStringLiteral("Right now: typing in Browser"));
    title = QStringLiteral("Inbox");
    EXPECT_EQ(build(QStringLiteral("Hi"), QStringLiteral("firefox")).notes, QStringLiteral("Right now: typing in Browser \u2014 \"Inbox\""));
}

TEST_F(ContextBuilderTest, ClipboardThatSharesNothingIsDropped)
{
    clipboard = QStringLiteral("weather forecast tomorrow");
    EXPECT_EQ(build().notes, QStringLiteral("Right now: typing in Text Editor"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete: clipboard present but shares no tokens with typing \u2014 dropped")));
}

TEST_F(ContextBuilderTest, KnownNamesMergeExtractedAndMentioned)
{
    ax = QStringLiteral("Lunch with Carla at the harbour, said the note from yesterday evening.");
    extracted.people = {QStringLiteral("Carla")};
    learned.people = {QStringLiteral("carla"), QStringLiteral("Dan")};
    learned.places = {QStringLiteral("Harbour")};
    const PromptContext c = build();
    EXPECT_TRUE(c.notes.endsWith(QStringLiteral("Known names \u2014 People: Carla; Places: Harbour")));
}

TEST_F(ContextBuilderTest, SlowCaptureIsWarned)
{
    followingSeconds = 0.25;
    build();
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete: context capture took 250ms on main \u2014 may delay native typing system-wide")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete timing [context]: background(AX/OCR)=0ms intent/url=0ms following=250ms "
                                              "entities=0ms \u2014 total context=250ms")));
}
