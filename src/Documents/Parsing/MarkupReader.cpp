#include "Documents/Parsing/MarkupReader.h"

#include "Documents/Parsing/DocumentParser.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>
#include <vector>

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isNameChar(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_' || c == '.'; }

const QSet<QByteArray>& voidElements()
{
    static const QSet<QByteArray> names{"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
                                        "source", "track", "wbr", "basefont", "frame", "isindex", "keygen"};
    return names;
}

const QSet<QByteArray>& blockElements()
{
    static const QSet<QByteArray> names{"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "li", "ul", "ol", "dl", "dt", "dd",
                                        "blockquote", "pre", "section", "article", "header", "footer", "nav", "aside",
                                        "main", "table", "tr", "td", "th", "caption", "figure", "figcaption", "address",
                                        "hr", "form", "fieldset", "body"};
    return names;
}

/// Elements whose text a reader does not see.
const QSet<QByteArray>& hiddenElements()
{
    static const QSet<QByteArray> names{"head", "script", "style", "title", "noscript", "template", "meta", "link"};
    return names;
}

bool isSpace(QChar c) { return c.isSpace() && c != QChar(0xA0); }

/// The encoding an XML declaration names ("<?xml ... encoding='...'?>"), if any.
QByteArray xmlDeclaredEncoding(const QByteArray& bytes)
{
    if (!bytes.startsWith("<?xml"))
        return {};
    const qsizetype end = bytes.indexOf("?>");
    const QByteArray declaration = bytes.left(end < 0 ? qsizetype(200) : end);
    const qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return {};
    qsizetype i = at + 8;
    while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '='))
        ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
        return {};
    const char quote = declaration[i];
    const qsizetype close = declaration.indexOf(quote, i + 1);
    return close < 0 ? QByteArray() : declaration.mid(i + 1, close - i - 1);
}

struct OpenElement {
    QByteArray name;
    bool block = false;
    bool hidden = false;
    bool raw = false;      ///< script or style
    bool title = false;
    int heading = 0;
    bool paragraph = false;
    qsizetype blocksAtStart = 0; ///< for headings: the blocks made before it
    qint64 start = 0;
};

/// A page-break marker of a book (EPUB's epub:type="pagebreak", the role doc-pagebreak): it
/// holds the printed page's number, which is not text of the book.
bool isPageBreak(const xmlChar** attributes)
{
    for (const xmlChar** a = attributes; a && a[0]; a += 2) {
        const QByteArray name = QByteArray(reinterpret_cast<const char*>(a[0])).toLower();
        const QByteArray value = a[1] ? QByteArray(reinterpret_cast<const char*>(a[1])).toLower() : QByteArray();
        if ((name == "epub:type" || name == "role") && value.split(' ').contains(name == "role" ? "doc-pagebreak" : "pagebreak"))
            return true;
    }
    return false;
}

/// The SAX side of the reader: what libxml2 reports, turned into the page's text and blocks.
class Reader {
public:
    Reader(const QByteArray& utf8, ParseLimits& limits) : m_utf8(utf8), m_limits(limits), m_check(limits, 256) {}

    std::expected<MarkupText, DocumentError> run()
    {
        htmlParserCtxtPtr ctxt = htmlCreateMemoryParserCtxt(m_utf8.constData(), int(m_utf8.size()));
        if (!ctxt)
            return std::unexpected(DocumentError::parseError(QStringLiteral("Invalid HTML format")));
        m_ctxt = ctxt;
        htmlSAXHandler sax;
        std::memset(&sax, 0, sizeof sax);
        sax.startElement = [](void* self, const xmlChar* name, const xmlChar** attributes) {
            static_cast<Reader*>(self)->start(name, attributes);
        };
        sax.endElement = [](void* self, const xmlChar* name) { static_cast<Reader*>(self)->end(name); };
        sax.characters = [](void* self, const xmlChar* text, int length) { static_cast<Reader*>(self)->characters(text, length); };
        sax.ignorableWhitespace = sax.characters;
        sax.cdataBlock = [](void*, const xmlChar*, int) {}; // script and style text
        std::memcpy(ctxt->sax, &sax, sizeof sax);
        ctxt->userData = this;
        htmlCtxtUseOptions(ctxt, HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER | HTML_PARSE_IGNORE_ENC);
        xmlSwitchEncoding(ctxt, XML_CHAR_ENCODING_UTF8);
        htmlParseDocument(ctxt);
        htmlFreeParserCtxt(ctxt);
        m_ctxt = nullptr;
        if (m_error)
            return std::unexpected(*m_error);
        flushBlock();
        m_out.allText = m_out.allText.trimmed();
        if (m_title) {
            const QString title = m_title->trimmed();
            if (!title.isEmpty())
                m_out.title = title;
        }
        return std::move(m_out);
    }

private:
    void stop(const DocumentError& error)
    {
        if (!m_error)
            m_error = error;
        xmlStopParser(m_ctxt);
    }

    qint64 bytePosition() const
    {
        const xmlParserInputPtr input = m_ctxt->input;
        return qint64(input->consumed) + qint64(input->cur - input->base);
    }

    /// The start of the tag just read: the '<' before the parser's position. Never looks back
    /// past the tag found last, so all the looking back together stays linear.
    qint64 tagStart()
    {
        const qint64 position = std::min<qint64>(bytePosition(), m_utf8.size());
        qint64 k = std::min<qint64>(position, m_utf8.size() - 1);
        while (k > m_lastTagStart && m_utf8[k] != '<')
            --k;
        const qint64 start = k >= 0 && k < m_utf8.size() && m_utf8[k] == '<' ? k : position;
        m_lastTagStart = std::max(m_lastTagStart, start);
        return unitsAt(start);
    }

    /// UTF-16 units before `byte` in the UTF-8 text; positions only move forward.
    qint64 unitsAt(qint64 byte)
    {
        while (m_unitsByte < byte && m_unitsByte < m_utf8.size()) {
            const auto c = static_cast<unsigned char>(m_utf8[m_unitsByte]);
            if ((c & 0xC0) != 0x80)
                m_units += c >= 0xF0 ? 2 : 1;
            ++m_unitsByte;
        }
        return m_units;
    }

    void start(const xmlChar* rawName, const xmlChar** attributes)
    {
        if (auto stopped = m_check())
            return stop(*stopped);
        OpenElement e;
        e.name = QByteArray(reinterpret_cast<const char*>(rawName)).toLower();
        e.block = blockElements().contains(e.name);
        e.hidden = hiddenElements().contains(e.name) || isPageBreak(attributes);
        e.raw = e.name == "script" || e.name == "style";
        e.title = e.name == "title";
        if (e.name.size() == 2 && e.name[0] == 'h' && e.name[1] >= '1' && e.name[1] <= '6')
            e.heading = e.name[1] - '0';
        e.paragraph = e.name == "p";
        m_allSpace = true;
        if (e.name == "br") {
            if (m_hidden == 0) {
                m_out.text += QLatin1Char('\n');
                m_blockSpace = m_blockOpen;
            }
            return; // a void element: its end comes at once
        }
        if (e.block) {
            e.start = tagStart();
            flushBlock();
            m_nextBlockStart = e.start;
            if (m_hidden == 0)
                endLine();
        }
        if (e.heading)
            e.blocksAtStart = m_out.blocks.size();
        m_hidden += e.hidden;
        m_raw += e.raw;
        m_titles += e.title;
        if (e.heading)
            m_headings.push_back(e.heading);
        m_paragraphs += e.paragraph;
        m_stack.push_back(std::move(e));
    }

    void end(const xmlChar* rawName)
    {
        const QByteArray name = QByteArray(reinterpret_cast<const char*>(rawName)).toLower();
        if (name == "br")
            return;
        m_allSpace = true;
        // libxml2 closes what it opened, innermost first; anything else is closed on the way.
        // An end of an element that is not open closes nothing.
        if (std::none_of(m_stack.rbegin(), m_stack.rend(), [&](const OpenElement& e) { return e.name == name; }))
            return;
        while (!m_stack.empty()) {
            OpenElement e = std::move(m_stack.back());
            m_stack.pop_back();
            close(e);
            if (e.name == name)
                break;
        }
    }

    void close(const OpenElement& e)
    {
        if (e.block) {
            flushBlock();
            if (e.heading && m_out.blocks.size() == e.blocksAtStart && m_hidden == 0)
                m_out.blocks.append(MarkupText::Block{QString(), e.start, e.heading, false});
            m_nextBlockStart = unitsAt(std::min<qint64>(bytePosition(), m_utf8.size()));
            if (m_hidden == 0) {
                while (m_out.text.endsWith(QLatin1Char(' ')))
                    m_out.text.chop(1);
                endLine();
            }
        }
        m_hidden -= e.hidden;
        m_raw -= e.raw;
        if (e.title && m_titles > 0 && --m_titles == 0 && m_title)
            m_titleDone = true;
        if (e.heading && !m_headings.empty())
            m_headings.pop_back();
        m_paragraphs -= e.paragraph;
    }

    void characters(const xmlChar* raw, int length)
    {
        if (auto stopped = m_check())
            return stop(*stopped);
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(raw), length);
        if (m_raw == 0)
            appendAll(text);
        if (m_titles > 0 && !m_titleDone)
            m_title = m_title.value_or(QString()) + text;
        if (m_hidden > 0)
            return;
        if (auto tooLong = m_limits.takeText(text.size()))
            return stop(*tooLong);
        appendFlat(text);
        appendBlock(text);
    }

    void endLine()
    {
        if (!m_out.text.isEmpty() && !m_out.text.endsWith(QLatin1Char('\n')))
            m_out.text += QLatin1Char('\n');
    }

    void appendFlat(const QString& raw)
    {
        QString& out = m_out.text;
        bool space = out.isEmpty() || out.endsWith(QLatin1Char(' ')) || out.endsWith(QLatin1Char('\n'));
        for (const QChar c : raw) {
            if (isSpace(c)) {
                if (!space)
                    out += QLatin1Char(' ');
                space = true;
            } else {
                out += c;
                space = false;
            }
        }
    }

    void appendAll(const QString& raw)
    {
        QString& out = m_out.allText;
        for (const QChar c : raw) {
            if (c.isSpace()) {
                m_allSpace = true;
                continue;
            }
            if (m_allSpace && !out.isEmpty())
                out += QLatin1Char(' ');
            m_allSpace = false;
            out += c;
        }
    }

    void appendBlock(const QString& raw)
    {
        for (const QChar c : raw) {
            if (isSpace(c)) {
                m_blockSpace = m_blockOpen;
                continue;
            }
            if (!m_blockOpen) {
                m_blockOpen = true;
                m_block = MarkupText::Block{QString(), m_nextBlockStart, m_headings.empty() ? 0 : m_headings.back(), m_paragraphs > 0};
            } else if (m_blockSpace) {
                m_block.text += QLatin1Char(' ');
            }
            m_blockSpace = false;
            m_block.text += c;
        }
    }

    void flushBlock()
    {
        if (m_blockOpen)
            m_out.blocks.append(std::move(m_block));
        m_block = {};
        m_blockOpen = false;
        m_blockSpace = false;
    }

    const QByteArray& m_utf8;
    ParseLimits& m_limits;
    DocumentSectioning::Checkpoint m_check;
    htmlParserCtxtPtr m_ctxt = nullptr;
    std::optional<DocumentError> m_error;
    MarkupText m_out;
    std::vector<OpenElement> m_stack;
    std::vector<int> m_headings;
    int m_hidden = 0, m_raw = 0, m_titles = 0, m_paragraphs = 0;
    std::optional<QString> m_title;
    bool m_titleDone = false;
    bool m_allSpace = true;
    MarkupText::Block m_block;
    bool m_blockOpen = false, m_blockSpace = false;
    qint64 m_nextBlockStart = 0;
    qint64 m_lastTagStart = 0;
    qint64 m_unitsByte = 0, m_units = 0;
};

} // namespace

QString MarkupReader::decode(const QByteArray& bytes)
{
    // A byte-order mark first, then what the page declares: an XML declaration or a meta charset.
    if (const auto bom = QStringConverter::encodingForData(bytes, u'<')) {
        QStringDecoder decoder(*bom);
        return decoder.decode(bytes);
    }
    const QByteArray declared = xmlDeclaredEncoding(bytes);
    QStringDecoder decoder = declared.isEmpty() ? QStringDecoder::decoderForHtml(bytes) : QStringDecoder(declared.constData());
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (!decoder.hasError())
        return text;
    QStringDecoder windows("Windows-1252");
    return windows.isValid() ? windows.decode(bytes) : QString::fromLatin1(bytes);
}

QByteArray MarkupReader::withoutStrayEndTags(const QByteArray& utf8)
{
    const char* data = utf8.constData();
    const qsizetype n = utf8.size();
    QByteArray out;
    out.reserve(n);
    QHash<QByteArray, int> open;
    auto find = [&](qsizetype from, const char* what) -> qsizetype {
        const qsizetype at = utf8.indexOf(what, from);
        return at < 0 ? n : at;
    };
    qsizetype i = 0;
    while (i < n) {
        const void* lt = std::memchr(data + i, '<', size_t(n - i));
        if (!lt) {
            out.append(data + i, n - i);
            break;
        }
        const qsizetype at = static_cast<const char*>(lt) - data;
        out.append(data + i, at - i);
        i = at;
        if (QByteArrayView(data + i, std::min<qsizetype>(4, n - i)) == "<!--") {
            const qsizetype close = find(i + 4, "-->");
            const qsizetype end = close < n ? close + 3 : n;
            out.append(data + i, end - i);
            i = end;
            continue;
        }
        const bool endTag = i + 2 < n && data[i + 1] == '/' && isAsciiLetter(data[i + 2]);
        const bool startTag = i + 1 < n && isAsciiLetter(data[i + 1]);
        if (!endTag && !startTag) {
            out.append('<');
            ++i;
            continue;
        }
        qsizetype k = i + (endTag ? 2 : 1);
        const qsizetype nameStart = k;
        while (k < n && isNameChar(data[k]))
            ++k;
        const QByteArray name = QByteArray(data + nameStart, k - nameStart).toLower();
        if (endTag) {
            const void* gt = std::memchr(data + k, '>', size_t(n - k));
            const qsizetype end = gt ? static_cast<const char*>(gt) - data + 1 : n;
            auto it = open.find(name);
            if (it != open.end() && *it > 0) {
                --*it;
                out.append(data + i, end - i);
            }
            i = end;
            continue;
        }
        // A start tag: to its '>', outside quoted attribute values.
        char quote = 0;
        qsizetype m = k;
        for (; m < n; ++m) {
            const char c = data[m];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        const qsizetype end = m < n ? m + 1 : n;
        const bool selfClosing = m < n && m > k && data[m - 1] == '/';
        out.append(data + i, end - i);
        i = end;
        if (!selfClosing && !voidElements().contains(name))
            ++open[name];
        if (name == "script" || name == "style") {
            // Their text is not markup: it runs to the first "</script" (or "</style").
            qsizetype r = i;
            for (;;) {
                r = find(r, "</");
                if (r >= n || QByteArrayView(data + r + 2, std::min<qsizetype>(name.size(), n - r - 2)).compare(name, Qt::CaseInsensitive) == 0)
                    break;
                r += 2;
            }
            out.append(data + i, r - i);
            i = r;
        }
    }
    return out;
}

std::expected<MarkupText, DocumentError> MarkupReader::read(const QByteArray& bytes, ParseLimits& limits)
{
    if (bytes.size() > limits.maxFileBytes)
        return std::unexpected(DocumentError::parseError(QStringLiteral("The page is larger than %1 MB").arg(limits.maxFileBytes / (1024 * 1024))));
    const QByteArray utf8 = withoutStrayEndTags(decode(bytes).toUtf8());
    if (auto stopped = limits.interrupted())
        return std::unexpected(*stopped);
    if (utf8.trimmed().isEmpty())
        return MarkupText{};
    return Reader(utf8, limits).run();
}
