#include "Documents/Parsing/DocumentParsers.h"

#include "Documents/Parsing/ZipArchive.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>

using namespace DocumentSectioning;

namespace {

struct RunProperties {
    std::optional<double> halfPoints;
    std::optional<bool> bold;
};

struct Style {
    QString basedOn;
    RunProperties run;
    std::optional<int> outlineLevel;
    bool title = false; ///< the "Title" style
};

std::optional<int> outlineValue(const QXmlStreamReader& xml)
{
    bool ok = false;
    const int level = xml.attributes().value(QStringLiteral("w:val")).toInt(&ok);
    // 9 is body text; 0 to 8 are the heading levels.
    if (!ok || level < 0 || level > 8)
        return std::nullopt;
    return level;
}

bool onOff(const QXmlStreamReader& xml)
{
    const QString value = xml.attributes().value(QStringLiteral("w:val")).toString();
    return value.isEmpty() || !(value == QLatin1String("0") || value == QLatin1String("false") || value == QLatin1String("off"));
}

void readRunProperty(const QXmlStreamReader& xml, RunProperties& props)
{
    const auto name = xml.name();
    if (name == QLatin1String("sz")) {
        bool ok = false;
        const double value = xml.attributes().value(QStringLiteral("w:val")).toDouble(&ok);
        if (ok && value > 0)
            props.halfPoints = value;
    } else if (name == QLatin1String("b")) {
        props.bold = onOff(xml);
    }
}

struct Styles {
    QHash<QString, Style> byId;
    RunProperties defaults;

    // The first value along a style's basedOn chain (cycles end the walk).
    template <typename T>
    std::optional<T> chain(const QString& id, std::optional<T> RunProperties::*field) const
    {
        QString current = id;
        for (int depth = 0; depth < 32 && !current.isEmpty(); ++depth) {
            const auto it = byId.constFind(current);
            if (it == byId.constEnd())
                break;
            if ((it->run.*field))
                return it->run.*field;
            current = it->basedOn;
        }
        return std::nullopt;
    }

    /// A paragraph style's outline level along its chain; the Title style counts as level 0.
    std::optional<int> outline(const QString& id) const
    {
        QString current = id;
        for (int depth = 0; depth < 32 && !current.isEmpty(); ++depth) {
            const auto it = byId.constFind(current);
            if (it == byId.constEnd())
                break;
            if (it->outlineLevel)
                return it->outlineLevel;
            if (it->title)
                return 0;
            current = it->basedOn;
        }
        return std::nullopt;
    }
};

Styles readStyles(const QByteArray& bytes)
{
    Styles styles;
    QXmlStreamReader xml(bytes);
    QString currentId;
    bool inDefaults = false, inRunProps = false, inParagraphProps = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("rPrDefault")) {
                inDefaults = true;
            } else if (name == QLatin1String("style")) {
                currentId = xml.attributes().value(QStringLiteral("w:styleId")).toString();
                if (currentId.compare(QLatin1String("Title"), Qt::CaseInsensitive) == 0)
                    styles.byId[currentId].title = true;
            } else if (name == QLatin1String("name") && !currentId.isEmpty()) {
                const QString styleName = xml.attributes().value(QStringLiteral("w:val")).toString();
                if (styleName.compare(QLatin1String("Title"), Qt::CaseInsensitive) == 0)
                    styles.byId[currentId].title = true;
                // Word's own heading styles are named "heading 1" to "heading 9".
                static const QRegularExpression heading(QStringLiteral("^heading ([1-9])$"), QRegularExpression::CaseInsensitiveOption);
                if (const auto m = heading.match(styleName); m.hasMatch() && !styles.byId[currentId].outlineLevel)
                    styles.byId[currentId].outlineLevel = m.captured(1).toInt() - 1;
            } else if (name == QLatin1String("pPr") && !currentId.isEmpty()) {
                inParagraphProps = true;
            } else if (name == QLatin1String("outlineLvl") && inParagraphProps && !currentId.isEmpty()) {
                styles.byId[currentId].outlineLevel = outlineValue(xml);
            } else if (name == QLatin1String("basedOn") && !currentId.isEmpty()) {
                styles.byId[currentId].basedOn = xml.attributes().value(QStringLiteral("w:val")).toString();
            } else if (name == QLatin1String("rPr")) {
                inRunProps = true;
            } else if (inRunProps && inDefaults) {
                readRunProperty(xml, styles.defaults);
            } else if (inRunProps && !currentId.isEmpty()) {
                readRunProperty(xml, styles.byId[currentId].run);
            }
        } else if (xml.isEndElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("rPrDefault"))
                inDefaults = false;
            else if (name == QLatin1String("style"))
                currentId.clear();
            else if (name == QLatin1String("rPr"))
                inRunProps = false;
            else if (name == QLatin1String("pPr"))
                inParagraphProps = false;
        }
    }
    return styles;
}

} // namespace

void StyledText::append(const QString& piece, const Font& font)
{
    if (piece.isEmpty())
        return;
    if (runs.empty() || !(runs.back().font == font))
        runs.push_back(Run{qint64(text.size()), font});
    text += piece;
}

std::optional<StyledText::Font> StyledText::fontAt(qint64 position) const
{
    if (position < 0 || position >= text.size() || runs.empty())
        return std::nullopt;
    auto it = std::upper_bound(runs.begin(), runs.end(), position, [](qint64 p, const Run& r) { return p < r.start; });
    if (it == runs.begin())
        return std::nullopt;
    return std::prev(it)->font;
}

std::expected<StyledText, QString> DOCXParser::read(const QString& path)
{
    ParseLimits limits;
    return read(path, limits);
}

std::expected<StyledText, QString> DOCXParser::read(const QString& path, ParseLimits& limits)
{
    const auto archive = ZipArchive::open(path);
    if (!archive)
        return std::unexpected(archive.error());
    const auto document = archive->extract(QStringLiteral("word/document.xml"));
    if (!document)
        return std::unexpected(document.error());
    if (auto tooMuch = limits.takeArchiveBytes(document->size()))
        return std::unexpected(tooMuch->message());
    Styles styles;
    if (archive->locate(QStringLiteral("word/styles.xml"))) {
        const auto bytes = archive->extract(QStringLiteral("word/styles.xml"));
        if (!bytes)
            return std::unexpected(bytes.error());
        if (auto tooMuch = limits.takeArchiveBytes(bytes->size()))
            return std::unexpected(tooMuch->message());
        styles = readStyles(*bytes);
    }

    StyledText out;
    QXmlStreamReader xml(*document);
    QString paragraphStyle, runStyle;
    std::optional<int> paragraphOutline;
    RunProperties run;
    bool inRun = false, inRunProps = false, inParagraphProps = false, inText = false, sawBody = false;
    bool paragraphHasText = false;
    std::optional<QString> failure;
    DocumentSectioning::Checkpoint check(limits);
    auto font = [&]() {
        StyledText::Font f;
        const double half = run.halfPoints ? *run.halfPoints
                                           : styles.chain(runStyle, &RunProperties::halfPoints)
                                                 .value_or(styles.chain(paragraphStyle, &RunProperties::halfPoints)
                                                               .value_or(styles.defaults.halfPoints.value_or(20)));
        f.pointSize = half / 2.0;
        f.bold = run.bold ? *run.bold
                          : styles.chain(runStyle, &RunProperties::bold)
                                .value_or(styles.chain(paragraphStyle, &RunProperties::bold).value_or(styles.defaults.bold.value_or(false)));
        f.outlineLevel = paragraphOutline ? paragraphOutline : styles.outline(paragraphStyle);
        return f;
    };
    auto append = [&](const QString& text) {
        if (text.isEmpty() || failure)
            return;
        const StyledText::Font f = font();
        // Paragraphs with text are blocks of their own: a blank line between them.
        if (!paragraphHasText && !out.text.isEmpty())
            out.append(QStringLiteral("\n\n"), out.runs.back().font);
        paragraphHasText = true;
        if (auto tooLong = limits.takeText(text.size() + 2)) {
            failure = tooLong->message();
            return;
        }
        out.append(text, f);
    };
    while (!xml.atEnd() && !failure) {
        xml.readNext();
        if (auto stopped = check()) {
            failure = stopped->kind() == DocumentError::Kind::cancelled ? QString() : stopped->message();
            break;
        }
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("body")) {
                sawBody = true;
            } else if (name == QLatin1String("p")) {
                paragraphStyle.clear();
                paragraphOutline.reset();
                paragraphHasText = false;
            } else if (name == QLatin1String("pPr")) {
                inParagraphProps = true;
            } else if (name == QLatin1String("pStyle") && inParagraphProps) {
                paragraphStyle = xml.attributes().value(QStringLiteral("w:val")).toString();
            } else if (name == QLatin1String("outlineLvl") && inParagraphProps) {
                paragraphOutline = outlineValue(xml);
            } else if (name == QLatin1String("r")) {
                inRun = true;
                run = {};
                runStyle.clear();
            } else if (name == QLatin1String("rPr") && inRun) {
                inRunProps = true;
            } else if (inRunProps) {
                if (name == QLatin1String("rStyle"))
                    runStyle = xml.attributes().value(QStringLiteral("w:val")).toString();
                else
                    readRunProperty(xml, run);
            } else if (inRun && name == QLatin1String("t")) {
                inText = true;
            } else if (inRun && name == QLatin1String("tab")) {
                append(QStringLiteral("\t"));
            } else if (inRun && (name == QLatin1String("br") || name == QLatin1String("cr"))) {
                append(QStringLiteral("\n"));
            }
        } else if (xml.isCharacters() && inText) {
            append(xml.text().toString());
        } else if (xml.isEndElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("t")) {
                inText = false;
            } else if (name == QLatin1String("rPr")) {
                inRunProps = false;
            } else if (name == QLatin1String("pPr")) {
                inParagraphProps = false;
            } else if (name == QLatin1String("r")) {
                inRun = false;
                run = {};
                runStyle.clear();
            }
        }
    }
    if (failure)
        return std::unexpected(failure->isEmpty() ? DocumentError::cancelled().errorDescription() : *failure);
    if (xml.hasError() || !sawBody)
        return std::unexpected(xml.hasError() ? xml.errorString() : QStringLiteral("The document has no body"));
    return out;
}

QList<DocumentSection> DOCXParser::extractSections(const StyledText& styled)
{
    QList<DocumentSection> sections;
    qint64 offset = 0;   // characters, as the sections count
    qint64 position = 0; // UTF-16 units, where the fonts are looked up
    for (const QString& piece : splitBlankLines(styled.text)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty()) {
            qint64 level = 0;
            SectionType type = SectionType::paragraph;
            const qsizetype lead = piece.indexOf(trimmed.at(0));
            if (const auto f = styled.fontAt(position + std::max<qsizetype>(lead, 0))) {
                if (f->outlineLevel) {
                    level = *f->outlineLevel + 1;
                    type = level == 1 ? SectionType::chapter : SectionType::heading;
                } else if (f->pointSize >= 24) {
                    level = 1;
                    type = SectionType::chapter;
                } else if (f->pointSize >= 18) {
                    level = 2;
                    type = SectionType::heading;
                } else if (f->pointSize >= 14 && f->bold) {
                    level = 3;
                    type = SectionType::heading;
                }
            }
            sections.append(section(level > 0 ? std::optional<QString>(trimmed) : std::nullopt, trimmed, level, type, offset));
        }
        offset += DocumentText::characterCount(piece) + 2;
        position += piece.size() + 2;
    }
    return mergeParagraphSections(sections);
}

std::expected<ParsedDocument, DocumentError> DOCXParser::parse(const QString& path, ParseLimits& limits) const
{
    if (auto problem = checkFile(path, limits, false))
        return std::unexpected(*problem);
    const auto styled = read(path, limits);
    if (!styled) {
        if (auto stopped = limits.interrupted())
            return std::unexpected(*stopped);
        return std::unexpected(DocumentError::parseError(QStringLiteral("Failed to parse DOCX: ") + styled.error()));
    }
    return assemble(path, fileStem(path), DocumentSourceType::docx, extractSections(*styled), styled->text);
}
