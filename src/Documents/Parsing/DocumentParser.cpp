#include "Documents/Parsing/DocumentParser.h"

#include "Platform/IcuRegex.h"
#include "Platform/TextUnits.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

bool DocumentParser::canParse(const QString& path) const
{
    return supportedExtensions().contains(QFileInfo(path).suffix().toLower());
}

std::expected<ParsedDocument, DocumentError> DocumentParser::parse(const QString& path) const
{
    ParseLimits limits;
    return parse(path, limits);
}

namespace {
bool isHorizontalSpace(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }
}

QString DocumentSectioning::trimHorizontal(const QString& text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && isHorizontalSpace(text[start]))
        ++start;
    while (end > start && isHorizontalSpace(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

std::optional<DocumentSection> DocumentSectioning::detectHeading(const QString& paragraph)
{
    static const IcuRegex patterns[] = {
        IcuRegex::must(QStringLiteral(R"(^chapter\s+(\d+|[ivxlcdm]+)[\.:]\s*(.*)$)")),
        IcuRegex::must(QStringLiteral(R"(^part\s+(\d+|[ivxlcdm]+)[\.:]\s*(.*)$)")),
        IcuRegex::must(QStringLiteral(R"(^section\s+(\d+)[\.:]\s*(.*)$)")),
        IcuRegex::must(QStringLiteral(R"(^(\d+)\.\s+(.+)$)")),
    };
    const QString subject = trimHorizontal(paragraph.toLower());
    for (const IcuRegex& re : patterns)
        if (re.matches(subject))
            return section(paragraph, paragraph, 1, SectionType::chapter);
    return std::nullopt;
}

bool DocumentSectioning::isLikelyHeading(const QString& paragraph)
{
    static const IcuRegex numbered = IcuRegex::must(QStringLiteral(R"(^\d+[\.\)]\s)"));
    const QString trimmed = trimHorizontal(paragraph);
    if (trimmed.isEmpty())
        return false;
    const qsizetype length = TextUnits::graphemeCount(trimmed);
    const bool capitals = trimmed == trimmed.toUpper() && length > 3;
    const bool numberedStart = numbered.firstMatch(trimmed).has_value();
    return length < 100 && (capitals || (numberedStart && !trimmed.endsWith(QLatin1Char('.'))));
}

QList<DocumentSection> DocumentSectioning::mergeParagraphSections(const QList<DocumentSection>& sections)
{
    QList<DocumentSection> out;
    QString pending;
    std::optional<qint64> pendingStart;
    auto flush = [&] {
        if (pending.isEmpty())
            return;
        out.append(section(std::nullopt, pending, 0, SectionType::paragraph, pendingStart));
        pending.clear();
        pendingStart.reset();
    };
    for (const DocumentSection& s : sections) {
        if (s.type == SectionType::paragraph && s.level == 0) {
            if (pending.isEmpty()) {
                pending = s.content;
                pendingStart = s.startIndex;
            } else {
                pending += QStringLiteral("\n\n") + s.content;
            }
            continue;
        }
        flush();
        out.append(s);
    }
    flush();
    return out;
}

void DocumentSectioning::sortSectionsByStart(QList<DocumentSection>& sections)
{
    std::stable_sort(sections.begin(), sections.end(), [](const DocumentSection& a, const DocumentSection& b) {
        return a.startIndex.value_or(0) < b.startIndex.value_or(0);
    });
}

QStringList DocumentSectioning::splitBlankLines(const QString& text) { return text.split(QStringLiteral("\n\n"), Qt::KeepEmptyParts); }

QStringList DocumentSectioning::splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    lines.append(text.mid(start));
    return lines;
}

DocumentSection DocumentSectioning::section(std::optional<QString> title, const QString& content, qint64 level, SectionType type,
                                            std::optional<qint64> start, std::optional<qint64> end)
{
    DocumentSection s;
    s.title = std::move(title);
    s.content = content;
    s.level = level;
    s.type = type;
    s.startIndex = start;
    s.endIndex = end;
    return s;
}

ParsedDocument DocumentSectioning::assemble(const QString& path, const QString& title, DocumentSourceType type,
                                            QList<DocumentSection> sections, const QString& text)
{
    ParsedDocument d;
    d.title = title;
    // Parsers run on worker threads: the wall clock is read directly, not through the app's
    // main-thread clock.
    d.createdAt = QDateTime::currentDateTimeUtc();
    d.importedAt = QDateTime::currentDateTimeUtc();
    d.sourceType = type;
    d.sourcePath = path;
    d.sections = std::move(sections);
    d.metadata.wordCount = DocumentText::wordCount(text);
    d.metadata.characterCount = DocumentText::characterCount(text);
    return d;
}

QString DocumentSectioning::fileStem(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

std::expected<QByteArray, QString> DocumentSectioning::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(file.errorString());
    return file.readAll();
}

std::optional<DocumentError> DocumentSectioning::checkFile(const QString& path, const ParseLimits& limits, bool wholeInMemory)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return DocumentError::fileNotFound();
    if (info.size() == 0)
        return ParseLimits::empty();
    if (wholeInMemory && info.size() > limits.maxFileBytes)
        return DocumentError::parseError(QStringLiteral("The file is larger than %1 MB").arg(limits.maxFileBytes / (1024 * 1024)));
    return std::nullopt;
}

std::expected<QByteArray, DocumentError> DocumentSectioning::readExisting(const QString& path, const ParseLimits& limits)
{
    if (auto problem = checkFile(path, limits, true))
        return std::unexpected(*problem);
    auto bytes = readFile(path);
    if (!bytes)
        return std::unexpected(DocumentError::parseError(bytes.error()));
    if (bytes->isEmpty())
        return std::unexpected(ParseLimits::empty());
    return *bytes;
}

std::optional<QString> DocumentSectioning::decodeText(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8), QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
