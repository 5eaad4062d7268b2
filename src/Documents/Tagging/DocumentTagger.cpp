#include "Documents/Tagging/DocumentTagger.h"

#include "Platform/IcuRegex.h"
#include "Platform/TextUnits.h"

#include <QHash>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>

namespace {

DocumentTag makeTag(const QString& name, TagType type, double confidence)
{
    DocumentTag tag;
    tag.name = name;
    tag.type = type;
    tag.confidence = confidence;
    return tag;
}

QString capitalized(const QString& word)
{
    QString out = word.toLower();
    bool start = true;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i].isLetterOrNumber()) {
            if (start)
                out[i] = out[i].toUpper();
            start = false;
        } else {
            start = true;
        }
    }
    return out;
}

QString trimSpacesAndTabs(const QString& text)
{
    qsizetype a = 0, b = text.size();
    while (a < b && (text[a] == QLatin1Char(' ') || text[a] == QLatin1Char('\t')))
        ++a;
    while (b > a && (text[b - 1] == QLatin1Char(' ') || text[b - 1] == QLatin1Char('\t')))
        --b;
    return text.mid(a, b - a);
}

} // namespace

DocumentTagger::DocumentTagger(std::shared_ptr<DocumentLanguageAnalysis> analysis)
    : m_analysis(analysis ? std::move(analysis) : std::make_shared<SystemLanguageAnalysis>())
{
}

const QSet<QString>& DocumentTagger::stopWords()
{
    static const QSet<QString> words = [] {
        const char* list =
            "the a an and or but in on at to for of with by from as is was are were been be have has had do does did will would "
            "could should may might must shall can need this that these those i you he she it we they what which who whom when "
            "where why how all each every both few more most other some such no nor not only own same so than too very just also "
            "now here there then about above after again against before below between into through during out off over under "
            "further once any if because until while your its their his her my our me him us them being having doing much many "
            "even still yet already always never often sometimes usually however therefore thus hence";
        QSet<QString> set;
        for (const QString& w : QString::fromLatin1(list).split(QLatin1Char(' ')))
            set.insert(w);
        return set;
    }();
    return words;
}

const QList<DocumentTagger::SectionPattern>& DocumentTagger::sectionPatterns()
{
    static const QList<SectionPattern> rows{
        {QStringLiteral(R"((?i)^references?$)"), TagType::references, SectionType::reference, true},
        {QStringLiteral(R"((?i)^bibliography$)"), TagType::bibliography, SectionType::bibliography, true},
        {QStringLiteral(R"((?i)^works?\s+cited$)"), TagType::bibliography, SectionType::bibliography, true},
        {QStringLiteral(R"((?i)^appendix)"), TagType::appendix, SectionType::paragraph, false},
        {QStringLiteral(R"((?i)^appendices)"), TagType::appendix, SectionType::paragraph, false},
        {QStringLiteral(R"((?i)^glossary$)"), TagType::glossary, SectionType::paragraph, false},
        {QStringLiteral(R"((?i)^index$)"), TagType::index, SectionType::paragraph, true},
        {QStringLiteral(R"((?i)^table\s+of\s+contents$)"), TagType::section, SectionType::tableOfContents, true},
        {QStringLiteral(R"((?i)^contents$)"), TagType::section, SectionType::tableOfContents, true},
        {QStringLiteral(R"((?i)^acknowledgements?$)"), TagType::section, SectionType::paragraph, false},
        {QStringLiteral(R"((?i)^abstract$)"), TagType::section, SectionType::paragraph, false},
        {QStringLiteral(R"((?i)^summary$)"), TagType::section, SectionType::paragraph, false},
        {QStringLiteral(R"((?i)^introduction$)"), TagType::chapter, SectionType::chapter, false},
        {QStringLiteral(R"((?i)^conclusion$)"), TagType::chapter, SectionType::chapter, false},
        {QStringLiteral(R"((?i)^footnotes?$)"), TagType::section, SectionType::footnote, true},
    };
    return rows;
}

bool DocumentTagger::readsAsNumber(const QString& word)
{
    const QByteArray bytes = word.toUtf8();
    if (bytes.isEmpty() || std::isspace(static_cast<unsigned char>(bytes[0])))
        return false;
    // strtod follows the C locale; the app never changes LC_NUMERIC.
    char* end = nullptr;
    errno = 0;
    std::strtod(bytes.constData(), &end);
    return end != bytes.constData() && *end == '\0';
}

ParsedDocument DocumentTagger::tag(const ParsedDocument& document) const
{
    return detectLanguage(classifySections(addKeywordTags(addEntityTags(addStructureTags(document)))));
}

ParsedDocument DocumentTagger::addStructureTags(const ParsedDocument& document) const
{
    ParsedDocument out = document;
    for (DocumentSection& s : out.sections) {
        if (s.type == SectionType::title)
            s.tags.append(makeTag(QStringLiteral("Title"), TagType::heading, 1.0));
        else if (s.type == SectionType::chapter)
            s.tags.append(makeTag(QStringLiteral("Chapter"), TagType::chapter, 1.0));
        else if (s.type == SectionType::heading)
            s.tags.append(makeTag(QStringLiteral("Section"), TagType::section, 1.0));
    }
    return out;
}

ParsedDocument DocumentTagger::addEntityTags(const ParsedDocument& document) const
{
    ParsedDocument out = document;
    for (DocumentSection& s : out.sections) {
        if (TextUnits::graphemeCount(s.content) <= 10)
            continue;
        for (const auto& token : m_analysis->nameTokens(s.content)) {
            if (!token.kind)
                continue;
            const QString name = trimSpacesAndTabs(s.content.mid(token.start, token.length));
            if (TextUnits::graphemeCount(name) < 3)
                continue;
            const TagType type = *token.kind == DocumentLanguageAnalysis::NameKind::person         ? TagType::person
                                 : *token.kind == DocumentLanguageAnalysis::NameKind::organization ? TagType::organization
                                                                                                   : TagType::location;
            const bool known = std::any_of(s.tags.cbegin(), s.tags.cend(), [&](const DocumentTag& t) {
                return t.type == type && t.name.toLower() == name.toLower();
            });
            if (!known)
                s.tags.append(makeTag(name, type, 0.8));
        }
    }
    return out;
}

ParsedDocument DocumentTagger::addKeywordTags(const ParsedDocument& document) const
{
    ParsedDocument out = document;
    QStringList contents;
    for (const DocumentSection& s : document.sections)
        contents.append(s.content);
    const QString text = contents.join(QLatin1Char(' '));
    QHash<QString, int> counts;
    QStringList order; // first appearance, so equal counts keep a stable order
    for (const auto& token : m_analysis->wordTokens(text)) {
        const QString word = token.lemma.value_or(text.mid(token.start, token.length)).toLower();
        if (stopWords().contains(word) || TextUnits::graphemeCount(word) <= 3 || readsAsNumber(word))
            continue;
        if (!counts.contains(word))
            order.append(word);
        ++counts[word];
    }
    int maximum = 1;
    for (int c : std::as_const(counts))
        maximum = std::max(maximum, c);
    QStringList keywords;
    for (const QString& w : order)
        if (counts.value(w) >= 2)
            keywords.append(w);
    std::stable_sort(keywords.begin(), keywords.end(), [&](const QString& a, const QString& b) { return counts.value(a) > counts.value(b); });
    for (qsizetype i = 0; i < std::min<qsizetype>(15, keywords.size()); ++i)
        out.tags.append(makeTag(capitalized(keywords[i]), TagType::keyword, double(counts.value(keywords[i])) / double(maximum)));
    return out;
}

ParsedDocument DocumentTagger::classifySections(const ParsedDocument& document) const
{
    static const QList<IcuRegex> compiled = [] {
        QList<IcuRegex> list;
        for (const SectionPattern& row : sectionPatterns())
            list.append(IcuRegex::must(row.pattern));
        return list;
    }();
    ParsedDocument out = document;
    for (DocumentSection& s : out.sections) {
        const QString subject = (s.title ? *s.title : TextUnits::prefixGraphemes(s.content, 50)).trimmed();
        for (qsizetype row = 0; row < compiled.size(); ++row) {
            if (!compiled[row].contains(subject))
                continue;
            const SectionPattern& p = sectionPatterns()[row];
            s.tags.append(makeTag(DocumentEnums::displayName(p.tagType), p.tagType, 0.9));
            if (s.type == SectionType::heading || s.type == SectionType::paragraph)
                s.type = p.sectionType;
            s.shouldSkipTTS = p.shouldSkipTTS;
            break;
        }
    }
    return out;
}

ParsedDocument DocumentTagger::detectLanguage(const ParsedDocument& document) const
{
    if (document.sections.isEmpty())
        return document;
    ParsedDocument out = document;
    QStringList contents;
    for (const DocumentSection& s : document.sections)
        contents.append(s.content);
    if (const auto language = m_analysis->dominantLanguage(contents.join(QLatin1Char(' '))))
        out.metadata.language = *language;
    return out;
}
