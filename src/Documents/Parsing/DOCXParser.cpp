#include "Documents/Parsing/DocumentParsers.h"

#include "Documents/Parsing/ZipArchive.h"

#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

using namespace DocumentSectioning;

namespace {

struct RunProperties {
    std::optional<double> halfPoints;
    std::optional<bool> bold;
};

struct Style {
    QString basedOn;
    RunProperties run;
};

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
};

Styles readStyles(const QByteArray& bytes)
{
    Styles styles;
    QXmlStreamReader xml(bytes);
    QString currentId;
    bool inDefaults = false, inRunProps = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("rPrDefault"))
                inDefaults = true;
            else if (name == QLatin1String("style"))
                currentId = xml.attributes().value(QStringLiteral("w:styleId")).toString();
            else if (name == QLatin1String("basedOn") && !currentId.isEmpty())
                styles.byId[currentId].basedOn = xml.attributes().value(QStringLiteral("w:val")).toString();
            else if (name == QLatin1String("rPr"))
                inRunProps = true;
            else if (inRunProps && inDefaults)
                readRunProperty(xml, styles.defaults);
            else if (inRunProps && !currentId.isEmpty())
                readRunProperty(xml, styles.byId[currentId].run);
        } else if (xml.isEndElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("rPrDefault"))
                inDefaults = false;
            else if (name == QLatin1String("style"))
                currentId.clear();
            else if (name == QLatin1String("rPr"))
                inRunProps = false;
        }
    }
    return styles;
}

} // namespace

std::expected<StyledText, QString> DOCXParser::read(const QString& path)
{
    const auto archive = ZipArchive::open(path);
    if (!archive)
        return std::unexpected(archive.error());
    const auto document = archive->extract(QStringLiteral("word/document.xml"));
    if (!document)
        return std::unexpected(document.error());
    Styles styles;
    if (archive->locate(QStringLiteral("word/styles.xml"))) {
        const auto bytes = archive->extract(QStringLiteral("word/styles.xml"));
        if (!bytes)
            return std::unexpected(bytes.error());
        styles = readStyles(*bytes);
    }

    StyledText out;
    QXmlStreamReader xml(*document);
    QString paragraphStyle, runStyle;
    RunProperties run;
    bool inRun = false, inRunProps = false, inParagraphProps = false, inText = false, sawBody = false;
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
        return f;
    };
    auto append = [&](const QString& text) {
        out.text += text;
        out.fonts.insert(out.fonts.end(), size_t(text.size()), font());
    };
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("body")) {
                sawBody = true;
            } else if (name == QLatin1String("p")) {
                paragraphStyle.clear();
            } else if (name == QLatin1String("pPr")) {
                inParagraphProps = true;
            } else if (name == QLatin1String("pStyle") && inParagraphProps) {
                paragraphStyle = xml.attributes().value(QStringLiteral("w:val")).toString();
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
            } else if (name == QLatin1String("p")) {
                append(QStringLiteral("\n"));
            }
        }
    }
    if (xml.hasError() || !sawBody)
        return std::unexpected(xml.hasError() ? xml.errorString() : QStringLiteral("The document has no body"));
    return out;
}

QList<DocumentSection> DOCXParser::extractSections(const StyledText& styled)
{
    QList<DocumentSection> sections;
    qint64 offset = 0;
    const qint64 length = qint64(styled.fonts.size());
    for (const QString& piece : splitBlankLines(styled.text)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty()) {
            qint64 level = 0;
            SectionType type = SectionType::paragraph;
            if (offset < length) {
                if (const auto& f = styled.fonts[size_t(std::min(offset, length - 1))]) {
                    if (f->pointSize >= 24) {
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
            }
            sections.append(section(level > 0 ? std::optional<QString>(trimmed) : std::nullopt, trimmed, level, type, offset));
        }
        offset += DocumentText::characterCount(piece) + 2;
    }
    return mergeParagraphSections(sections);
}

std::expected<ParsedDocument, DocumentError> DOCXParser::parse(const QString& path) const
{
    if (!QFileInfo(path).isFile())
        return std::unexpected(DocumentError::fileNotFound());
    const auto styled = read(path);
    if (!styled)
        return std::unexpected(DocumentError::parseError(QStringLiteral("Failed to parse DOCX: ") + styled.error()));
    return assemble(path, fileStem(path), DocumentSourceType::docx, extractSections(*styled), styled->text);
}
