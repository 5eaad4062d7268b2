// The prompt texts of every form and the context-block rules, as golden strings.

#include <gtest/gtest.h>

#include "AutoComplete/PromptAssembly.h"
#include "AutoComplete/PromptContext.h"

using namespace PromptAssembly;
using namespace PromptContextRules;

TEST(PromptAssembly, TokenLimitAndSampling)
{
    EXPECT_EQ(tokenLimit(4), 17);
    EXPECT_EQ(tokenLimit(0), 5);
    EXPECT_EQ(tokenLimit(-3), 5);
    const LlamaModel::Sampling s = sampling(4);
    EXPECT_EQ(s.topK, 20);
    EXPECT_FLOAT_EQ(s.temperature, 0.1f);
    EXPECT_FLOAT_EQ(s.topP, 0.7f);
    EXPECT_FLOAT_EQ(s.minP, 0.08f);
    EXPECT_FLOAT_EQ(s.repeatPenalty, 1.05f);
}

TEST(PromptAssembly, FillInMiddle)
{
    const PromptContext context{QStringLiteral("About the writer:\nName: Ana"), QStringLiteral("Dear Tom,\nthanks for the   "),
                                QStringLiteral("Best, Ana")};
    const FillInMiddle en = fillInMiddle(context, QStringLiteral("en"));
    EXPECT_EQ(en.prefix, QStringLiteral("About the writer:\nName: Ana\n\nDear Tom,\nthanks for the"));
    EXPECT_EQ(en.suffix, QStringLiteral("Best, Ana"));
    const FillInMiddle de = fillInMiddle({QString(), QStringLiteral("Hallo\t"), QString()}, QStringLiteral("de"));
    EXPECT_EQ(de.prefix, QStringLiteral("[Continue in ") + languageName(QStringLiteral("de")) + QStringLiteral("]\nHallo"));
    EXPECT_TRUE(de.suffix.isEmpty());
    EXPECT_NE(languageName(QStringLiteral("de")), QStringLiteral("de"));
    EXPECT_EQ(languageName(QStringLiteral("qqq")), QStringLiteral("qqq"));
    EXPECT_EQ(fillInMiddle({QString(), QStringLiteral("line\n"), QString()}, QStringLiteral("en")).prefix, QStringLiteral("line\n"));
}

TEST(PromptAssembly, ChatSlimAndFull)
{
    const Chat slim = chat({QStringLiteral("notes"), QStringLiteral("See you at the  "), QString()}, QStringLiteral("en"), true,
                           std::nullopt);
    EXPECT_EQ(slim.user, QStringLiteral("Continue:"));
    EXPECT_EQ(slim.prefill, QStringLiteral("See you at the"));
    EXPECT_EQ(slim.tag, QStringLiteral("-slim"));
    EXPECT_EQ(slim.system, QStringLiteral("Continue the user's text from where it stops, in their voice. Output only the "
                                          "next few words to insert \u2014 no quotes, no explanation, do not restate their "
                                          "text."));
    const Chat slimAfter = chat({QString(), QStringLiteral("a"), QStringLiteral("tomorrow")}, QStringLiteral("en"), true, {});
    EXPECT_EQ(slimAfter.user, QStringLiteral("Text right after the cursor (lead into it, don't repeat it):\ntomorrow\n\nContinue:"));

    const Chat full = chat({QStringLiteral("Right now: typing in Xcode"), QStringLiteral("func a() {"), QStringLiteral("}")},
                           QStringLiteral("de"), false, QStringLiteral("COM.APPLE.DT.XCODE"));
    EXPECT_TRUE(full.system.contains(QStringLiteral(" Write in ") + languageName(QStringLiteral("de"))
                                     + QStringLiteral(".\n\nExamples \u2014")));
    EXPECT_TRUE(full.system.contains(QStringLiteral("\"def total(items): return\" \u2192 \"sum(i.price for i in items)\"\n"
                                                    "\"for i in range(len(items)):\" \u2192 \"\\n    process(items[i])\"")));
    EXPECT_EQ(full.user, QStringLiteral("Right now: typing in Xcode\n\nText immediately AFTER the cursor (your continuation must "
                                        "lead into this, do not repeat it):\n}\n\nContinue the text below from where it stops:"));
    EXPECT_TRUE(full.tag.isEmpty());
    EXPECT_TRUE(full.display(QStringLiteral("func a() {")).startsWith(QStringLiteral("[SYSTEM]\n")));
}

TEST(PromptAssembly, ExampleBlocks)
{
    EXPECT_EQ(exampleBlock(AppKind::chat),
              QStringLiteral("Examples \u2014 continue the draft, never restart, greet, or answer:\n"
                             "\"sounds good, I'll ping you\" \u2192 \"when it's ready\"\n"
                             "\"on my way, be there in\" \u2192 \"10 min\"\n"
                             "(The quotes and arrow mark the examples only \u2014 output just the continuation text.)"));
    EXPECT_EQ(exampleBlock(AppKind::other).split(QLatin1Char('\n')).size(), 5);
    EXPECT_EQ(exampleBlock(AppKind::mail).split(QLatin1Char('\n')).size(), 4);
}

TEST(PromptAssembly, PlainContinuation)
{
    EXPECT_EQ(plainContinuation(QString(), QStringLiteral("Hello wor \t")),
              QStringLiteral("The following is text a person is writing on their computer, shown with what is on their "
                             "screen.\n\nTheir text so far:\nHello wor"));
    EXPECT_EQ(plainContinuation(QStringLiteral("On screen:\nx"), QStringLiteral("Hi")),
              QStringLiteral("The following is text a person is writing on their computer, shown with what is on their "
                             "screen.\n\nOn screen:\nx\n\nTheir text so far:\nHi"));
}

TEST(PromptAssembly, OnDevice)
{
    const QStringList samples = {QStringLiteral("one two three four five six seven"), QStringLiteral("a b c"),
                                 QStringLiteral("x y z w")};
    EXPECT_EQ(learnedExamples(samples, 4),
              QStringLiteral("Examples: \"one two three four\" \u2192 \"five six seven\""));
    EXPECT_EQ(learnedExamples(samples, 2), QStringLiteral("Examples: \"one two three four\" \u2192 \"five six\""));
    EXPECT_TRUE(learnedExamples(samples.mid(0, 2), 4).isEmpty());

    const QString instructions = onDeviceInstructions(QStringLiteral("en"), QString(), QStringLiteral("  "), QString());
    EXPECT_TRUE(instructions.endsWith(exampleBlock(AppKind::other)));
    EXPECT_FALSE(instructions.contains(QStringLiteral("Style preferences")));
    const QString styled = onDeviceInstructions(QStringLiteral("de"), QStringLiteral("short and warm"),
                                                QStringLiteral(" No emoji "), QStringLiteral("Examples: x"));
    EXPECT_TRUE(styled.contains(QStringLiteral("rather than restarting it. Continue in ") + languageName(QStringLiteral("de"))));
    EXPECT_TRUE(styled.contains(QStringLiteral("never break the rules above):\n- short and warm\n- No emoji\nExamples: x")));

    EXPECT_EQ(onDevicePrompt(QStringLiteral("Hi Tom, "), QStringLiteral("com.apple.mail"), 4),
              QStringLiteral("The user is writing an email, so keep the same register and finish the current thought.\n"
                             "Text before the cursor:\nHi Tom,\n\nWrite only the next 1-4 words to insert at the cursor. "
                             "Do not repeat any of the text above."));
    EXPECT_TRUE(onDevicePrompt(QStringLiteral("x"), std::nullopt, 4).startsWith(QStringLiteral("Text before the cursor:")));
    EXPECT_TRUE(onDevicePrompt(QStringLiteral("x"), QStringLiteral("com.apple.dt.Xcode"), 4).startsWith(QStringLiteral("The user is writing code")));
}

TEST(PromptAssembly, LogLines)
{
    EXPECT_EQ(promptBuiltLine(QStringLiteral("abc")), QStringLiteral("Auto-complete prompt built (3 chars)"));
}

TEST(PromptContextRules, AppKind)
{
    const struct {
        std::optional<QString> id;
        AppKind kind;
    } cases[] = {{std::nullopt, AppKind::other},
                 {QString(), AppKind::other},
                 {QStringLiteral("com.apple.dt.Xcode"), AppKind::code},
                 {QStringLiteral("com.jetbrains.intellij"), AppKind::code},
                 {QStringLiteral("com.apple.mail"), AppKind::mail},
                 {QStringLiteral("ru.keepcoder.Telegram"), AppKind::chat},
                 {QStringLiteral("code"), AppKind::code},
                 {QStringLiteral("org.mozilla.Thunderbird"), AppKind::mail},
                 {QStringLiteral("org.telegram.desktop"), AppKind::chat},
                 {QStringLiteral("codeblocks"), AppKind::other}};
    for (const auto& c : cases)
        EXPECT_EQ(appKind(c.id), c.kind) << c.id.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(PromptContextRules, ActivityLine)
{
    EXPECT_EQ(activityLine(QStringLiteral("Mail"), QString(), QStringLiteral("com.apple.mail"), QStringLiteral("Hello there")),
              QStringLiteral("composing an email in Mail"));
    EXPECT_EQ(activityLine(QStringLiteral("Mail"), QString(), QStringLiteral("com.apple.mail"),
                           QStringLiteral("On Monday, Anna Smith wrote")),
              QStringLiteral("replying to an email in Mail"));
    EXPECT_EQ(activityLine(QStringLiteral("Slack"), QString(), QStringLiteral("com.tinyspeck.slackmacgap"),
                           QStringLiteral("RE: budget")),
              QStringLiteral("replying to an email in Slack"));
    EXPECT_EQ(activityLine(QStringLiteral("Firefox"), QStringLiteral("mail.google.com/mail"), QStringLiteral("firefox"), {}),
              QStringLiteral("composing an email in Firefox \u2014 mail.google.com/mail"));
    EXPECT_EQ(activityLine(QStringLiteral("Editor"), QString(), QStringLiteral("org.gnome.texteditor"), std::nullopt),
              QStringLiteral("typing in Editor"));
}

TEST(PromptContextRules, Labels)
{
    EXPECT_EQ(labelForUrl(QStringLiteral("https://example.org")), QStringLiteral("example.org"));
    EXPECT_EQ(labelForUrl(QStringLiteral("https://example.org/abcde/more")), QStringLiteral("example.org/abcde"));
    EXPECT_EQ(labelForUrl(QStringLiteral("https://example.org/") + QString(41, QLatin1Char('x'))), QStringLiteral("example.org"));
    EXPECT_EQ(labelForUrl(QStringLiteral("not a url")), std::nullopt);
    EXPECT_EQ(labelForWindowTitle(QString(80, QLatin1Char('t'))), QLatin1Char('"') + QString(80, QLatin1Char('t')) + QLatin1Char('"'));
    EXPECT_EQ(labelForWindowTitle(QString(81, QLatin1Char('t'))), std::nullopt);
    EXPECT_EQ(labelForWindowTitle(QStringLiteral("  ")), std::nullopt);
}

TEST(PromptContextRules, Clipboard)
{
    EXPECT_EQ(relevantClipboard(QStringLiteral(" anything at all "), QStringLiteral("a b c ?!")), QStringLiteral("anything at all"));
    EXPECT_EQ(relevantClipboard(QStringLiteral("budget numbers"), QStringLiteral("about the holiday plans")), std::nullopt);
    const QString clip = QStringLiteral("budget line\nother\nholiday list\nnothing\nmore\nbudget again");
    EXPECT_EQ(relevantClipboard(clip, QStringLiteral("the budget for the holiday")),
              QStringLiteral("budget line\nholiday list\nbudget again"));
    EXPECT_EQ(relevantClipboard(QStringLiteral("budget\nx"), QStringLiteral("the budget")), QStringLiteral("budget\nx"));
    EXPECT_EQ(significantTokens(QStringLiteral("Déjà-vu ab ABC abc"), 3), (QSet<QString>{QStringLiteral("déjà"), QStringLiteral("abc")}));
}

TEST(PromptContextRules, KnownNames)
{
    PromptEntityLists learned;
    learned.people = {QStringLiteral("anna"), QStringLiteral("Bo"), QStringLiteral("Carl")};
    learned.places = {QStringLiteral("Oslo")};
    const PromptEntityLists mentioned = mentionedEntities(learned, QStringLiteral("Met Anna and Bo"), QStringLiteral("flight to oslo"));
    EXPECT_EQ(mentioned.people, QStringList{QStringLiteral("anna")});
    EXPECT_EQ(mentioned.places, QStringList{QStringLiteral("Oslo")});
    PromptEntityLists extracted;
    extracted.people = {QStringLiteral("Anna")};
    extracted.emails = {QStringLiteral("a@b.org")};
    const PromptEntityLists merged = mergeEntities(extracted, mentioned);
    EXPECT_EQ(merged.people, QStringList{QStringLiteral("Anna")});
    EXPECT_EQ(knownNamesLine(merged), QStringLiteral("Known names \u2014 People: Anna; Places: Oslo; Emails: a@b.org"));
    EXPECT_TRUE(knownNamesLine({}).isEmpty());
}
