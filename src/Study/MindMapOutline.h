#pragma once
// A mind map as outline text: a Markdown bullet list (two spaces of indent per level, labels as
// stored) and an OPML 2.0 document (labels escaped), both as the mind-map sheet copies them.

#include "Study/Records/TranscriptionMindMap.h"

namespace MindMapOutline {
/// "- label\n" at `depth` levels of indent, then each child one level deeper.
QString outlineMarkdown(const TranscriptionMindMap::MindMapNode& node, int depth = 0);
/// The node's `outline` element with its children inside, without whitespace between elements.
QString outlineOPML(const TranscriptionMindMap::MindMapNode& node);
/// The whole OPML document around the root's element, titled "Mind map".
QString opmlDocument(const TranscriptionMindMap::MindMapNode& root);
}
