#include "Documents/Parsing/DocumentParsers.h"

#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

using namespace DocumentSectioning;

namespace {

// Groups whose text is not part of the document.
const QSet<QByteArray>& skippedDestinations()
{
    static const QSet<QByteArray> names{"fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "header", "footer",
                                        "headerl", "headerr", "headerf", "footerl", "footerr", "footerf", "listtable",
                                        "listoverridetable", "generator", "themedata", "colorschememapping", "latentstyles",
                                        "datastore", "xmlnstbl", "rsidtbl", "revtbl", "filetbl", "fldinst", "bkmkstart",
                                        "bkmkend", "field", "nonshppict", "shp", "footnote", "annotation"};
    return names;
}

struct GroupState {
    int halfPoints = 24;
    bool skip = false;
    int unicodeSkip = 1;
};

} // namespace

std::optional<RtfText> RTFParser::read(const QByteArray& bytes)
{
    if (!bytes.startsWith("{\\rtf"))
        return std::nullopt;
    RtfText out;
    QList<GroupState> stack{GroupState{}};
    QStringDecoder cp1252("Windows-1252");
    int pendingSkip = 0; // characters still to drop after a \u
    QByteArray pendingBytes;
    auto state = [&]() -> GroupState& { return stack.last(); };
    auto append = [&](const QString& text) {
        if (state().skip)
            return;
        StyledText::Font font;
        font.pointSize = state().halfPoints / 2.0;
        out.append(text, font);
    };
    auto flushBytes = [&] {
        if (!pendingBytes.isEmpty()) {
            append(cp1252.decode(pendingBytes));
            pendingBytes.clear();
        }
    };
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    bool destinationNext = false;
    while (i < n) {
        const char c = bytes[i];
        if (c == '{') {
            flushBytes();
            if (stack.size() > 512)
                return std::nullopt; // deeper than any real document
            stack.append(state());
            ++i;
            continue;
        }
        if (c == '}') {
            flushBytes();
            if (stack.size() > 1)
                stack.removeLast();
            ++i;
            destinationNext = false;
            continue;
        }
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            if (pendingSkip > 0) {
                --pendingSkip;
            } else {
                pendingBytes += c;
            }
            ++i;
            continue;
        }
        // A control word or symbol.
        ++i;
        if (i >= n)
            break;
        const char s = bytes[i];
        if (!((s >= 'a' && s <= 'z') || (s >= 'A' && s <= 'Z'))) {
            ++i;
            if (s == '\'') {
                const QByteArray hex = bytes.mid(i, 2);
                i += 2;
                bool ok = false;
                const int value = hex.toInt(&ok, 16);
                if (pendingSkip > 0)
                    --pendingSkip;
                else if (ok)
                    pendingBytes += char(value);
            } else if (s == '*') {
                destinationNext = true;
                state().skip = true; // an optional destination this reader does not know
            } else if (s == '~') {
                flushBytes();
                append(QString(QChar(0xA0)));
            } else if (s == '\\' || s == '{' || s == '}') {
                pendingBytes += s;
            } else if (s == '\n' || s == '\r') {
                flushBytes();
                append(QStringLiteral("\n"));
            }
            continue;
        }
        qsizetype start = i;
        while (i < n && ((bytes[i] >= 'a' && bytes[i] <= 'z') || (bytes[i] >= 'A' && bytes[i] <= 'Z')))
            ++i;
        const QByteArray word = bytes.mid(start, i - start);
        std::optional<int> parameter;
        start = i;
        if (i < n && bytes[i] == '-')
            ++i;
        while (i < n && bytes[i] >= '0' && bytes[i] <= '9' && i - start < 10)
            ++i;
        if (i > start && !(i == start + 1 && bytes[start] == '-'))
            parameter = bytes.mid(start, i - start).toInt();
        if (i < n && bytes[i] == ' ')
            ++i;
        flushBytes();
        (void)destinationNext;
        destinationNext = false;
        if (skippedDestinations().contains(word)) {
            state().skip = true;
        } else if (word == "par" || word == "line" || word == "sect" || word == "page") {
            append(QStringLiteral("\n"));
        } else if (word == "tab") {
            append(QStringLiteral("\t"));
        } else if (word == "fs") {
            state().halfPoints = std::clamp(parameter.value_or(24), 1, 3000);
        } else if (word == "plain") {
            state().halfPoints = 24;
        } else if (word == "uc") {
            state().unicodeSkip = std::clamp(parameter.value_or(1), 0, 10);
        } else if (word == "u" && parameter) {
            int code = *parameter;
            if (code < 0)
                code += 65536;
            append(QString(QChar(char16_t(code))));
            pendingSkip = state().unicodeSkip;
        } else if (word == "emdash") {
            append(QString(QChar(0x2014)));
        } else if (word == "endash") {
            append(QString(QChar(0x2013)));
        } else if (word == "bullet") {
            append(QString(QChar(0x2022)));
        } else if (word == "lquote" || word == "rquote") {
            append(QString(QChar(word == "lquote" ? 0x2018 : 0x2019)));
        } else if (word == "ldblquote" || word == "rdblquote") {
            append(QString(QChar(word == "ldblquote" ? 0x201C : 0x201D)));
        }
    }
    flushBytes();
    return out;
}

QList<DocumentSection> RTFParser::extractSections(const RtfText& rtf)
{
    QList<DocumentSection> sections;
    qint64 offset = 0;   // characters, as the sections count
    qint64 position = 0; // UTF-16 units, where the sizes are looked up
    for (const QString& piece : splitBlankLines(rtf.text)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty()) {
            qint64 level = 0;
            SectionType type = SectionType::paragraph;
            const qsizetype lead = piece.indexOf(trimmed.at(0));
            if (const auto font = rtf.fontAt(position + std::max<qsizetype>(lead, 0))) {
                const double size = font->pointSize;
                if (size >= 24) {
                    level = 1;
                    type = SectionType::chapter;
                } else if (size >= 18) {
                    level = 2;
                    type = SectionType::heading;
                } else if (size >= 16) {
                    level = 3;
                    type = SectionType::heading;
                }
            }
            sections.append(section(level > 0 ? std::optional<QString>(trimmed) : std::nullopt, trimmed, level, type, offset,
                                    offset + DocumentText::characterCount(trimmed)));
        }
        offset += DocumentText::characterCount(piece) + 2;
        position += piece.size() + 2;
    }
    return mergeParagraphSections(sections);
}

std::expected<ParsedDocument, DocumentError> RTFParser::parse(const QString& path, ParseLimits& limits) const
{
    const auto bytes = readExisting(path, limits);
    if (!bytes)
        return std::unexpected(bytes.error());
    const auto rtf = read(*bytes);
    if (!rtf)
        return std::unexpected(DocumentError::parseError(QStringLiteral("Invalid RTF format")));
    if (auto tooLong = limits.takeText(rtf->text.size()))
        return std::unexpected(*tooLong);
    if (auto stopped = limits.interrupted())
        return std::unexpected(*stopped);
    return assemble(path, fileStem(path), DocumentSourceType::rtf, extractSections(*rtf), rtf->text);
}
