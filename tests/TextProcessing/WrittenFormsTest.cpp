// Dictated sentences through the whole text pipeline, by class of written form (cardinals past
// the trillions, decimals, times, dates and years, money, measures, phone numbers, addresses,
// ordinals, codes, percentages, runs that must stay as spoken, and marks spoken or written that
// the clean-up must keep). The sentences and what a person writes for them are in
// tests/fixtures/text/written-forms.tsv; each class is one test.

#include "TextCases.h"

#include "Platform/SettingsStore.h"

#include <QFile>
#include <QMap>

#include "TestSupport.h"

namespace {

struct Row {
    QString spoken;
    QString written;
    int line = 0;
};

/// The rows of each "[class]" of the fixture, in file order.
QMap<QString, std::vector<Row>> readTable()
{
    QMap<QString, std::vector<Row>> table;
    QFile file(TestSupport::fixture("text/written-forms.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return table;
    QString current;
    int number = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).chopped(1);
        ++number;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            current = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype tab = line.indexOf('\t');
        if (tab > 0)
            table[current].push_back({line.left(tab), line.mid(tab + 1), number});
        else
            table[current].push_back({line, QStringLiteral("<no tab on this line>"), number});
    }
    return table;
}

const std::vector<std::string> kClasses = {"cardinals", "decimals", "times", "dates and years", "money", "measures", "phone numbers",
                                           "addresses", "ordinals", "codes and digits", "percentages and fractions", "left as spoken",
                                           "spoken punctuation"};

class WrittenForms : public testing::TestWithParam<std::string> {};

} // namespace

TEST(WrittenFormsTable, EveryClassOfTheFixtureIsTested)
{
    const auto table = readTable();
    QStringList tested;
    for (const std::string& name : kClasses)
        tested << QString::fromStdString(name);
    tested.sort();
    EXPECT_EQ(QStringList(table.keys()).join(", ").toStdString(), tested.join(", ").toStdString());
    size_t rows = 0;
    for (const auto& rowsOfClass : table)
        rows += rowsOfClass.size();
    EXPECT_GE(rows, 250u);
}

TEST_P(WrittenForms, SentencesComeOutAsAPersonWritesThem)
{
    const auto table = readTable();
    const QString name = QString::fromStdString(GetParam());
    ASSERT_TRUE(table.contains(name)) << "no class [" << GetParam() << "] in the fixture";
    for (const Row& row : table.value(name)) {
        EXPECT_EQ(throughPipeline(row.spoken).toStdString(), row.written.toStdString())
            << "line " << row.line << ", spoken: \"" << row.spoken.toStdString() << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P(ByClass, WrittenForms, testing::ValuesIn(kClasses), [](const testing::TestParamInfo<std::string>& info) {
    QString name;
    for (const QString& word : QString::fromStdString(info.param).split(' '))
        name += word.left(1).toUpper() + word.mid(1);
    return name.toStdString();
});

// With automatic punctuation off the marks inside written numbers and addresses stay (only
// sentence punctuation goes); with written numbers off only addresses are written, spelled
// ones included.
TEST(WrittenFormsSettings, PunctuationOffKeepsNumbersWholeAndDigitsOffKeepsWords)
{
    const std::vector<TextCase> punctuationOff = {
        {"the ratio is two point seven one eight period", "The ratio is 2.718"},
        {"the ticket costs twelve dollars ninety five comma thanks", "The ticket costs $12.95 thanks"},
        {"the meeting is at three thirty period", "The meeting is at 3:30"},
        {"write to j o h n at example dot com period", "Write to john@example.com"},
        {"the router is at ten dot zero dot zero dot one", "The router is at 10.0.0.1"},
        {"we sold three hundred forty five thousand units", "We sold 345,000 units"},
        {"call plus one four one five five five five one two three four", "Call +1 415-555-1234"},
    };
    expectCases([](const QString& s) { return throughPipeline(s, false); }, punctuationOff);

    SettingsStore::shared().setBool("writeNumbersAsDigits", false);
    expectCases([](const QString& s) { return throughPipeline(s); }, {
        {"the ratio is two point seven one eight", "The ratio is two point seven one eight"},
        {"he was born in seventeen seventy six", "He was born in seventeen seventy six"},
        {"the router is at ten dot zero dot zero dot one", "The router is at ten dot zero dot zero dot one"},
        {"write to j o h n at example dot com", "Write to john@example.com"},
        {"visit w w w dot example dot com", "Visit www.example.com"},
    });
}
