#include "Study/MindMapOutline.h"

namespace MindMapOutline {

QString outlineMarkdown(const TranscriptionMindMap::MindMapNode& node, int depth)
{
    QString out = QString(2 * std::max(depth, 0), QLatin1Char(' ')) + QStringLiteral("- ") + node.label + QLatin1Char('\n');
    for (const auto& child : node.children)
        out += outlineMarkdown(child, depth + 1);
    return out;
}

QString outlineOPML(const TranscriptionMindMap::MindMapNode& node)
{
    QString label = node.label;
    label.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    label.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    label.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    label.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    const QString open = QStringLiteral("<outline text=\"") + label + QLatin1Char('"');
    if (node.children.isEmpty())
        return open + QStringLiteral("/>");
    QString out = open + QLatin1Char('>');
    for (const auto& child : node.children)
        out += outlineOPML(child);
    return out + QStringLiteral("</outline>");
}

QString opmlDocument(const TranscriptionMindMap::MindMapNode& root)
{
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?><opml version="2.0"><head><title>Mind map</title></head><body>)")
        + outlineOPML(root) + QStringLiteral("</body></opml>");
}

}
