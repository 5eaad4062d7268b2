// The ":" shortcode lookup.

#include <gtest/gtest.h>

#include "AutoComplete/EmojiSuggester.h"

TEST(EmojiSuggester, Lookup)
{
    struct Case {
        QString typed;
        QString emoji; ///< empty: nothing
        int length;
    };
    const Case cases[] = {
        {QStringLiteral(":fire"), QStringLiteral("\U0001F525"), 5},
        {QStringLiteral("so hot :fire"), QStringLiteral("\U0001F525"), 5},
        {QStringLiteral("line\n:fire"), QStringLiteral("\U0001F525"), 5},
        {QStringLiteral("a:fire"), QString(), 0},
        {QStringLiteral(":SMILE"), QStringLiteral("\U0001F604"), 6},
        {QStringLiteral(":x"), QStringLiteral("\u274C"), 2},
        {QStringLiteral(":v"), QStringLiteral("\u270C\uFE0F"), 2},
        {QStringLiteral(":s"), QString(), 0},
        {QStringLiteral(":sm"), QStringLiteral("\U0001F604"), 3},
        {QStringLiteral(":th"), QStringLiteral("\U0001F914"), 3},
        {QStringLiteral(":he"), QStringLiteral("\u2764\uFE0F"), 3},
        {QStringLiteral(":roc"), QStringLiteral("\U0001F680"), 4},
        {QStringLiteral(":star"), QStringLiteral("\u2B50"), 5},
        {QStringLiteral(":100"), QStringLiteral("\U0001F4AF"), 4},
        {QStringLiteral(":"), QString(), 0},
        {QStringLiteral(": "), QString(), 0},
        {QStringLiteral(":)"), QString(), 0},
        {QStringLiteral(":zzzz"), QString(), 0},
        {QStringLiteral(":") + QString(33, QLatin1Char('a')), QString(), 0},
        {QStringLiteral(" ::fire"), QString(), 0},
    };
    for (const Case& c : cases) {
        const auto got = EmojiSuggester::suggest(c.typed);
        if (c.emoji.isEmpty()) {
            EXPECT_FALSE(got) << c.typed.toStdString();
        } else {
            ASSERT_TRUE(got) << c.typed.toStdString();
            EXPECT_EQ(got->first, c.emoji) << c.typed.toStdString();
            EXPECT_EQ(got->second, c.length) << c.typed.toStdString();
        }
    }
    EXPECT_EQ(EmojiSuggester::shortcodes().size(), 109);
    EXPECT_EQ(EmojiSuggester::shortcodes().value(QStringLiteral("rocket_ship")), EmojiSuggester::shortcodes().value(QStringLiteral("rocket")));
}
