// A long imported document (one section over 80,000 paragraphs) in the canvas's document view on
// the real X server: the window keeps answering while the view opens, and the view shows a page
// of the document with the button for the next under it.

#include "Base/Theme.h"
#include "UI/Canvas/CanvasView.h"
#include "UI/Canvas/CanvasWindowHost.h"
#include "UI/Canvas/DocumentProjectionView.h"

#include "CanvasScreenWorld.h"
#include "Heartbeat.h"
#include "Screenshots.h"

#include <QAbstractButton>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

TEST(UICanvasDesktop, ALongImportedDocumentOpensInTheDocumentViewWhileTheWindowAnswers)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    constexpr int kParagraphs = 80000;
    // Generous for a loaded machine; a widget per block held the window for minutes.
    constexpr qint64 kAnswerWithinMs = 1500;
    Theme::applyAppearance(*qApp, "dark");
    CanvasScreenWorld world;
    CanvasWindowHost host(world.notes.read(world.noteWithCanvas("A long document", CanvasScreenWorld::longSection(kParagraphs))).id, world.services());
    ASSERT_TRUE(host.editor());
    host.resize(1100, 740);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    // The view is switched from the window's own event loop, as the view-mode control does.
    TestSupport::LongestGap gaps;
    gaps.start();
    QTimer::singleShot(0, &host, [&] { host.editor()->viewModel().setViewMode(CanvasViewModel::CanvasViewMode::document); });
    ASSERT_TRUE(TestSupport::waitFor([&] { return host.editor()->documentView() && host.editor()->documentView()->isVisible(); }, std::chrono::seconds(120)));
    QTest::qWait(50); // a turn or two of the loop: the first paint of the view
    const qint64 longest = gaps.stop();
    EXPECT_LT(longest, kAnswerWithinMs) << "opening the document view held the window";

    DocumentProjectionView* document = host.editor()->documentView();
    const QStringList outline = document->outline();
    ASSERT_EQ(outline.size(), DocumentProjectionView::kItemPage);
    EXPECT_EQ(outline.first(), QStringLiteral("1:Long"));
    EXPECT_EQ(outline.last(), QStringLiteral("-:Paragraph %1.").arg(DocumentProjectionView::kItemPage - 2));
    QAbstractButton* more = document->moreButton();
    ASSERT_TRUE(more->isVisibleTo(document));
    EXPECT_EQ(more->text(), QStringLiteral("Show %1 more \u00b7 %2 blocks not shown")
                                .arg(DocumentProjectionView::kItemPage)
                                .arg(QLocale().toString(kParagraphs - (DocumentProjectionView::kItemPage - 1))));

    // Scrolled to its end, the document shows the button; a click adds the next page below what
    // was read, keeping the place, and the window answers meanwhile too.
    auto* scroll = document->findChild<QScrollArea*>(QStringLiteral("documentScroll"));
    ASSERT_TRUE(scroll);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    Screenshots::expectLooksRight(Screenshots::shoot(&host, "canvas-document-long"), Color::accent(), "canvas-document-long");
    const int place = scroll->verticalScrollBar()->value();
    gaps.start();
    QTimer::singleShot(0, more, [more] { more->click(); });
    ASSERT_TRUE(TestSupport::waitFor([&] { return document->outline().size() == 2 * DocumentProjectionView::kItemPage; }));
    QTest::qWait(50);
    EXPECT_LT(gaps.stop(), kAnswerWithinMs) << "showing the next page held the window";
    EXPECT_EQ(scroll->verticalScrollBar()->value(), place);
    EXPECT_EQ(document->outline().last(), QStringLiteral("-:Paragraph %1.").arg(2 * DocumentProjectionView::kItemPage - 2));
    ASSERT_TRUE(document->itemFor(QStringLiteral("p150")));

    // Filling a 1280x800 screen (less the window's frame), nothing of the page or its button is cut off.
    const int shorter = document->height();
    host.resize(1280, 800 - (host.frameGeometry().height() - host.height()));
    ASSERT_TRUE(TestSupport::waitFor([&] { return document->height() > shorter; }));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    Screenshots::expectLooksRight(Screenshots::shoot(&host, "canvas-document-long-1280x800"), Color::accent(), "canvas-document-long-1280x800");
}
