// The mind map as outline text: Markdown with two spaces per level and labels as stored; OPML
// with the label escaped (the ampersand first, so no entity is escaped twice).

#include "Study/MindMapOutline.h"

#include <gtest/gtest.h>

using Node = TranscriptionMindMap::MindMapNode;

TEST(MindMapOutline, MarkdownAndOPML)
{
    const Node leaf{"r", "Only", {}};
    EXPECT_EQ(MindMapOutline::outlineMarkdown(leaf), "- Only\n");
    EXPECT_EQ(MindMapOutline::opmlDocument(leaf),
              R"(<?xml version="1.0" encoding="UTF-8"?><opml version="2.0"><head><title>Mind map</title></head><body><outline text="Only"/></body></opml>)");

    const Node tree{"a", "A", {{"b", "B", {{"c", "C", {}}}}, {"d", "D", {}}}};
    EXPECT_EQ(MindMapOutline::outlineMarkdown(tree), "- A\n  - B\n    - C\n  - D\n");
    EXPECT_EQ(MindMapOutline::outlineOPML(tree), R"(<outline text="A"><outline text="B"><outline text="C"/></outline><outline text="D"/></outline>)");
    EXPECT_EQ(MindMapOutline::outlineMarkdown(tree, 2).left(6), "    - ");

    const Node marks{"m", "Fish & <chips> \"now\" 'n' &amp;", {}};
    EXPECT_EQ(MindMapOutline::outlineOPML(marks), R"(<outline text="Fish &amp; &lt;chips&gt; &quot;now&quot; 'n' &amp;amp;"/>)");
    EXPECT_EQ(MindMapOutline::outlineMarkdown(marks), "- Fish & <chips> \"now\" 'n' &amp;\n");
}
