#include "Canvas/CanvasDocumentImport.h"

#include "Canvas/CanvasViewModel.h"
#include "Platform/TextUnits.h"

#include <QHash>
#include <array>
#include <optional>
#include <cmath>

using Canvas = TranscriptionDynamicCanvas;
using Kind = Canvas::NodeKind;

namespace CanvasDocumentImport {

namespace {
constexpr double kShellHeight = 80, kIntroWidth = 340, kChildTop = 56, kInset = 12, kColumnGap = 400, kColumnTop = 60, kShellGap = 40;
constexpr qsizetype kTitleCharacters = 60, kLineCharacters = 55;

double headingWidth(qint64 level) { return level == 1 ? 340 : level == 2 ? 300 : 260; }

Node newShell(double width, const QString& title)
{
    Node shell;
    shell.id = CanvasReadingOrder::newNodeID();
    shell.kind = Kind::shell;
    shell.frame = {0, 0, width, kShellHeight};
    shell.title = title;
    return shell;
}

bool isKept(const DocumentSection& section)
{
    switch (section.type) {
    case SectionType::code:
    case SectionType::footnote:
    case SectionType::reference:
    case SectionType::bibliography:
    case SectionType::tableOfContents: return false;
    default: return !section.content.trimmed().isEmpty();
    }
}
}

double blockHeight(qsizetype characters)
{
    const double lines = std::max(std::ceil(double(characters) / double(kLineCharacters)), 2.0);
    return std::min(lines * 18 + 24, 200.0);
}

Canvas canvasNodesFromDocument(const ParsedDocument& document, const QDateTime& now)
{
    QList<DocumentSection> kept;
    for (const DocumentSection& section : document.sections)
        if (isKept(section))
            kept << section;
    Canvas canvas;
    canvas.schemaVersion = Canvas::currentSchemaVersion;
    canvas.nodes = canvasNodesFromSections(kept, document.title);
    canvas.generatedAt = now;
    canvas.lastEditedAt = now;
    return canvas;
}

QList<Node> canvasNodesFromSections(const QList<DocumentSection>& sections, const QString& documentTitle)
{
    // Parents are found by their place in the list, never by a search through it: the work is
    // linear in the sections. The introduction shell stays apart and goes to the front at the end.
    QList<Node> result;
    result.reserve(sections.size() + 1);
    std::array<qsizetype, 5> stack; // slot d: the place of the latest shell of depth d, or -1
    stack.fill(-1);
    std::optional<Node> introduction;
    for (const DocumentSection& section : sections) {
        if (section.level >= 1) {
            QString title;
            if (section.title) {
                title = *section.title;
            } else {
                title = TextUnits::prefixGraphemes(section.content, kTitleCharacters);
                if (TextUnits::graphemeCount(section.content) > kTitleCharacters)
                    title += QChar(0x2026);
            }
            Node shell = newShell(headingWidth(section.level), title.trimmed());
            const int depth = int(std::min<qint64>(section.level, 4));
            if (section.level != 1 && stack[depth - 1] >= 0) {
                Node& parent = result[stack[depth - 1]];
                shell.parentID = parent.id;
                parent.childIDs << shell.id;
                shell.sortOrder = parent.childIDs.size() - 1;
            }
            for (int d = depth; d <= 4; ++d)
                stack[d] = -1;
            stack[depth] = result.size();
            result << shell;
            continue;
        }
        const QString text = section.content.trimmed();
        if (text.isEmpty())
            continue;
        qsizetype parentIndex = -1;
        for (int d = 4; d >= 1 && parentIndex < 0; --d)
            parentIndex = stack[d];
        if (parentIndex < 0 && !introduction)
            introduction = newShell(kIntroWidth, documentTitle.isEmpty() ? QStringLiteral("Introduction") : documentTitle);
        Node& parent = parentIndex >= 0 ? result[parentIndex] : *introduction;
        Node block;
        block.id = CanvasReadingOrder::newNodeID();
        block.kind = Kind::block;
        block.parentID = parent.id;
        block.frame = {0, 0, 0, blockHeight(TextUnits::graphemeCount(text))};
        block.content = text;
        block.sortOrder = parent.childIDs.size();
        parent.childIDs << block.id;
        result << block;
    }
    if (introduction)
        result.prepend(*introduction);
    return layoutCanvasNodes(result);
}

QList<Node> layoutCanvasNodes(QList<Node> nodes)
{
    // Each id's first node, looked up once instead of searched for per child.
    QHash<QString, qsizetype> first;
    first.reserve(nodes.size());
    for (qsizetype i = nodes.size() - 1; i >= 0; --i)
        first.insert(nodes[i].id, i);
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (nodes[i].kind != Kind::shell)
            continue;
        if (nodes[i].childIDs.isEmpty()) {
            nodes[i].frame.h = kShellHeight;
            continue;
        }
        double y = kChildTop;
        const double childWidth = nodes[i].frame.w - 24;
        for (const QString& id : nodes[i].childIDs) {
            const auto found = first.constFind(id);
            if (found == first.constEnd())
                continue;
            Node& child = nodes[*found];
            child.frame.x = kInset;
            child.frame.y = y;
            child.frame.w = childWidth;
            y += child.frame.h + kInset;
        }
        nodes[i].frame.h = std::max(y + kInset, kShellHeight);
    }
    std::array<double, 3> nextY{kColumnTop, kColumnTop, kColumnTop};
    qsizetype index = 0;
    for (Node& n : nodes) {
        if (n.kind != Kind::shell || n.parentID)
            continue;
        const qsizetype column = index++ % 3;
        n.frame.x = 60 + kColumnGap * double(column);
        n.frame.y = nextY[column];
        nextY[column] = n.frame.y + n.frame.h + kShellGap;
    }
    return nodes;
}

}
