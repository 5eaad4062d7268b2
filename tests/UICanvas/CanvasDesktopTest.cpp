// The canvas screens on the real X server, in the dark theme: an empty canvas, one with rich
// blocks, its document view and the canvas library. Each screenshot is checked for being painted,
// dark and showing the accent colour, and kept in build/screenshots.

#include "Base/Theme.h"
#include "UI/Canvas/CanvasLibraryView.h"
#include "UI/Canvas/CanvasSurface.h"
#include "UI/Canvas/CanvasView.h"
#include "UI/Canvas/CanvasWindowHost.h"

#include "CanvasScreenWorld.h"
#include "Screenshots.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>

namespace {
Node rich(const QString& id, Canvas::BlockType type, const QJsonObject& payload, std::optional<QString> parent, int order, double x, double y, double w,
          double h)
{
    Node n = CanvasScreenWorld::block(id, QString(), parent, order);
    n.blockType = type;
    n.blockPayload = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    n.frame = {x, y, w, h};
    return n;
}

void showAndShoot(QWidget* window, const char* name, const QColor& accent)
{
    window->resize(1100, 740);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QImage image = Screenshots::shoot(window, name);
    Screenshots::expectLooksRight(image, accent, name);
}
}

TEST(UICanvasDesktop, ScreenshotsOfTheCanvasScreens)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
    Theme::applyAppearance(*qApp, "dark");
    const QColor accent = Color::accent();
    CanvasScreenWorld world;
    {
        const qint64 id = world.noteWithCanvas("An empty canvas", {});
        CanvasWindowHost host(world.notes.read(id).id, world.services());
        showAndShoot(&host, "canvas-empty", accent);
    }
    // A shell shows its blocks as rows of text; free blocks show their rich contents.
    Node cells = CanvasScreenWorld::shell("s1", "The cell", 40, {"b1", "b2"});
    cells.frame = {40, 40, 340, 200};
    auto text = [](const QString& id, const QString& content, int order) {
        Node b = CanvasScreenWorld::block(id, content, QString("s1"), order);
        return b;
    };
    Node arrow;
    arrow.id = "a1";
    arrow.kind = Canvas::NodeKind::arrow;
    arrow.fromID = "s1";
    arrow.toID = "r3";
    const QList<Node> nodes{
        cells,
        text("b1", "Every living thing is made of cells.", 0),
        text("b2", "The membrane lets water through by osmosis.", 1),
        rich("r1", Canvas::BlockType::numberedList, {{"items", QJsonArray{"Membrane", "Cytoplasm", "Nucleus"}}}, {}, 0, 40, 280, 340, 130),
        rich("r2", Canvas::BlockType::callout, {{"style", "tip"}, {"text", "Osmosis moves water across the membrane."}}, {}, 0, 40, 440, 340, 70),
        rich("r3", Canvas::BlockType::metric, {{"label", "ATP per glucose"}, {"value", "36"}, {"unit", "molecules"}}, {}, 0, 440, 40, 300, 90),
        rich("r4", Canvas::BlockType::comparison,
             {{"labelA", "Plant"}, {"labelB", "Animal"},
              {"rows", QJsonArray{QJsonObject{{"aspect", "Wall"}, {"a", "Yes"}, {"b", "No"}}, QJsonObject{{"aspect", "Chloroplasts"}, {"a", "Yes"}, {"b", "No"}}}}},
             {}, 0, 440, 160, 300, 150),
        rich("r5", Canvas::BlockType::timeline,
             {{"steps", QJsonArray{QJsonObject{{"label", "Glycolysis"}, {"detail", "In the cytoplasm"}}, QJsonObject{{"label", "Krebs cycle"}, {"detail", "In the mitochondrion"}}}}},
             {}, 0, 780, 40, 280, 160),
        rich("r6", Canvas::BlockType::qa,
             {{"pairs", QJsonArray{QJsonObject{{"question", "What makes ATP?"}, {"answer", "The mitochondrion."}}, QJsonObject{{"question", "What surrounds the cell?"}, {"answer", "The membrane."}}}}},
             {}, 0, 780, 240, 280, 130),
        arrow,
    };
    const qint64 id = world.noteWithCanvas("Cell biology", nodes);
    {
        CanvasWindowHost host(world.notes.read(id).id, world.services());
        ASSERT_TRUE(host.editor());
        showAndShoot(&host, "canvas-rich-blocks", accent);
        host.editor()->viewModel().setViewMode(CanvasViewModel::CanvasViewMode::document);
        settleCanvas();
        showAndShoot(&host, "canvas-document-view", accent);
        host.editor()->viewModel().setViewMode(CanvasViewModel::CanvasViewMode::canvas);
    }
    {
        // A long section shows its first page of blocks and, under it, the button for the next.
        QStringList ids;
        for (int i = 0; i < ShellNodeView::kRowPage + 40; ++i)
            ids << QStringLiteral("long%1").arg(i);
        Node section = CanvasScreenWorld::shell("long", "A long imported chapter", 40, ids);
        section.frame = {40, 40, 420, 200};
        QList<Node> longNodes{section};
        for (int i = 0; i < ids.size(); ++i)
            longNodes << CanvasScreenWorld::block(ids[i], QStringLiteral("Paragraph %1 of the chapter.").arg(i + 1), QString("long"), i);
        CanvasWindowHost host(world.notes.read(world.noteWithCanvas("A long chapter", longNodes)).id, world.services());
        ASSERT_TRUE(host.editor());
        CanvasSurface* surface = host.editor()->surface();
        host.resize(1100, 740);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        auto* shell = qobject_cast<ShellNodeView*>(surface->card("long"));
        ASSERT_TRUE(shell);
        ASSERT_TRUE(shell->moreButton()->isVisibleTo(shell));
        surface->pan(QSizeF(0, surface->height() / 2 - shell->moreButton()->mapTo(surface, QPoint()).y()));
        surface->endPan();
        showAndShoot(&host, "canvas-long-section", accent);
    }
    {
        CanvasLibraryView library(world.services());
        library.select(world.notes.read(id).persistentId);
        showAndShoot(&library, "canvas-library", accent);
    }
}
