#include "Documents/Parsing/DocumentParsers.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <cmark.h>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

using namespace DocumentSectioning;

namespace {

// ---- memory for cmark ---------------------------------------------------------------------
// cmark takes its memory from an allocator it is given. This one keeps every block on a list,
// counts the bytes in use, and checks the parse's limits every few thousand allocations. When
// the tree would grow past its share of memory, or the import was stopped, it leaves cmark with
// a long jump back to where the parse began (only C frames of cmark lie between) and frees
// every block cmark held, so a crafted file costs bounded memory and time.

struct Block {
    Block* previous;
    Block* next;
    size_t size;
    size_t padding; // keeps the payload 16-byte aligned
};

struct Budget {
    Block head{&head, &head, 0, 0};
    size_t used = 0;
    size_t cap = 0;
    unsigned calls = 0;
    const ParseLimits* limits = nullptr;
    std::jmp_buf escape;
    bool armed = false;
    std::optional<DocumentError> error;
};

thread_local Budget* t_budget = nullptr;

/// Whether `size` more bytes would take the parse past its limits; the reason kept in `b`.
/// Returns before any long jump, so nothing of C++ is left behind by one.
bool overBudget(Budget& b, size_t size)
{
    if (b.used + size > b.cap) {
        b.error = DocumentError::parseError(QStringLiteral("The Markdown file's structure needs more memory than an import may take"));
        return true;
    }
    if (++b.calls % 4096 == 0)
        if (auto stopped = b.limits->interrupted()) {
            b.error = *stopped;
            return true;
        }
    return false;
}

void* take(size_t size)
{
    Budget& b = *t_budget;
    if (b.armed && overBudget(b, size)) {
        b.armed = false;
        std::longjmp(b.escape, 1);
    }
    auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
    if (!block)
        std::abort(); // what cmark itself does when memory runs out
    block->size = size;
    block->next = b.head.next;
    block->previous = &b.head;
    b.head.next->previous = block;
    b.head.next = block;
    b.used += size;
    return block + 1;
}

void detach(Block* block)
{
    block->previous->next = block->next;
    block->next->previous = block->previous;
}

void* budgetCalloc(size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / 2 / size)
        std::abort();
    void* p = take(count * size);
    std::memset(p, 0, count * size);
    return p;
}

void budgetFree(void* p)
{
    if (!p)
        return;
    Block* block = static_cast<Block*>(p) - 1;
    detach(block);
    t_budget->used -= block->size;
    std::free(block);
}

void* budgetRealloc(void* p, size_t size)
{
    if (!p)
        return take(size);
    Block* old = static_cast<Block*>(p) - 1;
    void* fresh = take(size);
    std::memcpy(fresh, p, std::min(old->size, size));
    budgetFree(p);
    return fresh;
}

cmark_mem budgetMemory = {budgetCalloc, budgetRealloc, budgetFree};

void freeEverything(Budget& b)
{
    for (Block* block = b.head.next; block != &b.head;) {
        Block* next = block->next;
        std::free(block);
        block = next;
    }
    b.head.next = b.head.previous = &b.head;
    b.used = 0;
}

/// Parses `utf8` into `*root` with the budget armed; false when the budget ended the parse.
/// Kept apart and free of C++ objects: the long jump lands here.
bool parseWithin(Budget& budget, const QByteArray& utf8, cmark_node** root)
{
    if (setjmp(budget.escape) != 0)
        return false;
    budget.armed = true;
    cmark_parser* parser = cmark_parser_new_with_mem(CMARK_OPT_DEFAULT, &budgetMemory);
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    *root = cmark_parser_finish(parser);
    cmark_parser_free(parser);
    budget.armed = false;
    return true;
}

// ---- from the tree to sections ------------------------------------------------------------

/// The readable text of an inline run: markup dropped, link and image texts kept, code kept
/// without its backticks, line breaks as spaces, inline HTML tags left out.
void inlineText(cmark_node* node, QString& out)
{
    for (cmark_node* n = cmark_node_first_child(node); n;) {
        switch (cmark_node_get_type(n)) {
        case CMARK_NODE_TEXT: {
            QString text = QString::fromUtf8(cmark_node_get_literal(n));
            text.remove(QStringLiteral("~~"));
            out += text;
            break;
        }
        case CMARK_NODE_CODE:
            out += QString::fromUtf8(cmark_node_get_literal(n));
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            out += QLatin1Char(' ');
            break;
        default:
            break;
        }
        // Depth first without recursion, staying inside `node`.
        if (cmark_node_first_child(n)) {
            n = cmark_node_first_child(n);
            continue;
        }
        while (n && n != node && !cmark_node_next(n))
            n = cmark_node_parent(n);
        n = (n && n != node) ? cmark_node_next(n) : nullptr;
    }
}

QString inlineText(cmark_node* node)
{
    QString out;
    inlineText(node, out);
    return out.trimmed();
}

/// Where each line of the text starts, in characters; lines end as cmark ends them (LF, CR
/// LF or CR). One more entry past the end of the text.
QList<qint64> lineStarts(const QString& text)
{
    QList<qint64> starts{0};
    qint64 offset = 0;
    qsizetype lineStart = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        offset += DocumentText::characterCount(text.mid(lineStart, i - lineStart)) + 1;
        if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
            ++i;
        lineStart = i + 1;
        starts.append(offset);
    }
    // Past the last line, as if it ended with a line break too.
    starts.append(offset + DocumentText::characterCount(text.mid(lineStart)) + 1);
    return starts;
}

class SectionWriter {
public:
    SectionWriter(const QString& text, const ParseLimits& limits) : m_lines(lineStarts(text)), m_limits(limits) {}

    /// The offset at which cmark's (1-based) line starts; the end of the text past the last.
    qint64 line(int number) const
    {
        const qsizetype index = std::clamp<qsizetype>(number - 1, 0, m_lines.size() - 1);
        return m_lines[index];
    }

    std::optional<DocumentError> walk(cmark_node* root)
    {
        DocumentSectioning::Checkpoint check(m_limits, 512);
        for (cmark_node* n = cmark_node_first_child(root); n;) {
            if (auto stopped = check())
                return stopped;
            const bool descend = visit(n);
            if (descend && cmark_node_first_child(n)) {
                n = cmark_node_first_child(n);
                continue;
            }
            while (n && n != root && !cmark_node_next(n))
                n = cmark_node_parent(n);
            n = (n && n != root) ? cmark_node_next(n) : nullptr;
        }
        return std::nullopt;
    }

    QList<DocumentSection> sections;

private:
    bool inside(cmark_node* n, cmark_node_type type) const
    {
        for (cmark_node* p = cmark_node_parent(n); p; p = cmark_node_parent(p))
            if (cmark_node_get_type(p) == type)
                return true;
        return false;
    }

    /// Makes the section of a block; true when its children are blocks to visit in turn.
    bool visit(cmark_node* n)
    {
        switch (cmark_node_get_type(n)) {
        case CMARK_NODE_HEADING: {
            const int level = cmark_node_get_heading_level(n);
            const QString heading = inlineText(n);
            sections.append(section(heading, heading, level, level == 1 ? SectionType::chapter : SectionType::heading,
                                    line(cmark_node_get_start_line(n))));
            return false;
        }
        case CMARK_NODE_PARAGRAPH: {
            const QString text = inlineText(n);
            if (inside(n, CMARK_NODE_ITEM)) {
                if (!text.isEmpty())
                    sections.append(section(std::nullopt, text, 0, SectionType::list, line(cmark_node_get_start_line(n))));
            } else if (inside(n, CMARK_NODE_BLOCK_QUOTE)) {
                sections.append(section(std::nullopt, text, 0, SectionType::quote, line(cmark_node_get_start_line(n))));
            } else if (!text.isEmpty()) {
                // A paragraph counts from the line that ends it.
                sections.append(section(std::nullopt, text, 0, SectionType::paragraph, line(cmark_node_get_end_line(n) + 1)));
            }
            return false;
        }
        case CMARK_NODE_CODE_BLOCK: {
            QString code = QString::fromUtf8(cmark_node_get_literal(n));
            if (code.endsWith(QLatin1Char('\n')))
                code.chop(1);
            DocumentSection block = section(std::nullopt, code, 0, SectionType::code, line(cmark_node_get_end_line(n)));
            block.shouldSkipTTS = true;
            sections.append(block);
            return false;
        }
        case CMARK_NODE_HTML_BLOCK: {
            // A block of HTML reads as the text a browser would show of it.
            const QString text = HTMLParser::flatten(QByteArray(cmark_node_get_literal(n))).value_or(QString()).simplified();
            if (!text.isEmpty())
                sections.append(section(std::nullopt, text, 0, SectionType::paragraph, line(cmark_node_get_start_line(n))));
            return false;
        }
        case CMARK_NODE_THEMATIC_BREAK:
            return false;
        default:
            return true; // block quotes, lists and items hold blocks
        }
    }

    QList<qint64> m_lines;
    const ParseLimits& m_limits;
};

/// The sections of a Markdown text, within `limits` (none: only the memory cap).
std::expected<QList<DocumentSection>, DocumentError> sectionsOf(const QString& text, const ParseLimits* limits)
{
    static const ParseLimits unlimited(std::stop_token(), std::chrono::hours(24 * 365));
    const ParseLimits& bounds = limits ? *limits : unlimited;
    const QByteArray utf8 = text.toUtf8();
    Budget budget;
    budget.cap = size_t(bounds.maxParserMemory);
    budget.limits = &bounds;
    Budget* outer = std::exchange(t_budget, &budget);
    cmark_node* root = nullptr;
    if (!parseWithin(budget, utf8, &root)) {
        freeEverything(budget);
        t_budget = outer;
        return std::unexpected(*budget.error);
    }
    SectionWriter writer(text, bounds);
    const auto stopped = writer.walk(root);
    cmark_node_free(root);
    freeEverything(budget);
    t_budget = outer;
    if (stopped)
        return std::unexpected(*stopped);
    return std::move(writer.sections);
}

} // namespace

QString MarkdownParser::stripMarkdownFormatting(const QString& input)
{
    const auto sections = sectionsOf(input, nullptr);
    QStringList parts;
    if (sections)
        for (const DocumentSection& s : *sections)
            parts.append(s.content);
    return parts.join(QLatin1Char(' ')).trimmed();
}

std::optional<QString> MarkdownParser::firstHeadingContent(const QList<DocumentSection>& sections)
{
    for (const DocumentSection& s : sections)
        if (s.type == SectionType::title || s.type == SectionType::chapter || s.type == SectionType::heading)
            return s.content;
    return std::nullopt;
}

QList<DocumentSection> MarkdownParser::extractSections(const QString& text)
{
    return sectionsOf(text, nullptr).value_or(QList<DocumentSection>());
}

std::expected<ParsedDocument, DocumentError> MarkdownParser::parse(const QString& path, ParseLimits& limits) const
{
    const auto bytes = readExisting(path, limits);
    if (!bytes)
        return std::unexpected(bytes.error());
    const auto text = decodeText(*bytes);
    if (!text)
        return std::unexpected(DocumentError::parseError(QStringLiteral("The file is not valid UTF-8 text")));
    if (auto tooLong = limits.takeText(text->size()))
        return std::unexpected(*tooLong);
    const auto sections = sectionsOf(*text, &limits);
    if (!sections)
        return std::unexpected(sections.error());
    const QString title = firstHeadingContent(*sections).value_or(fileStem(path));
    return assemble(path, title, DocumentSourceType::markdown, *sections, *text);
}
