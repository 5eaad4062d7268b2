#include "Documents/Parsing/DocumentParsers.h"

#include "Base/DebugConsole.h"
#include "Documents/Parsing/MarkupReader.h"
#include "Documents/Parsing/ZipArchive.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>

using namespace DocumentSectioning;

namespace {

/// The container and the package are small files; anything far larger is not one.
constexpr qint64 kPackageLimit = 16LL * 1024 * 1024;

using Failure = std::unexpected<DocumentError>;

struct XmlFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlFree>;

/// An XML file as a tree: libxml2's parser, recovering from errors, never fetching anything and
/// expanding no entity of its own (only the five predefined ones).
XmlDocument parseXml(const QByteArray& bytes)
{
    const int options = XML_PARSE_NONET | XML_PARSE_RECOVER | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    return XmlDocument(xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr, options));
}

bool named(const xmlNode* n, const char* localName)
{
    return n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>(localName)) == 0;
}

QString attribute(const xmlNode* n, const char* name)
{
    for (const xmlAttr* a = n->properties; a; a = a->next) {
        if (xmlStrcmp(a->name, reinterpret_cast<const xmlChar*>(name)) != 0)
            continue;
        QString value;
        for (const xmlNode* c = a->children; c; c = c->next)
            if (c->type == XML_TEXT_NODE && c->content)
                value += QString::fromUtf8(reinterpret_cast<const char*>(c->content));
        return value;
    }
    return {};
}

/// The element's own text (text children only: an entity reference is never followed).
QString ownText(const xmlNode* n)
{
    QString text;
    for (const xmlNode* c = n->children; c; c = c->next)
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
            text += QString::fromUtf8(reinterpret_cast<const char*>(c->content));
    return text;
}

/// Every element of the tree in document order, without recursion.
template <typename F>
void forEachElement(xmlNode* root, F&& visit)
{
    for (xmlNode* n = root; n;) {
        if (n->type == XML_ELEMENT_NODE)
            visit(n);
        if (n->children && n->type == XML_ELEMENT_NODE) {
            n = n->children;
            continue;
        }
        while (n && !n->next && n != root)
            n = n->parent;
        if (!n || n == root)
            break;
        n = n->next;
    }
}

bool inDublinCore(const xmlNode* n)
{
    static const xmlChar* dc = reinterpret_cast<const xmlChar*>("http://purl.org/dc/elements/1.1/");
    if (n->ns)
        return (n->ns->href && xmlStrcmp(n->ns->href, dc) == 0) || (n->ns->prefix && xmlStrcmp(n->ns->prefix, reinterpret_cast<const xmlChar*>("dc")) == 0);
    return false;
}

struct Package {
    QStringList chapters; ///< hrefs in spine order, as written
    std::optional<QString> title;
    std::optional<QString> author;
};

std::expected<QByteArray, DocumentError> extractWithin(const ZipArchive& archive, qint64 index, qint64 limit, ParseLimits& limits)
{
    auto bytes = archive.extract(index, limit);
    if (!bytes)
        return Failure(DocumentError::parseError(bytes.error()));
    if (auto tooMuch = limits.takeArchiveBytes(bytes->size()))
        return Failure(*tooMuch);
    return *bytes;
}

std::expected<QString, DocumentError> findOPFPath(const ZipArchive& archive, ParseLimits& limits)
{
    const auto index = archive.locate(QStringLiteral("META-INF/container.xml"));
    if (!index)
        return Failure(DocumentError::parseError(QStringLiteral("Missing container.xml")));
    const auto bytes = extractWithin(archive, *index, kPackageLimit, limits);
    if (!bytes)
        return Failure(bytes.error());
    const XmlDocument doc = DocumentSectioning::decodeText(*bytes) ? parseXml(*bytes) : nullptr;
    if (!doc)
        return Failure(DocumentError::parseError(QStringLiteral("Cannot read container.xml")));
    // The first rootfile wins; its media type is not looked at.
    QString path;
    forEachElement(xmlDocGetRootElement(doc.get()), [&](xmlNode* n) {
        if (path.isEmpty() && named(n, "rootfile"))
            path = attribute(n, "full-path");
    });
    if (path.isEmpty())
        return Failure(DocumentError::parseError(QStringLiteral("Cannot find OPF path in container.xml")));
    return path;
}

std::expected<Package, DocumentError> parseOPF(const ZipArchive& archive, const QString& opfPath, ParseLimits& limits)
{
    const auto index = archive.locate(opfPath);
    if (!index)
        return Failure(DocumentError::parseError(QStringLiteral("Missing content.opf at ") + opfPath));
    const auto bytes = extractWithin(archive, *index, kPackageLimit, limits);
    if (!bytes)
        return Failure(bytes.error());
    const XmlDocument doc = parseXml(*bytes);
    if (!doc || !xmlDocGetRootElement(doc.get()))
        return Failure(DocumentError::parseError(QStringLiteral("Cannot read content.opf")));
    Package package;
    QHash<QString, QString> manifest;
    QStringList spine;
    forEachElement(xmlDocGetRootElement(doc.get()), [&](xmlNode* n) {
        if (named(n, "title") && inDublinCore(n) && !package.title) {
            const QString title = ownText(n).trimmed();
            if (!title.isEmpty())
                package.title = title;
        } else if (named(n, "creator") && inDublinCore(n) && !package.author) {
            const QString author = ownText(n).trimmed();
            if (!author.isEmpty())
                package.author = author;
        } else if (named(n, "item")) {
            const QString id = attribute(n, "id"), href = attribute(n, "href");
            if (!id.isEmpty() && !href.isEmpty())
                manifest.insert(id, href);
        } else if (named(n, "itemref")) {
            spine.append(attribute(n, "idref"));
        }
    });
    for (const QString& idref : std::as_const(spine))
        if (manifest.contains(idref))
            package.chapters.append(manifest.value(idref));
    return package;
}

/// The archive path a chapter's href names from the package's folder: percent escapes decoded,
/// "." and ".." steps resolved, a fragment dropped; none when it leaves the archive or names
/// another place (a web address).
std::optional<QString> resolveChapter(const QString& base, const QString& href)
{
    QString path = href.section(QLatin1Char('#'), 0, 0);
    if (path.isEmpty() || path.contains(QLatin1String("://")) || path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    path = QUrl::fromPercentEncoding(path.toUtf8());
    QStringList parts = base.isEmpty() ? QStringList() : base.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& step : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("."))
            continue;
        if (step == QLatin1String("..")) {
            if (parts.isEmpty())
                return std::nullopt;
            parts.removeLast();
            continue;
        }
        parts.append(step);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QLatin1Char('/'));
}

} // namespace

QList<DocumentSection> EPUBParser::extractSections(const MarkupText& chapter)
{
    QList<DocumentSection> sections = HTMLParser::bodySections(chapter, 3, false);
    if (sections.isEmpty() && !chapter.allText.isEmpty())
        sections.append(section(std::nullopt, chapter.allText, 0, SectionType::paragraph));
    return sections;
}

std::expected<ParsedDocument, DocumentError> EPUBParser::parse(const QString& path, ParseLimits& limits) const
{
    if (auto problem = checkFile(path, limits, false))
        return std::unexpected(*problem);
    const auto archive = ZipArchive::open(path);
    if (!archive)
        return std::unexpected(DocumentError::parseError(QStringLiteral("Cannot open EPUB archive")));
    const auto opfPath = findOPFPath(*archive, limits);
    if (!opfPath)
        return std::unexpected(opfPath.error());
    const auto package = parseOPF(*archive, *opfPath, limits);
    if (!package)
        return std::unexpected(package.error());
    const qsizetype slash = opfPath->lastIndexOf(QLatin1Char('/'));
    const QString base = slash >= 0 ? opfPath->left(slash) : QString();

    QList<DocumentSection> sections;
    QSet<QString> read;
    int outside = 0, missing = 0, unreadable = 0;
    for (const QString& chapter : package->chapters) {
        if (auto stopped = limits.interrupted())
            return std::unexpected(*stopped);
        const auto entry = resolveChapter(base, chapter);
        if (!entry) {
            ++outside;
            continue;
        }
        // A chapter the spine names twice is read once.
        if (read.contains(*entry))
            continue;
        read.insert(*entry);
        const auto index = archive->locate(*entry);
        if (!index) {
            ++missing;
            continue;
        }
        const auto bytes = extractWithin(*archive, *index, ZipArchive::kEntryLimit, limits);
        if (!bytes)
            return std::unexpected(bytes.error());
        const auto markup = MarkupReader::read(*bytes, limits);
        if (!markup) {
            if (markup.error().kind() == DocumentError::Kind::parseError && markup.error().message() == QLatin1String("Invalid HTML format")) {
                ++unreadable;
                continue;
            }
            return std::unexpected(markup.error());
        }
        sections.append(extractSections(*markup));
    }
    if (outside + missing + unreadable > 0)
        DebugConsole::shared().log(QStringLiteral("EPUB: %1 of %2 chapters skipped (%3 outside the book, %4 missing, %5 unreadable)")
                                       .arg(outside + missing + unreadable)
                                       .arg(package->chapters.size())
                                       .arg(outside)
                                       .arg(missing)
                                       .arg(unreadable),
                                   DebugConsole::LogLevel::warning, QStringLiteral("DocumentManager"));
    if (sections.isEmpty()) {
        // A book that yields nothing says why instead of importing empty.
        if (package->chapters.isEmpty())
            return std::unexpected(DocumentError::parseError(QStringLiteral("The book lists no chapters to read")));
        if (outside + missing + unreadable == 0)
            return std::unexpected(DocumentError::parseError(QStringLiteral("The book's chapters hold no text")));
        QStringList why;
        if (outside > 0)
            why << QStringLiteral("%1 %2 outside the book").arg(outside).arg(outside == 1 ? QStringLiteral("points") : QStringLiteral("point"));
        if (missing > 0)
            why << QStringLiteral("%1 %2 missing from it").arg(missing).arg(missing == 1 ? QStringLiteral("is") : QStringLiteral("are"));
        if (unreadable > 0)
            why << QStringLiteral("%1 cannot be read").arg(unreadable);
        return std::unexpected(DocumentError::parseError(QStringLiteral("None of the book's chapters could be read: ") + why.join(QStringLiteral(", "))));
    }
    QStringList contents;
    for (const DocumentSection& s : sections)
        contents.append(s.content);
    ParsedDocument document = assemble(path, package->title.value_or(fileStem(path)), DocumentSourceType::epub, sections,
                                       contents.join(QLatin1Char(' ')));
    document.author = package->author;
    return document;
}
