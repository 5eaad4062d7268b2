// A classic canvas of a long imported document (one section over 80,000 paragraphs) offscreen:
// opening it, selecting, typing into a block and adding one each hold the main thread for a
// moment only, and the section makes rows for a page of its blocks, not for all of them.

#include "Canvas/CanvasViewModel.h"
#include "UI/Canvas/CanvasSurface.h"

#include "CanvasScreenWorld.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {
constexpr int kParagraphs = 80000;

QList<Node> longSection() { return CanvasScreenWorld::longSection(kParagraphs); }

/// How long the main thread is held by `step` and the events it posts, in milliseconds.
template <typename Step>
qint64 heldFor(Step step)
{
    QElapsedTimer clock;
    clock.start();
    step();
    QApplication::processEvents();
    return clock.elapsed();
}

/// The ids of the shell's rows, in order, as one line.
QString rowIDs(const ShellNodeView& shell)
{
    QStringList out;
    for (InlineBlockView* row : shell.rows())
        out << row->id();
    return out.join(' ');
}

QString paragraphIDs(int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("p%1").arg(i);
    return out.join(' ');
}
}

TEST(CanvasLarge, ASectionOfEightyThousandBlocksCostsWhatItShows)
{
    // Generous for a loaded machine; a row per block held the thread for minutes.
    constexpr qint64 kOpenLimitMs = 3000, kStepLimitMs = 1000;
    CanvasViewModel vm;
    vm.setNodes(longSection());
    int saves = 0;
    std::unique_ptr<CanvasSurface> surface;
    const qint64 opening = heldFor([&] {
        surface = std::make_unique<CanvasSurface>(vm, [&] { ++saves; });
        surface->resize(1000, 700);
        surface->show();
        surface->grab();
    });
    EXPECT_LT(opening, kOpenLimitMs) << "opening the canvas held the main thread";
    auto* shell = qobject_cast<ShellNodeView*>(surface->card(QStringLiteral("long")));
    ASSERT_TRUE(shell);
    ASSERT_TRUE(surface->card(QStringLiteral("tail"))) << "the nested section keeps its card";
    EXPECT_EQ(rowIDs(*shell), paragraphIDs(ShellNodeView::kRowPage));
    EXPECT_LE(surface->findChildren<QWidget*>().size(), 20 * ShellNodeView::kRowPage);
    ASSERT_TRUE(shell->moreButton()->isVisibleTo(shell));
    EXPECT_TRUE(shell->moreButton()->text().startsWith(QStringLiteral("Show %1 more \u00b7 ").arg(ShellNodeView::kRowPage)));

    // A selection change makes no rows: the same row widgets stay.
    const QList<InlineBlockView*> before = shell->rows();
    for (const QSet<QString>& selection : {QSet<QString>{"long"}, QSet<QString>{"p3", "p7"}, QSet<QString>{}}) {
        const qint64 selecting = heldFor([&] {
            vm.setSelectedIDs(selection);
            surface->grab();
        });
        EXPECT_LT(selecting, kStepLimitMs) << "selecting " << selection.size() << " nodes held the main thread";
        EXPECT_EQ(shell->rows(), before);
    }

    // Typing into a shown block reaches the canvas; each keystroke holds the thread briefly.
    const QString edited = shell->rows()[5]->id();
    surface->editing().setEditingID(edited);
    auto* editor = shell->rows()[5]->findChild<QPlainTextEdit*>("inlineEditor");
    ASSERT_TRUE(editor);
    editor->moveCursor(QTextCursor::End);
    const qint64 typing = heldFor([&] { editor->insertPlainText(QStringLiteral("!")); });
    EXPECT_LT(typing, kStepLimitMs) << "a keystroke held the main thread";
    EXPECT_EQ(vm.node(edited)->content, QStringLiteral("Paragraph 5.!"));
    surface->editing().setEditingID(std::nullopt);
    EXPECT_EQ(shell->rows()[5]->shownText(), QStringLiteral("Paragraph 5.!"));
    EXPECT_EQ(saves, 1) << "the typed text is saved when the editing ends";

    // "Show more" adds the next page in order; a block added to the section gets a row at once.
    shell->moreButton()->click();
    EXPECT_EQ(rowIDs(*shell), paragraphIDs(2 * ShellNodeView::kRowPage));
    vm.setSelectedIDs({QStringLiteral("long")});
    const qint64 adding = heldFor([&] { shell->addButton()->click(); });
    EXPECT_LT(adding, kStepLimitMs) << "adding a block held the main thread";
    ASSERT_EQ(vm.selectedIDs().size(), 1);
    const QString added = *vm.selectedIDs().begin();
    EXPECT_EQ(rowIDs(*shell), paragraphIDs(2 * ShellNodeView::kRowPage) + " " + added);
    EXPECT_EQ(vm.node(QStringLiteral("long"))->childIDs.size(), kParagraphs + 2);
    EXPECT_EQ(saves, 2);
}
