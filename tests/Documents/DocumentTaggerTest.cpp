// The tagger's passes with scripted tokens (names, lemmas, language), and once with the system's
// analysis on real English text.

#include "Documents/Tagging/DocumentTagger.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using Kind = DocumentLanguageAnalysis::NameKind;

/// Names found wherever their text occurs; words split at non-letters with a lemma table.
class ScriptedAnalysis : public DocumentLanguageAnalysis {
public:
    QList<QPair<QString, Kind>> names;
    QHash<QString, QString> lemmas;
    std::optional<QString> language;
    int nameCalls = 0;

    QList<NameToken> nameTokens(const QString& text) override
    {
        ++nameCalls;
        QList<NameToken> out;
        for (const auto& [name, kind] : names)
            for (qsizetype at = text.indexOf(name); at >= 0; at = text.indexOf(name, at + name.size()))
                out.append({at, name.size(), kind});
        std::sort(out.begin(), out.end(), [](const NameToken& a, const NameToken& b) { return a.start < b.start; });
        return out;
    }
    QList<WordToken> wordTokens(const QString& text) override
    {
        QList<WordToken> out;
        static const QRegularExpression word(QStringLiteral("[\\w.]+"));
        for (auto it = word.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            out.append({m.capturedStart(), m.capturedLength(), lemmas.contains(m.captured()) ? std::optional(lemmas.value(m.captured())) : std::nullopt});
        }
        return out;
    }
    std::optional<QString> dominantLanguage(const QString&) override { return language; }
};

DocumentSection section(SectionType type, const QString& content, std::optional<QString> title = std::nullopt)
{
    DocumentSection s;
    s.type = type;
    s.content = content;
    s.title = std::move(title);
    return s;
}

QStringList tagNames(const QList<DocumentTag>& tags)
{
    QStringList out;
    for (const DocumentTag& t : tags)
        out.append(t.name);
    return out;
}

} // namespace

TEST(DocumentTagger, EmptyDocumentComesBackUnchanged)
{
    auto analysis = std::make_shared<ScriptedAnalysis>();
    analysis->language = QStringLiteral("en");
    ParsedDocument d;
    d.metadata.language = QStringLiteral("de");
    const ParsedDocument tagged = DocumentTagger(analysis).tag(d);
    EXPECT_TRUE(tagged.tags.isEmpty());
    EXPECT_EQ(tagged.metadata.language, QStringLiteral("de"));
}

TEST(DocumentTagger, StructureAndNameTags)
{
    auto analysis = std::make_shared<ScriptedAnalysis>();
    analysis->names = {{"Marie Curie", Kind::person}, {"Paris", Kind::place}, {"Paris", Kind::organization}, {"Al", Kind::person}};
    ParsedDocument d;
    d.sections = {section(SectionType::heading, "Heading", "Heading"), section(SectionType::chapter, "Chapter", "Chapter"),
                  section(SectionType::title, "Title", "Title"),
                  section(SectionType::paragraph, "Marie Curie met Al in Paris. Marie Curie, marie curie."),
                  section(SectionType::paragraph, "Marie Curie"), // 11 characters: analysed
                  section(SectionType::paragraph, "Paris: abcd")};
    const DocumentTagger tagger(analysis);
    const ParsedDocument tagged = tagger.addEntityTags(tagger.addStructureTags(d));
    EXPECT_EQ(tagNames(tagged.sections[0].tags), QStringList({"Section"}));
    EXPECT_EQ(tagged.sections[0].tags[0].type, TagType::section);
    EXPECT_EQ(tagged.sections[0].tags[0].confidence, 1.0);
    EXPECT_EQ(tagged.sections[1].tags[0].type, TagType::chapter);
    EXPECT_EQ(tagged.sections[2].tags[0].name, QStringLiteral("Title"));
    EXPECT_EQ(tagged.sections[2].tags[0].type, TagType::heading);
    EXPECT_EQ(tagNames(tagged.sections[3].tags), QStringList({"Marie Curie", "Paris", "Paris"}));
    EXPECT_EQ(tagged.sections[3].tags[1].type, TagType::location);
    EXPECT_EQ(tagged.sections[3].tags[2].type, TagType::organization);
    EXPECT_EQ(tagged.sections[3].tags[0].confidence, 0.8);
    EXPECT_FALSE(tagged.sections[3].tags[0].isUserDefined);
    EXPECT_EQ(tagNames(tagged.sections[4].tags), QStringList({"Marie Curie"}));
    EXPECT_EQ(tagNames(tagged.sections[5].tags), QStringList({"Paris", "Paris"}));

    ParsedDocument shortOnly;
    shortOnly.sections = {section(SectionType::paragraph, "Paris abcd")}; // 10 characters: passed over
    analysis->nameCalls = 0;
    EXPECT_TRUE(tagger.addEntityTags(shortOnly).sections[0].tags.isEmpty());
    EXPECT_EQ(analysis->nameCalls, 0);
}

TEST(DocumentTagger, KeywordsCountLemmasAndSkipNumbersAndStopWords)
{
    auto analysis = std::make_shared<ScriptedAnalysis>();
    analysis->lemmas = {{"cells", "cell"}};
    ParsedDocument d;
    QString text = QStringLiteral("cells cell cell cell cell cell photosynthesis photosynthesis photosynthesis lonely ");
    text += QStringLiteral("2024 2024 3.14 3.14 infinity infinity nan nan 0x1F 0x1F 1e5 1e5 cat cat about about the the ");
    d.sections = {section(SectionType::paragraph, text), section(SectionType::paragraph, QString())};
    const ParsedDocument tagged = DocumentTagger(analysis).addKeywordTags(d);
    ASSERT_EQ(tagNames(tagged.tags), QStringList({"Cell", "Photosynthesis"}));
    EXPECT_EQ(tagged.tags[0].confidence, 1.0);
    EXPECT_EQ(tagged.tags[1].confidence, 0.5);
    EXPECT_EQ(tagged.tags[0].type, TagType::keyword);

    QStringList many;
    for (int w = 0; w < 20; ++w)
        for (int c = 0; c < 2 + w; ++c)
            many.append(QStringLiteral("word%1").arg(QChar('a' + w)));
    ParsedDocument twenty;
    twenty.sections = {section(SectionType::paragraph, many.join(' '))};
    const ParsedDocument top = DocumentTagger(analysis).addKeywordTags(twenty);
    ASSERT_EQ(top.tags.size(), 15);
    EXPECT_EQ(top.tags[0].name, QStringLiteral("Wordt"));
    EXPECT_EQ(top.tags[0].confidence, 1.0);
    EXPECT_EQ(top.tags[14].name, QStringLiteral("Wordf"));

    for (const char* number : {"2024", "3.14", "infinity", "nan", "-1e5", "0x1F"})
        EXPECT_TRUE(DocumentTagger::readsAsNumber(QString::fromUtf8(number))) << number;
    for (const char* word : {"cells", " 12", "12abc", ""})
        EXPECT_FALSE(DocumentTagger::readsAsNumber(QString::fromUtf8(word))) << word;
    EXPECT_EQ(DocumentTagger::stopWords().size(), 134);
}

TEST(DocumentTagger, ClassifierRows)
{
    struct Row {
        SectionType type;
        std::optional<QString> title;
        QString content;
        QString tag;     // "" for none
        SectionType after;
        bool skip;
    };
    const Row rows[] = {
        {SectionType::heading, "References", "", "References", SectionType::reference, true},
        {SectionType::heading, "REFERENCES", "", "References", SectionType::reference, true},
        {SectionType::heading, "Reference List", "", "", SectionType::heading, false},
        {SectionType::heading, "Works Cited", "", "Bibliography", SectionType::bibliography, true},
        {SectionType::heading, "Appendix B: Survey Data", "", "Appendix", SectionType::paragraph, false},
        {SectionType::chapter, "Introduction", "", "Chapter", SectionType::chapter, false},
        {SectionType::heading, "Introduction", "", "Chapter", SectionType::chapter, false},
        {SectionType::paragraph, std::nullopt, "Contents\nOne\nTwo", "", SectionType::paragraph, false},
        {SectionType::paragraph, std::nullopt, "Index", "Index", SectionType::paragraph, true},
        {SectionType::list, "Table of  Contents", "", "Section", SectionType::list, true},
        {SectionType::heading, "Footnotes", "", "Section", SectionType::footnote, true},
    };
    auto analysis = std::make_shared<ScriptedAnalysis>();
    const DocumentTagger tagger(analysis);
    for (const Row& r : rows) {
        ParsedDocument d;
        DocumentSection s = section(r.type, r.content, r.title);
        // A matching row sets the flag whatever it was; without a match it stays.
        s.shouldSkipTTS = r.tag.isEmpty() ? false : !r.skip;
        d.sections = {s};
        const DocumentSection out = tagger.classifySections(d).sections[0];
        const QString label = r.title.value_or(r.content);
        EXPECT_EQ(out.type, r.after) << label.toStdString();
        EXPECT_EQ(out.shouldSkipTTS, r.skip) << label.toStdString();
        if (r.tag.isEmpty()) {
            EXPECT_TRUE(out.tags.isEmpty()) << label.toStdString();
        } else {
            ASSERT_EQ(out.tags.size(), 1) << label.toStdString();
            EXPECT_EQ(out.tags[0].name, r.tag);
            EXPECT_EQ(out.tags[0].confidence, 0.9);
        }
    }
    ParsedDocument chapter;
    chapter.sections = {section(SectionType::chapter, "Intro text", "Introduction")};
    EXPECT_EQ(tagNames(tagger.tag(chapter).sections[0].tags), QStringList({"Chapter", "Chapter"}));
}

TEST(DocumentTagger, SystemAnalysisOnEnglishText)
{
    const DocumentTagger tagger;
    ParsedDocument d;
    d.sections = {section(SectionType::heading, "Cells and energy", "Cells and energy"),
                  section(SectionType::paragraph, "Marie Curie studied cells in Paris. The cell uses energy, and every cell stores energy. "
                                                  "Dr Rosalind Franklin worked at the University of London on cells."),
                  section(SectionType::heading, "References", "References")};
    const ParsedDocument tagged = tagger.tag(d);
    EXPECT_EQ(tagged.metadata.language, QStringLiteral("en"));
    QStringList people, places, keywords;
    for (const DocumentTag& t : tagged.sections[1].tags) {
        if (t.type == TagType::person)
            people.append(t.name);
        if (t.type == TagType::location)
            places.append(t.name);
    }
    for (const DocumentTag& t : tagged.tags)
        keywords.append(t.name);
    EXPECT_TRUE(people.contains("Marie Curie")) << people.join(", ").toStdString();
    EXPECT_TRUE(people.contains("Rosalind Franklin")) << people.join(", ").toStdString();
    EXPECT_TRUE(places.contains("Paris")) << places.join(", ").toStdString();
    EXPECT_TRUE(keywords.contains("Cell")) << keywords.join(", ").toStdString();
    EXPECT_TRUE(keywords.contains("Energy")) << keywords.join(", ").toStdString();
    EXPECT_TRUE(tagged.sections[2].shouldSkipTTS);

    ParsedDocument numbers;
    numbers.sections = {section(SectionType::paragraph, "12345 67890")};
    EXPECT_EQ(tagger.tag(numbers).metadata.language, std::nullopt) << "no language is not English";
}

namespace {

/// The analysis's tokens as one line: names with their kind, words with their lemma.
QString nameLine(SystemLanguageAnalysis& analysis, const QString& text)
{
    QStringList out;
    for (const auto& t : analysis.nameTokens(text)) {
        const QString word = text.mid(t.start, t.length);
        if (!t.kind)
            out << word;
        else
            out << word + (*t.kind == Kind::person ? "=person" : *t.kind == Kind::organization ? "=organization" : "=place");
    }
    return out.join('|');
}

QString lemmaLine(SystemLanguageAnalysis& analysis, const QString& text)
{
    QStringList out;
    for (const auto& t : analysis.wordTokens(text))
        out << text.mid(t.start, t.length) + (t.lemma ? "=" + *t.lemma : QString());
    return out.join('|');
}

} // namespace

TEST(SystemLanguageAnalysis, NamesAtSentenceStartsAndLemmasOfRepeatedWords)
{
    SystemLanguageAnalysis analysis;
    const struct {
        const char* text;
        const char* names;
    } names[] = {
        {"The Big Apple. New York Times", "The|Big|Apple|New York Times=organization"},
        {"said: The Quick Fox\nThe Quick Fox ran", "said|The|Quick|Fox|The|Quick|Fox|ran"},
        {"Why? The Red Sea! The Red Sea  Anna Berg", "Why|The|Red|Sea|The|Red|Sea|Anna Berg=person"},
        {"we met Anna Berg in Springfield, then Dr Rosalind Franklin of Acme Corp", "we|met|Anna Berg=person|in|Springfield=place|then|Dr|Rosalind Franklin=person|of|Acme Corp=organization"},
        {"   Paris is big", "Paris=place|is|big"},
        // Headings and numbered parts are title-case phrases, not people.
        {"Chapter One\nIt was a dark night", "Chapter|One|It|was|a|dark|night"},
        {"as Section Two shows, and Part Three of Book Four", "as|Section|Two|shows|and|Part|Three|of|Book|Four"},
        {"intro\n  Getting Started Quickly \r\nthen Anna Berg spoke", "intro|Getting|Started|Quickly|then|Anna Berg=person|spoke"},
        {"Anna Berg", "Anna|Berg"},
    };
    for (const auto& row : names)
        EXPECT_EQ(nameLine(analysis, QString::fromUtf8(row.text)).toStdString(), row.names) << row.text;
    EXPECT_EQ(lemmaLine(analysis, "Cells cells running Running cells").toStdString(), "Cells=cell|cells=cell|running=running|Running=running|cells=cell");
}

// Capitalised runs that are places, bodies or plain title-case phrases are not stored as people;
// runs of the dictionary's proper names, words it does not know, or a name that "said" something are.
TEST(SystemLanguageAnalysis, PeopleAreToldFromPlacesBodiesAndTitleCasePhrases)
{
    SystemLanguageAnalysis analysis;
    const struct {
        const char* text;
        const char* names;
    } rows[] = {
        {"we flew to New York last week", "we|flew|to|New York=place|last|week"},
        {"a walk through Central Park at noon", "a|walk|through|Central Park=place|at|noon"},
        {"they live on Baker Street now", "they|live|on|Baker Street=place|now"},
        {"the board reads the Quarterly Review today", "the|board|reads|the|Quarterly|Review|today"},
        {"a note for the Board Of Directors soon", "a|note|for|the|Board Of Directors=organization|soon"},
        {"the Annual Budget is due", "the|Annual|Budget|is|due"},
        {"see you on Friday January first", "see|you|on|Friday|January|first"},
        {"notes by Ada Lovelace and Grace Hopper here", "notes|by|Ada Lovelace=person|and|Grace Hopper=person|here"},
        {"then Priya Raman joined", "then|Priya Raman=person|joined"},
        {"and Summer Rain said yes", "and|Summer Rain=person|said|yes"},
        {"we met Anna Berg's team", "we|met|Anna Berg's=person|team"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(nameLine(analysis, QString::fromUtf8(row.text)).toStdString(), row.names) << row.text;
}
