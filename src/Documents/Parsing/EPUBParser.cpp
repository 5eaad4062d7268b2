#include "Documents/Parsing/DocumentParsers.h"

#include "Documents/Parsing/ZipArchive.h"
#include "Platform/IcuRegex.h"

#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

using namespace DocumentSectioning;

namespace {

std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

const IcuRegex& anyTag()
{
    static const IcuRegex re = IcuRegex::must(QStringLiteral("<[^>]+>"));
    return re;
}

struct Package {
    QStringList chapters;
    std::optional<QString> title;
    std::optional<QString> author;
};

using Failure = std::unexpected<DocumentError>;

std::expected<QString, DocumentError> findOPFPath(const ZipArchive& archive)
{
    const auto index = archive.locate(QStringLiteral("META-INF/container.xml"));
    if (!index)
        return Failure(DocumentError::parseError(QStringLiteral("Missing container.xml")));
    const auto bytes = archive.extract(*index);
    if (!bytes)
        return Failure(DocumentError::parseError(bytes.error()));
    const auto text = decodeUtf8(*bytes);
    if (!text)
        return Failure(DocumentError::parseError(QStringLiteral("Cannot read container.xml")));
    static const IcuRegex fullPath = IcuRegex::must(QStringLiteral(R"(full-path="([^"]+))"));
    const auto match = fullPath.firstMatch(*text);
    if (!match)
        return Failure(DocumentError::parseError(QStringLiteral("Cannot find OPF path in container.xml")));
    QString path = match->group(0);
    path.remove(QStringLiteral("full-path=\""));
    path.remove(QLatin1Char('"'));
    return path;
}

std::expected<Package, DocumentError> parseOPF(const ZipArchive& archive, const QString& opfPath)
{
    const auto index = archive.locate(opfPath);
    if (!index)
        return Failure(DocumentError::parseError(QStringLiteral("Missing content.opf at ") + opfPath));
    const auto bytes = archive.extract(*index);
    if (!bytes)
        return Failure(DocumentError::parseError(bytes.error()));
    const auto text = decodeUtf8(*bytes);
    if (!text)
        return Failure(DocumentError::parseError(QStringLiteral("Cannot read content.opf")));
    static const IcuRegex title = IcuRegex::must(QStringLiteral("<dc:title[^>]*>([^<]+)</dc:title>"));
    static const IcuRegex creator = IcuRegex::must(QStringLiteral("<dc:creator[^>]*>([^<]+)</dc:creator>"));
    static const IcuRegex idFirst = IcuRegex::must(QStringLiteral(R"re(<item[^>]*id="([^"]+)"[^>]*href="([^"]+)"[^>]*/>)re"));
    static const IcuRegex hrefFirst = IcuRegex::must(QStringLiteral(R"re(<item[^>]*href="([^"]+)"[^>]*id="([^"]+)"[^>]*/>)re"));
    static const IcuRegex itemref = IcuRegex::must(QStringLiteral(R"re(<itemref[^>]*idref="([^"]+)"[^>]*/>)re"));
    Package package;
    if (const auto m = title.firstMatch(*text); m && m->matched(1))
        package.title = m->group(1);
    if (const auto m = creator.firstMatch(*text); m && m->matched(1))
        package.author = m->group(1);
    QHash<QString, QString> manifest;
    for (const auto& m : idFirst.allMatches(*text))
        if (m.matched(1) && m.matched(2))
            manifest.insert(m.group(1), m.group(2));
    for (const auto& m : hrefFirst.allMatches(*text))
        if (m.matched(1) && m.matched(2))
            manifest.insert(m.group(2), m.group(1));
    for (const auto& m : itemref.allMatches(*text))
        if (m.matched(1) && manifest.contains(m.group(1)))
            package.chapters.append(manifest.value(m.group(1)));
    return package;
}

} // namespace

QList<DocumentSection> EPUBParser::paragraphSections(const QString& markup)
{
    static const IcuRegex paragraph = IcuRegex::must(QStringLiteral(R"(<p[^>]*>([\s\S]*?)</p>)"), IcuRegex::CaseInsensitive);
    QList<DocumentSection> sections;
    for (const auto& m : paragraph.allMatches(markup)) {
        if (!m.matched(1))
            continue;
        QString text = anyTag().replaceAll(m.group(1), QString()).trimmed();
        text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
        text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
        text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
        if (DocumentText::characterCount(text) >= 6)
            sections.append(section(std::nullopt, text, 0, SectionType::paragraph, m.start));
    }
    return sections;
}

QList<DocumentSection> EPUBParser::extractSections(const QString& chapter)
{
    static const IcuRegex script = IcuRegex::must(QStringLiteral(R"(<script[^>]*>[\s\S]*?</script>)"));
    static const IcuRegex style = IcuRegex::must(QStringLiteral(R"(<style[^>]*>[\s\S]*?</style>)"));
    static const IcuRegex headings[] = {
        IcuRegex::must(QStringLiteral(R"(<h1[^>]*>([\s\S]*?)</h1>)"), IcuRegex::CaseInsensitive),
        IcuRegex::must(QStringLiteral(R"(<h2[^>]*>([\s\S]*?)</h2>)"), IcuRegex::CaseInsensitive),
        IcuRegex::must(QStringLiteral(R"(<h3[^>]*>([\s\S]*?)</h3>)"), IcuRegex::CaseInsensitive),
    };
    static const IcuRegex spaces = IcuRegex::must(QStringLiteral(R"(\s+)"));
    QList<DocumentSection> sections;
    for (int level = 1; level <= 3; ++level) {
        for (const auto& m : headings[level - 1].allMatches(chapter)) {
            if (!m.matched(1))
                continue;
            const QString heading = anyTag().replaceAll(m.group(1), QString()).trimmed();
            if (!heading.isEmpty())
                sections.append(section(heading, heading, level, level == 1 ? SectionType::chapter : SectionType::heading, m.start));
        }
    }
    sections.append(paragraphSections(chapter));
    sortSectionsByStart(sections);
    if (!sections.isEmpty())
        return sections;
    const QString cleaned = style.replaceAll(script.replaceAll(chapter, QString()), QString());
    const QString flat = spaces.replaceAll(anyTag().replaceAll(cleaned, QStringLiteral(" ")), QStringLiteral(" ")).trimmed();
    if (!flat.isEmpty())
        sections.append(section(std::nullopt, flat, 0, SectionType::paragraph));
    return sections;
}

std::expected<ParsedDocument, DocumentError> EPUBParser::parse(const QString& path) const
{
    if (!QFileInfo(path).isFile())
        return std::unexpected(DocumentError::fileNotFound());
    const auto archive = ZipArchive::open(path);
    if (!archive)
        return std::unexpected(DocumentError::parseError(QStringLiteral("Cannot open EPUB archive")));
    const auto opfPath = findOPFPath(*archive);
    if (!opfPath)
        return std::unexpected(opfPath.error());
    const auto package = parseOPF(*archive, *opfPath);
    if (!package)
        return std::unexpected(package.error());
    const qsizetype slash = opfPath->lastIndexOf(QLatin1Char('/'));
    const QString base = slash >= 0 ? opfPath->left(slash) : QString();
    QList<DocumentSection> sections;
    for (const QString& chapter : package->chapters) {
        const QString entry = base.isEmpty() ? chapter : base + QLatin1Char('/') + chapter;
        const auto index = archive->locate(entry);
        if (!index)
            continue;
        const auto bytes = archive->extract(*index);
        if (!bytes)
            return std::unexpected(DocumentError::parseError(bytes.error()));
        const auto text = decodeUtf8(*bytes);
        if (!text)
            continue;
        sections.append(extractSections(*text));
    }
    QStringList contents;
    for (const DocumentSection& s : sections)
        contents.append(s.content);
    ParsedDocument document = assemble(path, package->title.value_or(fileStem(path)), DocumentSourceType::epub, sections,
                                       contents.join(QLatin1Char(' ')));
    document.author = package->author;
    return document;
}
