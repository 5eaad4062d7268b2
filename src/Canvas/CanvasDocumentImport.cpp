#include "Canvas/CanvasDocumentImport.h"

#include "Canvas/CanvasViewModel.h"
#include "Platform/TextUnits.h"

#include <array>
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

Node* nodeWithID(QList<Node>& nodes, const QString& id)
{
    for (Node& n : nodes)
        if (n.id == id)
            return &n;
    return nullptr;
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
    QList<Node> result;
    std::array<std::optional<QString>, 5> stack; // slot d: the id of the latest shell of depth d
    std::optional<QString> introduction;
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
            if (section.level != 1 && stack[depth - 1]) {
                if (Node* parent = nodeWithID(result, *stack[depth - 1])) {
                    shell.parentID = parent->id;
                    parent->childIDs << shell.id;
                    shell.sortOrder = parent->childIDs.size() - 1;
                }
            }
            for (int d = depth; d <= 4; ++d)
                stack[d].reset();
            stack[depth] = shell.id;
            result << shell;
            continue;
        }
        const QString text = section.content.trimmed();
        if (text.isEmpty())
            continue;
        std::optional<QString> parentID;
        for (int d = 4; d >= 1 && !parentID; --d)
            parentID = stack[d];
        if (!parentID) {
            if (!introduction) {
                const Node intro = newShell(kIntroWidth, documentTitle.isEmpty() ? QStringLiteral("Introduction") : documentTitle);
                introduction = intro.id;
                result.prepend(intro);
            }
            parentID = introduction;
        }
        Node block;
        block.id = CanvasReadingOrder::newNodeID();
        block.kind = Kind::block;
        block.parentID = parentID;
        block.frame = {0, 0, 0, blockHeight(TextUnits::graphemeCount(text))};
        block.content = text;
        if (Node* parent = nodeWithID(result, *parentID)) {
            block.sortOrder = parent->childIDs.size();
            parent->childIDs << block.id;
        }
        result << block;
    }
    return layoutCanvasNodes(result);
}

QList<Node> layoutCanvasNodes(QList<Node> nodes)
{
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
            Node* child = nodeWithID(nodes, id);
            if (!child)
                continue;
            child->frame.x = kInset;
            child->frame.y = y;
            child->frame.w = childWidth;
            y += child->frame.h + kInset;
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
