#include "Platform/IcuRegex.h"
#include "Platform/JsonCodec.h"
#include "Platform/TextUnits.h"
#include "Platform/AppPaths.h"

#include <QFile>
#include <gtest/gtest.h>

#include "TestSupport.h"

TEST(IcuRegex, SpeaksIcuSyntax)
{
    // Look-behind and Unicode word boundaries: what the text rules rely on.
    auto re = IcuRegex::compile(R"((?<=\d)\s*percent\b)", IcuRegex::CaseInsensitive);
    ASSERT_TRUE(re.has_value()) << re.error().toStdString();
    EXPECT_EQ(re->replaceAll("50 Percent of 3 percentages", "%"), QString("50% of 3 percentages"));
    auto word = IcuRegex::must(R"(\bcafé\b)");
    EXPECT_TRUE(word.contains("un café noir"));
    EXPECT_EQ(IcuRegex::must("(\\w+)@(\\w+)").replaceAll("ä@ö", "$2@$1"), QString("ö@ä"));
}

TEST(IcuRegex, BadPatternIsAnErrorAndMatchesAreUtf16)
{
    auto bad = IcuRegex::compile("(unclosed");
    ASSERT_FALSE(bad.has_value());
    EXPECT_TRUE(bad.error().contains("U_REGEX"));
    const QString text = QString::fromUtf8("👋 ab 12 cd 345");
    auto matches = IcuRegex::must(R"(\d+)").allMatches(text);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].start, 6); // the emoji is two UTF-16 units
    EXPECT_EQ(text.mid(matches[1].start, matches[1].length), QString("345"));
    EXPECT_EQ(IcuRegex::must(R"(\d+)").replaceAll(text, [](const IcuRegex::Match& m) { return QString::number(m.group(0).toInt() * 2); }),
              QString::fromUtf8("👋 ab 24 cd 690"));
    const QString literal = "a.b*c\\E(d)";
    EXPECT_TRUE(IcuRegex::must(IcuRegex::escape(literal)).matches(literal));
    EXPECT_FALSE(IcuRegex::must(IcuRegex::escape("a.b")).matches("axb"));
}

TEST(TextUnits, CountsGraphemesCodePointsAndUnits)
{
    const QString text = QString::fromUtf8("Gru\u0308ße 👋🏽 done"); // u + combining diaeresis
    EXPECT_EQ(TextUnits::graphemeCount(text), 12);
    EXPECT_EQ(TextUnits::graphemes(text).at(2), QString::fromUtf8("u\u0308"));
    EXPECT_EQ(TextUnits::prefixGraphemes(text, 7), QString::fromUtf8("Gru\u0308ße 👋🏽"));
    EXPECT_EQ(TextUnits::suffixGraphemes(text, 4), QString("done"));
    EXPECT_EQ(TextUnits::codePointCount(QString::fromUtf8("a👋b")), 3);
    EXPECT_EQ(TextUnits::utf16FromCodePoint(QString::fromUtf8("a👋b"), 2), 3);
    EXPECT_EQ(TextUnits::codePointFromUtf16(QString::fromUtf8("a👋b"), 3), 2);
    EXPECT_EQ(TextUnits::graphemeCount(""), 0);
    // Texts below the combining marks count one grapheme per unit, but CR LF is one.
    const std::pair<const char*, qsizetype> counts[] = {
        {"plain ASCII", 11}, {"caf\u00e9 \u00ff\u02ff", 7}, {"a\r\nb", 3}, {"a\rb\n", 4}, {"a\u0301b", 2}, {"\u00ad\t", 2}};
    for (const auto& [utf8, graphemes] : counts)
        EXPECT_EQ(TextUnits::graphemeCount(QString::fromUtf8(utf8)), graphemes) << utf8;
}

TEST(TextUnits, PictographsAreTheCharactersNoKeyboardLayoutHas)
{
    // Letters of any script, accents, dashes and typographic quotes are on some layout's keys.
    const std::pair<const char*, bool> cases[] = {
        {"plain ASCII", false}, {"Crème brûlée – naïve café", false}, {"“quoted” €5 ©", false},
        {"Привет 你好", false}, {"", false},
        {"done 🙂", true}, {"👋🏽", true}, {"❤️", true}, {"☀ sunny", true}, {"⭐", true},
        {"✔ done", true}, {"flag 🇩🇪", true}, {"🧑‍💻", true},
    };
    for (const auto& [utf8, pictographs] : cases)
        EXPECT_EQ(TextUnits::hasPictographs(QString::fromUtf8(utf8)), pictographs) << utf8;
}

TEST(JsonCodec, DatesAreSecondsSince2001AndReadersAreLenient)
{
    const QDateTime reference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_DOUBLE_EQ(JsonCodec::referenceSeconds(reference), 0.0);
    EXPECT_EQ(JsonCodec::dateFromReference(86400.5), reference.addMSecs(86400500));
    const auto o = *JsonCodec::decodeObject(R"({"d":-1.5,"s":"x","n":"3","b":"AAH/","bad":"%%"})");
    EXPECT_EQ(JsonCodec::date(o, "d"), reference.addMSecs(-1500));
    EXPECT_FALSE(JsonCodec::number(o, "n").has_value()); // a string is not a number
    EXPECT_EQ(*JsonCodec::bytes(o, "b"), QByteArray("\x00\x01\xff", 3));
    EXPECT_FALSE(JsonCodec::bytes(o, "bad").has_value());
    EXPECT_FALSE(JsonCodec::decodeObject("[1]").has_value());
    EXPECT_FALSE(JsonCodec::decodeObject("").has_value());
    EXPECT_EQ(JsonCodec::encode(QJsonObject{{"a", 1}}), QByteArray(R"({"a":1})"));
}

TEST(AppPaths, PortableRootAndFolderCreation)
{
    const QString home = TestSupport::homeFolder();
    EXPECT_EQ(AppPaths::dataFolder(), home + "/data/Halcyra");
    EXPECT_EQ(AppPaths::dataSubfolder("Voices"), home + "/data/Halcyra/Voices");
    EXPECT_TRUE(AppPaths::configFolder().startsWith(home));
    ASSERT_TRUE(AppPaths::ensureFolder(AppPaths::dataSubfolder("a/b")).has_value());
    // A regular file in the way gives an error, not a folder.
    QFile blocker(home + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(AppPaths::ensureFolder(home + "/blocker/sub").has_value());
    EXPECT_FALSE(AppPaths::ensureFolder(home + "/blocker").has_value());
}
