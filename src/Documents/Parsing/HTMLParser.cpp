#include "Documents/Parsing/DocumentParsers.h"

#include "Platform/IcuRegex.h"

#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

using namespace DocumentSectioning;

namespace {

const QSet<QByteArray>& blockElements()
{
    static const QSet<QByteArray> names{"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "li", "ul", "ol", "dl", "dt", "dd",
                                        "blockquote", "pre", "section", "article", "header", "footer", "nav", "aside",
                                        "main", "table", "tr", "figure", "figcaption", "address", "hr", "form", "fieldset"};
    return names;
}
const QSet<QByteArray>& hiddenElements()
{
    static const QSet<QByteArray> names{"head", "script", "style", "title", "noscript", "template", "meta", "link"};
    return names;
}

void endLine(QString& out)
{
    if (!out.isEmpty() && !out.endsWith(QLatin1Char('\n')))
        out += QLatin1Char('\n');
}

void flattenNode(xmlNode* node, QString& out, int depth)
{
    if (depth > 256)
        return;
    for (xmlNode* n = node; n; n = n->next) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            const QString raw = QString::fromUtf8(reinterpret_cast<const char*>(n->content));
            QString collapsed;
            collapsed.reserve(raw.size());
            bool space = !out.isEmpty() && (out.endsWith(QLatin1Char(' ')) || out.endsWith(QLatin1Char('\n')));
            if (out.isEmpty())
                space = true;
            for (const QChar c : raw) {
                if (c.isSpace() && c != QChar(0xA0)) {
                    if (!space)
                        collapsed += QLatin1Char(' ');
                    space = true;
                } else {
                    collapsed += c;
                    space = false;
                }
            }
            out += collapsed;
        } else if (n->type == XML_ELEMENT_NODE) {
            const QByteArray name = QByteArray(reinterpret_cast<const char*>(n->name)).toLower();
            if (hiddenElements().contains(name))
                continue;
            if (name == "br") {
                out += QLatin1Char('\n');
                continue;
            }
            const bool block = blockElements().contains(name);
            if (block)
                endLine(out);
            flattenNode(n->children, out, depth + 1);
            if (block) {
                while (out.endsWith(QLatin1Char(' ')))
                    out.chop(1);
                endLine(out);
            }
        }
    }
}

} // namespace

std::optional<QString> HTMLParser::flatten(const QByteArray& bytes)
{
    if (bytes.trimmed().isEmpty())
        return QString();
    const int options = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER | HTML_PARSE_COMPACT;
    htmlDocPtr doc = htmlReadMemory(bytes.constData(), int(std::min<qsizetype>(bytes.size(), INT_MAX)), nullptr, "UTF-8", options);
    if (!doc)
        return std::nullopt;
    QString out;
    flattenNode(xmlDocGetRootElement(doc), out, 0);
    xmlFreeDoc(doc);
    return out;
}

std::optional<QString> HTMLParser::extractTitle(const QString& markup)
{
    static const IcuRegex title = IcuRegex::must(QStringLiteral(R"(<title[^>]*>([^<]+)</title>)"), IcuRegex::CaseInsensitive);
    const auto match = title.firstMatch(markup);
    if (!match || !match->matched(1))
        return std::nullopt;
    return match->group(1);
}

QList<DocumentSection> HTMLParser::extractSections(const QString& markup, const QString& text)
{
    static const IcuRegex headings[] = {
        IcuRegex::must(QStringLiteral(R"(<h1[^>]*>([^<]+)</h1>)"), IcuRegex::CaseInsensitive),
        IcuRegex::must(QStringLiteral(R"(<h2[^>]*>([^<]+)</h2>)"), IcuRegex::CaseInsensitive),
        IcuRegex::must(QStringLiteral(R"(<h3[^>]*>([^<]+)</h3>)"), IcuRegex::CaseInsensitive),
        IcuRegex::must(QStringLiteral(R"(<h4[^>]*>([^<]+)</h4>)"), IcuRegex::CaseInsensitive),
    };
    QList<DocumentSection> sections;
    for (int level = 1; level <= 4; ++level) {
        for (const IcuRegex::Match& m : headings[level - 1].allMatches(markup)) {
            if (!m.matched(1))
                continue;
            const QString heading = m.group(1).trimmed();
            sections.append(section(heading, heading, level, level == 1 ? SectionType::chapter : SectionType::heading, m.start));
        }
    }
    if (!sections.isEmpty()) {
        // The page's body text is read too: its paragraphs take their place between the headings.
        sections.append(EPUBParser::paragraphSections(markup));
        sortSectionsByStart(sections);
        return sections;
    }
    for (const QString& piece : splitBlankLines(text)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            sections.append(section(std::nullopt, trimmed, 0, SectionType::paragraph));
    }
    if (sections.isEmpty())
        sections.append(section(std::nullopt, text, 0, SectionType::paragraph));
    return sections;
}

std::expected<ParsedDocument, DocumentError> HTMLParser::parse(const QString& path) const
{
    const auto bytes = readExisting(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    const auto text = flatten(*bytes);
    if (!text)
        return std::unexpected(DocumentError::parseError(QStringLiteral("Invalid HTML format")));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString markup = utf8.decode(*bytes);
    if (utf8.hasError())
        markup.clear();
    const QString title = extractTitle(markup).value_or(fileStem(path));
    return assemble(path, title, DocumentSourceType::html, extractSections(markup, *text), *text);
}
