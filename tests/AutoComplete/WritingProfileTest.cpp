// The writing profile learned from a scripted dictation history.

#include <gtest/gtest.h>

#include "AutoComplete/PromptAssembly.h"
#include "AutoComplete/UserWritingProfile.h"

namespace {
QList<DictationHistory::HistoryEntry> history(const QList<std::pair<QString, QString>>& textsAndApps)
{
    QList<DictationHistory::HistoryEntry> out;
    for (const auto& [text, app] : textsAndApps)
        out.append({QUuid::createUuid(), text, QDateTime(), app.isEmpty() ? std::nullopt : std::optional(app)});
    return out;
}
}

TEST(UserWritingProfile, EmptyHistoryChangesNothing)
{
    UserWritingProfile profile([] { return QList<DictationHistory::HistoryEntry>{}; });
    profile.rebuild();
    EXPECT_TRUE(profile.signatureWords.isEmpty());
    EXPECT_EQ(profile.styleSummary(), QString());
}

TEST(UserWritingProfile, WordsPhrasesSentencesAndRegister)
{
    const auto entries = history({{QStringLiteral("Deploy the pipeline now, deploy it."), QStringLiteral("Terminal")},
                                  {QStringLiteral("We deploy twice. Twice a day?"), QStringLiteral("Terminal")},
                                  {QStringLiteral("I'm gonna check the pipeline"), QStringLiteral("Terminal")},
                                  {QStringLiteral("on the go"), QString()},
                                  {QStringLiteral("ok"), QStringLiteral("Mail")}});
    UserWritingProfile profile([&] { return entries; });
    profile.rebuild();
    EXPECT_EQ(profile.signatureWords, QStringList{QStringLiteral("deploy")}) << "pipeline and twice are seen twice only";
    EXPECT_EQ(profile.signaturePhrases, QStringList{QStringLiteral("the pipeline")}) << "'on the' is stop words only";
    // Sentences: "Deploy the pipeline now, deploy it" (6), "We deploy twice" (3), "Twice a day" (3),
    // "I'm gonna check the pipeline" (5), "on the go" (3), "ok" (1).
    EXPECT_DOUBLE_EQ(profile.avgSentenceLength, 21.0 / 6.0);
    EXPECT_DOUBLE_EQ(profile.styleIndicators.formalityScore, 0.0) << "i'm and gonna are casual";
    EXPECT_EQ(profile.recentSamples.size(), 3) << "'on the go' and 'ok' are under 10 characters";
    ASSERT_EQ(profile.appPatterns.size(), 1);
    EXPECT_EQ(profile.appPatterns.value(QStringLiteral("Terminal")).sampleCount, 3);
    EXPECT_EQ(profile.styleSummary(), QStringLiteral("casual, short sentences, vocab: deploy"));
}

TEST(UserWritingProfile, SamplesAndTheTypographicApostrophe)
{
    const auto entries = history({{QStringLiteral("Hello There World"), QString()},
                                  {QStringLiteral("hello there world"), QString()},
                                  {QString(201, QLatin1Char('a')), QString()},
                                  {QStringLiteral("I\u2019m fine, therefore"), QString()}});
    UserWritingProfile profile([&] { return entries; });
    profile.rebuild();
    EXPECT_EQ(profile.recentSamples, (QStringList{QStringLiteral("Hello There World"), QStringLiteral("I\u2019m fine, therefore")}));
    EXPECT_DOUBLE_EQ(profile.styleIndicators.formalityScore, 1.0);
    profile.styleIndicators.formalityScore = 0.6;
    profile.avgSentenceLength = 15;
    profile.signatureWords = {"a1", "a2", "a3", "a4", "a5", "a6"};
    EXPECT_EQ(profile.styleSummary(), QStringLiteral("long sentences, vocab: a1, a2, a3, a4, a5"));
    profile.styleIndicators.formalityScore = 0.65;
    profile.avgSentenceLength = 7.9;
    profile.signatureWords.clear();
    EXPECT_EQ(profile.styleSummary(), QStringLiteral("formal, short sentences"));
}

// What the profile gives the on-device instructions: nothing until the dictation history holds
// something, then the style line and the learned examples; dictating more changes them at the
// next rebuild.
TEST(UserWritingProfile, StyleBlockAndExamplesFollowTheDictationHistory)
{
    QList<DictationHistory::HistoryEntry> entries;
    UserWritingProfile profile([&] { return entries; });
    const auto instructions = [&] {
        return PromptAssembly::onDeviceInstructions(QStringLiteral("en"), profile.styleSummary(), QString(),
                                                    PromptAssembly::learnedExamples(profile.recentSamples, 4));
    };
    profile.rebuild();
    EXPECT_FALSE(instructions().contains(QStringLiteral("Style preferences")));
    EXPECT_TRUE(instructions().endsWith(PromptAssembly::exampleBlock(AppKind::other)));

    entries = history({{QStringLiteral("I'm gonna ship the release notes tonight"), QString()},
                       {QStringLiteral("Release notes are done, gonna ship the release now"), QString()},
                       {QStringLiteral("Can't wait to ship the next release"), QString()}});
    profile.rebuild();
    const QString styled = instructions();
    EXPECT_TRUE(styled.contains(QStringLiteral("never break the rules above):\n- casual, short sentences, vocab: release, ship\n"
                                               "Examples: \"I'm gonna ship the\" \u2192 \"release notes tonight\" | "
                                               "\"Release notes are done, gonna\" \u2192 \"ship the release now\"")))
        << qPrintable(styled);
    EXPECT_FALSE(styled.contains(PromptAssembly::exampleBlock(AppKind::other)));

    entries.prepend(history({{QStringLiteral("However, the release is therefore moved; furthermore the notes are late."), QString()}})
                        .front());
    profile.rebuild();
    EXPECT_TRUE(instructions().contains(QStringLiteral("Examples: \"However, the release is therefore moved;\" \u2192")))
        << "the newest dictation is the first example";
}
