// The mind-map sheet: where children sit around their parent, zoom and pan with their limits and
// the fit button, and the outline copied as Markdown or OPML.

#include "UI/Study/MindMapSheetView.h"

#include "StudyScreenWorld.h"

#include <QMenu>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>

namespace {
void expectNear(QPointF got, QPointF want, const char* what)
{
    EXPECT_NEAR(got.x(), want.x(), 1e-9) << what;
    EXPECT_NEAR(got.y(), want.y(), 1e-9) << what;
}
}

TEST(MindMapSheet, ChildrenAroundTheRootAndFannedOutBelow)
{
    expectNear(MindMapCanvas::childOffset(0, 1, 0), {0, -170}, "one child: straight above");
    expectNear(MindMapCanvas::childOffset(1, 2, 0), {0, 170}, "two: above and below");
    expectNear(MindMapCanvas::childOffset(1, 4, 0), {170, 0}, "four: right second");
    expectNear(MindMapCanvas::childOffset(2, 4, 0), {0, 170}, "four: below third");
    expectNear(MindMapCanvas::childOffset(3, 4, 0), {-170, 0}, "four: left last");
    const double c60 = std::cos(M_PI / 3), s60 = std::sin(M_PI / 3);
    expectNear(MindMapCanvas::childOffset(0, 1, 1), {110 * c60, -110 * s60}, "level 1, one child at -60°");
    expectNear(MindMapCanvas::childOffset(1, 3, 1), {110, 0}, "level 1, three children: 0° in the middle");
    expectNear(MindMapCanvas::childOffset(2, 3, 1), {110 * c60, 110 * s60}, "+60° last");
    expectNear(MindMapCanvas::childOffset(0, 1, 3), {80 * c60, -80 * s60}, "deeper: 80 away");
}

TEST(MindMapSheet, ZoomPanAndFit)
{
    StudyScreenWorld world;
    const qint64 id = world.note([](Meeting& m) { (void)m.setToolOutput(ScriptedStudyService::sampleMap(), ToolID::mindMap); });
    MindMapSheetView sheet(id, world.services());
    MindMapCanvas* canvas = sheet.canvas();
    canvas->pinchChanged(10);
    EXPECT_EQ(canvas->scale(), 3.0);
    canvas->pinchEnded();
    canvas->pinchChanged(0.5);
    EXPECT_EQ(canvas->scale(), 1.5) << "a new pinch continues from the last scale";
    canvas->pinchChanged(0.01);
    EXPECT_EQ(canvas->scale(), 0.3);
    canvas->pinchEnded();
    canvas->dragChanged({30, -20});
    canvas->dragEnded();
    canvas->dragChanged({5, 5});
    EXPECT_EQ(canvas->offset(), QPointF(35, -15));
    canvas->dragEnded();
    canvas->resetView();
    EXPECT_EQ(canvas->scale(), 1.0);
    EXPECT_EQ(canvas->offset(), QPointF());
    canvas->pinchChanged(2);
    EXPECT_EQ(canvas->scale(), 2.0) << "after the fit, from 1.0";
    canvas->dragChanged({1, 1});
    EXPECT_EQ(canvas->offset(), QPointF(1, 1));

    // The layout puts every node where its parent's offsets say.
    const auto layout = canvas->layout();
    EXPECT_EQ(layout.size(), 11);
    expectNear(layout["a"], {0, -170}, "first branch");
    expectNear(layout["b"], {170, 0}, "second branch");
    EXPECT_NEAR(layout["a1"].y(), -170 - 110 * std::sin(M_PI / 3), 1e-9);
}

TEST(MindMapSheet, ExportCopiesTheOutlines)
{
    StudyScreenWorld world;
    const qint64 id = world.note([](Meeting& m) {
        TranscriptionMindMap map = ScriptedStudyService::sampleMap();
        map.root.children = {{"b", "B & <b>", {{"c", "C \"q\"", {}}}}, {"d", "D", {}}};
        map.root.label = "A";
        (void)m.setToolOutput(map, ToolID::mindMap);
    });
    MindMapSheetView sheet(id, world.services());
    EXPECT_FALSE(sheet.exportMenuButton()->isHidden());
    sheet.copyAsMarkdown();
    sheet.copyAsOPML();
    ASSERT_EQ(world.copied.size(), 2);
    EXPECT_EQ(world.copied[0], "- A\n  - B & <b>\n    - C \"q\"\n  - D\n");
    EXPECT_EQ(world.copied[1], "<?xml version=\"1.0\" encoding=\"UTF-8\"?><opml version=\"2.0\"><head><title>Mind map</title></head><body>"
                               "<outline text=\"A\"><outline text=\"B &amp; &lt;b&gt;\"><outline text=\"C &quot;q&quot;\"/></outline>"
                               "<outline text=\"D\"/></outline></body></opml>");
    const QList<QAction*> items = sheet.exportMenuButton()->menu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "Copy as Markdown");
    items[1]->trigger();
    EXPECT_EQ(world.copied.size(), 3);

    StudyScreenWorld empty;
    MindMapSheetView none(empty.note(), empty.services());
    EXPECT_TRUE(none.exportMenuButton()->isHidden()) << "no Export without a mind map";
    EXPECT_FALSE(none.mindMap());
}
