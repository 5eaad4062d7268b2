// The classic canvas offscreen on a test world with the real document reader: the surface's
// geometry (clicks, grid, drags and arrows at a scale), an import by the picker and by a drop,
// the language model's actions on a recording port and on the study service itself, the saves
// that keep typed text and the canvas's first moment, and the canvas library.

#include "Canvas/CanvasViewModel.h"
#include "Platform/AppPaths.h"
#include "Platform/CloudDocuments.h"
#include "UI/Canvas/ArrowView.h"
#include "UI/Canvas/CanvasLibraryView.h"
#include "UI/Canvas/CanvasSurface.h"
#include "UI/Canvas/CanvasToolPalette.h"
#include "UI/Canvas/CanvasView.h"
#include "UI/Canvas/CanvasWindowHost.h"
#include "UI/Canvas/ExcalidrawEditorView.h"

#include "CanvasScreenWorld.h"
#include "Study/StudyServiceWorld.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {
QString writeMarkdown(const QString& name, const QByteArray& text)
{
    const QString path = QDir(TestSupport::homeFolder()).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

const QByteArray kMarkdown = "# Cells\n\nThe cell is the unit of life.\n\nIts membrane lets water through.\n\n# Energy\n\nMitochondria make ATP.\n";

/// A mouse event at `global` (the card moves under a drag: its local points move with it).
void sendMouse(QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(w->mapFromGlobal(global)), QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

QStringList labelTexts(QWidget* w)
{
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>())
        out << l->text();
    return out;
}
}

// ---- the surface ------------------------------------------------------------------------------

TEST(CanvasSurfaceGeometry, TextToolClickGridAndDragFollowTheScale)
{
    CanvasViewModel vm;
    int saves = 0;
    CanvasSurface surface(vm, [&] { ++saves; });
    surface.resize(600, 400);
    surface.magnify(2);
    surface.endMagnification();
    surface.pan({100, -50});
    surface.endPan();
    vm.setActiveTool(CanvasTool::text);
    surface.clickEmpty(QPointF(500, 300));
    ASSERT_EQ(vm.blocks().size(), 1);
    const Canvas::CanvasFrame f = vm.blocks().first().frame;
    EXPECT_EQ(QRectF(f.x, f.y, f.w, f.h), QRectF(80, 145, 240, 60));
    EXPECT_EQ(saves, 1);

    struct Row {
        double scale;
        QSizeF offset;
        int width;
        QList<double> lines;
    };
    for (const Row& row : {Row{1, {0, 0}, 100, {0, 32, 64, 96}}, Row{2, {0, 0}, 150, {0, 64, 128}}, Row{1, {10, 0}, 80, {10, 42, 74}},
                           Row{1, {-40, 0}, 60, {-8, 24, 56}}, Row{0.5, {0, 0}, 50, {0, 16, 32, 48}}}) {
        CanvasViewModel empty;
        CanvasSurface grid(empty, [] {});
        grid.resize(row.width, 40);
        grid.magnify(row.scale);
        grid.endMagnification();
        grid.pan(row.offset);
        EXPECT_EQ(grid.verticalGridLines(), row.lines) << row.scale << " " << row.offset.width();
    }

    // A drag of 100 points at scale 2 moves the block 50 in the canvas.
    vm.setActiveTool(CanvasTool::select);
    const QString id = vm.blocks().first().id;
    CanvasCard* card = surface.card(id);
    ASSERT_TRUE(card);
    surface.show();
    const QPoint at = card->mapToGlobal(QPoint(10, 10));
    sendMouse(card, QEvent::MouseButtonPress, at, Qt::LeftButton);
    sendMouse(card, QEvent::MouseMove, at + QPoint(50, 0), Qt::LeftButton);
    sendMouse(card, QEvent::MouseMove, at + QPoint(100, 0), Qt::LeftButton);
    sendMouse(card, QEvent::MouseButtonRelease, at + QPoint(100, 0), Qt::NoButton);
    EXPECT_DOUBLE_EQ(vm.node(id)->frame.x, 130);
    EXPECT_DOUBLE_EQ(vm.node(id)->frame.y, 145);
    EXPECT_EQ(saves, 2);
}

TEST(CanvasSurfaceGeometry, ArrowsRunCentreToCentreWithAHeadOfFixedSize)
{
    QList<Node> nodes{CanvasScreenWorld::block("a", "A"), CanvasScreenWorld::block("b", "B")};
    nodes[0].frame = {0, 0, 100, 100};
    nodes[1].frame = {300, 0, 100, 100};
    Node arrow;
    arrow.kind = Canvas::NodeKind::arrow;
    arrow.fromID = "a";
    arrow.toID = "b";
    struct Row {
        double scale;
        QPointF offset;
        QPointF start, end, control;
    };
    for (const Row& row : {Row{1, {0, 0}, {50, 50}, {350, 50}, {200, 20}}, Row{2, {10, 5}, {110, 105}, {710, 105}, {410, 75}}}) {
        const auto g = ArrowView::geometry(arrow, nodes, row.scale, row.offset);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->start, row.start);
        EXPECT_EQ(g->end, row.end);
        EXPECT_EQ(g->control, row.control);
        // Two 10-point strokes at 30° either side of the direction, at every scale.
        for (const QPointF head : {g->headLeft, g->headRight}) {
            EXPECT_NEAR(QLineF(g->end, head).length(), 10, 1e-9);
            EXPECT_NEAR(head.x(), g->end.x() - 10 * std::cos(M_PI / 6), 1e-9);
            EXPECT_NEAR(std::abs(head.y() - g->end.y()), 5, 1e-9);
        }
    }
    arrow.toID = "gone";
    EXPECT_FALSE(ArrowView::geometry(arrow, nodes, 1, {}));

    // The arrow tool joins the next two clicked nodes.
    CanvasViewModel vm;
    vm.setNodes(nodes);
    CanvasSurface surface(vm, [] {});
    vm.setActiveTool(CanvasTool::arrow);
    surface.arrowClick("a");
    EXPECT_TRUE(vm.arrows().isEmpty());
    surface.arrowClick("b");
    ASSERT_EQ(vm.arrows().size(), 1);
    EXPECT_EQ(vm.arrows().first().fromID, QString("a"));
    EXPECT_EQ(vm.arrows().first().toID, QString("b"));
}

// ---- import -----------------------------------------------------------------------------------

TEST(CanvasEditor, AMarkdownFileImportsByThePickerAndByADrop)
{
    CanvasScreenWorld world;
    const qint64 id = world.noteWithCanvas("Biology", {});
    CanvasNoteLink link(*world.notes.store, world.notes.read(id).id);
    world.importPath = writeMarkdown("Lecture.md", kMarkdown);
    CanvasView view(link, world.services());
    view.importChosenFile();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !view.isImporting(); }, std::chrono::seconds(20)));
    ASSERT_FALSE(view.error()) << view.error()->toStdString();
    QStringList titles;
    for (const Node& s : view.viewModel().shells())
        titles << s.title;
    EXPECT_EQ(titles, QStringList({"Cells", "Energy"}));
    std::optional<Canvas> stored = world.canvasOf(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->nodes.size(), view.viewModel().nodes().size());
    ASSERT_EQ(stored->attachments.size(), 1);
    EXPECT_EQ(stored->attachments[0].originalFilename, "Lecture.md");
    EXPECT_EQ(stored->attachments[0].fileExtension, "md");
    EXPECT_EQ(stored->attachments[0].fileSizeBytes, kMarkdown.size());
    ASSERT_TRUE(stored->attachments[0].ubiquityRelativePath);
    const std::optional<QString> container = CloudDocuments::containerFolder(CloudDocuments::appContainerIdentifier());
    ASSERT_TRUE(container);
    EXPECT_TRUE(container->startsWith(AppPaths::dataFolder() + "/CloudDocuments"));
    QFile copy(*container + "/Documents/" + *stored->attachments[0].ubiquityRelativePath);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), kMarkdown);
    EXPECT_EQ(stored->generatedAt, QDateTime(QDate(2026, 1, 2), QTime(8, 0), Qt::UTC)) << "a save keeps the canvas's first moment";

    // A dropped file lands right of what is there, with its own attachment.
    const QString dropped = writeMarkdown("More.md", "# Transport\n\nOsmosis moves water.\n");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(dropped)});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &enter);
    EXPECT_TRUE(view.isDropTargetActive());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &drop);
    EXPECT_FALSE(view.isDropTargetActive());
    ASSERT_TRUE(TestSupport::waitFor([&] { return view.viewModel().shells().size() == 3 && !view.isImporting(); }, std::chrono::seconds(20)));
    stored = world.canvasOf(id);
    ASSERT_EQ(stored->attachments.size(), 2);
    EXPECT_EQ(stored->attachments[1].originalFilename, "More.md");
    double rightmost = 0;
    for (const Node& s : view.viewModel().shells())
        if (s.title != "Transport")
            rightmost = std::max(rightmost, s.frame.x + s.frame.w);
    for (const Node& s : view.viewModel().shells())
        if (s.title == "Transport")
            EXPECT_GT(s.frame.x, rightmost);

    // A file the reader refuses says why, and the canvas stays as it was.
    const qsizetype before = view.viewModel().nodes().size();
    view.startImport(QDir(TestSupport::homeFolder()).filePath("missing.md"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !view.isImporting(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(view.error());
    EXPECT_TRUE(view.error()->startsWith("Import failed: "));
    EXPECT_TRUE(view.errorBar() && view.errorBar()->isVisibleTo(&view));
    EXPECT_EQ(view.viewModel().nodes().size(), before);
}

// ---- the language model -----------------------------------------------------------------------

TEST(CanvasEditor, AIResultsDoNotReplaceChangesMadeWhileTheyRan)
{
    CanvasScreenWorld world;
    const qint64 id = world.noteWithCanvas("Biology", {CanvasScreenWorld::shell("s1", "Cells", 0, {"b1", "b2"}), CanvasScreenWorld::block("b1", "Membrane", "s1", 0),
                                                       CanvasScreenWorld::block("b2", "Nucleus", "s1", 1), CanvasScreenWorld::shell("s2", "Energy", 300, {"b3"}),
                                                       CanvasScreenWorld::block("b3", "ATP", "s2", 0)});
    CanvasNoteLink link(*world.notes.store, world.notes.read(id).id);
    CanvasView view(link, world.services());
    CanvasViewModel& vm = view.viewModel();

    // A rewrite over a canvas changed meanwhile is not applied, and says so.
    view.rewriteCanvas(CanvasView::simplifyInstruction());
    ASSERT_EQ(world.ai.pending.size(), 1u);
    vm.updateContent("b3", "ATP, edited meanwhile");
    Canvas replacement;
    replacement.nodes = {CanvasScreenWorld::block("x", "Replaced")};
    world.ai.take().done(replacement);
    EXPECT_EQ(view.error(), CanvasView::changedWhileRunningText());
    EXPECT_EQ(vm.node("b3")->content, "ATP, edited meanwhile");
    EXPECT_FALSE(vm.node("x"));

    // Unchanged, the rewrite replaces the canvas.
    view.setError(std::nullopt);
    view.rewriteCanvas(CanvasView::bulletPointsInstruction());
    EXPECT_EQ(world.ai.pending.front().second, CanvasView::bulletPointsInstruction());
    world.ai.take().done(replacement);
    EXPECT_FALSE(view.error());
    ASSERT_EQ(vm.nodes().size(), 1);
    EXPECT_EQ(world.canvasOf(id)->nodes.size(), 1);
}

TEST(CanvasEditor, ExpandChangesOnlyItsSectionOfTheCurrentNodes)
{
    CanvasScreenWorld world;
    const qint64 id = world.noteWithCanvas("Biology", {CanvasScreenWorld::shell("s1", "Cells", 0, {"b1", "b2"}), CanvasScreenWorld::block("b1", "Membrane", "s1", 0),
                                                       CanvasScreenWorld::block("b2", "Nucleus", "s1", 1), CanvasScreenWorld::shell("s2", "Energy", 300, {"b3"}),
                                                       CanvasScreenWorld::block("b3", "ATP", "s2", 0)});
    CanvasNoteLink link(*world.notes.store, world.notes.read(id).id);
    CanvasView view(link, world.services());
    CanvasViewModel& vm = view.viewModel();
    vm.setSelectedIDs({"s1"});
    view.expandSelectedSection();
    ASSERT_EQ(world.ai.pending.size(), 1u);
    EXPECT_EQ(world.ai.pending.front().kind, "expand");
    EXPECT_EQ(world.ai.pending.front().first, "Cells");
    EXPECT_EQ(world.ai.pending.front().second, "Membrane\nNucleus");
    // Meanwhile the other section is edited.
    vm.updateContent("b3", "ATP, edited meanwhile");
    Canvas expanded = *world.ai.pending.front().canvas;
    expanded.nodes.removeIf([](const Node& n) { return n.parentID == QString("s1"); });
    for (int i = 0; i < 3; ++i)
        expanded.nodes << CanvasScreenWorld::block(QString("n%1").arg(i), QString("Detail %1").arg(i), QString("s1"), i);
    world.ai.take().done(expanded);
    ASSERT_FALSE(view.error());
    EXPECT_EQ(vm.node("b3")->content, "ATP, edited meanwhile");
    EXPECT_FALSE(vm.node("b1"));
    EXPECT_FALSE(vm.node("b2"));
    EXPECT_EQ(vm.node("s1")->childIDs, QStringList({"n0", "n1", "n2"}));
    EXPECT_EQ(world.canvasOf(id)->nodes.size(), 6);
}

TEST(CanvasEditor, PromptsAreCutAt4000AndTheStudyServiceAt6000)
{
    CanvasScreenWorld world;
    const QString longText = QString(5000, QChar('a')) + QString(3000, QChar('b'));
    const qint64 id = world.noteWithCanvas("Biology", {CanvasScreenWorld::shell("s1", "Cells", 0, {"b1"}), CanvasScreenWorld::block("b1", longText, "s1", 0)});
    CanvasNoteLink link(*world.notes.store, world.notes.read(id).id);
    {
        CanvasView view(link, world.services());
        view.submitPrompt("  Add a section on osmosis  ");
        ASSERT_EQ(world.ai.pending.size(), 1u);
        const auto request = world.ai.take();
        EXPECT_EQ(request.kind, "restructure");
        EXPECT_EQ(request.first, CanvasView::addPrompt(view.viewModel().markdownOutline(), "Add a section on osmosis"));
        EXPECT_TRUE(request.first.endsWith("\n\nUser instruction: Add a section on osmosis"));
        const QString outline = view.viewModel().markdownOutline();
        EXPECT_TRUE(request.first.contains("Existing canvas:\n" + outline.left(4000) + "\n\nUser instruction: "));
        EXPECT_FALSE(request.first.contains(outline.left(4001)));
        EXPECT_EQ(view.aiPrompt(), "");
    }
    // The study service itself cuts the outline it is given at 6000 characters.
    StudyServiceWorld study;
    study.model.answers << R"({"title":"T","sections":[{"title":"S","blocks":[{"type":"text","content":"x"}]}]})";
    StudyCanvasAI port(&study.service);
    CanvasScreenServices services = world.services();
    services.ai = &port;
    CanvasView view(link, services);
    view.rewriteCanvas(CanvasView::summariseInstruction());
    ASSERT_TRUE(TestSupport::waitFor([&] { return !view.isRunningAI(); }, std::chrono::seconds(20)));
    ASSERT_EQ(study.model.prompts.size(), 1);
    const QString outline = view.viewModel().markdownOutline();
    EXPECT_TRUE(study.model.prompts[0].contains(outline.left(6000) + "\n\nInstruction: " + CanvasView::summariseInstruction()));
    EXPECT_FALSE(study.model.prompts[0].contains(outline.left(6001)));
}

// ---- saving -----------------------------------------------------------------------------------

TEST(CanvasEditor, TypedTextIsSavedWhenEditingEndsAndWhenTheWindowCloses)
{
    CanvasScreenWorld world;
    const qint64 id = world.noteWithCanvas("Biology", {CanvasScreenWorld::block("b1", "Membrane")});
    const QString noteID = world.notes.read(id).id;
    {
        CanvasWindowHost host(noteID, world.services());
        ASSERT_TRUE(host.editor());
        host.show();
        CanvasSurface* surface = host.editor()->surface();
        surface->editing().setEditingID(QString("b1"));
        settleCanvas();
        auto* editor = surface->findChild<QPlainTextEdit*>("blockEditor");
        ASSERT_TRUE(editor);
        editor->setPlainText("Membrane, typed");
        EXPECT_EQ(world.canvasOf(id)->nodes[0].content, "Membrane") << "typing alone writes nothing";
        surface->editing().setEditingID(std::nullopt);
        settleCanvas();
        EXPECT_EQ(world.canvasOf(id)->nodes[0].content, "Membrane, typed");

        surface->editing().setEditingID(QString("b1"));
        settleCanvas();
        editor = surface->findChild<QPlainTextEdit*>("blockEditor");
        ASSERT_TRUE(editor);
        editor->setPlainText("Typed, then closed");
        host.close();
    }
    EXPECT_EQ(world.canvasOf(id)->nodes[0].content, "Typed, then closed");
    EXPECT_EQ(world.canvasOf(id)->generatedAt, QDateTime(QDate(2026, 1, 2), QTime(8, 0), Qt::UTC));

    // Another field of the note, changed elsewhere while the canvas was open, is kept.
    CanvasNoteLink link(*world.notes.store, noteID);
    CanvasView view(link, world.services());
    ASSERT_TRUE(world.notes.store->update(id, [](Meeting& m) { m.notes = "Written in the Notes tab"; }));
    view.viewModel().updateContent("b1", "From the canvas");
    view.saveCanvas();
    EXPECT_EQ(world.notes.read(id).notes, "Written in the Notes tab");
    EXPECT_EQ(world.canvasOf(id)->nodes[0].content, "From the canvas");
}

TEST(CanvasEditor, AFailedExportIsShown)
{
    CanvasScreenWorld world;
    const qint64 id = world.noteWithCanvas("Biology", {CanvasScreenWorld::shell("s1", "Cells", 0, {"b1"}), CanvasScreenWorld::block("b1", "Membrane", "s1", 0)});
    CanvasNoteLink link(*world.notes.store, world.notes.read(id).id);
    CanvasView view(link, world.services());
    const QString blocker = writeMarkdown("not-a-folder", "x");
    world.exportPath = blocker + "/Biology.md";
    view.exportMarkdown();
    ASSERT_TRUE(view.error());
    EXPECT_TRUE(view.error()->startsWith("Export failed: "));
    world.exportPath = QDir(TestSupport::homeFolder()).filePath("Biology.md");
    view.setError(std::nullopt);
    view.exportMarkdown();
    EXPECT_FALSE(view.error());
    QFile file(world.exportPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), "# Cells\n\nMembrane\n\n");
}

// ---- the library ------------------------------------------------------------------------------

TEST(CanvasLibrary, SearchIgnoresAccentsAndCountsUseTheirPlurals)
{
    CanvasScreenWorld world;
    QList<Node> many;
    for (int i = 0; i < 25; ++i)
        many << CanvasScreenWorld::shell(QString("s%1").arg(i), QString("Section %1").arg(i), 200.0 * i);
    world.noteWithCanvas("Café notes", many);
    world.noteWithCanvas("Biology", {CanvasScreenWorld::shell("s1", "Cells", 0, {"b1"}), CanvasScreenWorld::block("b1", "Membrane", "s1", 0)});
    world.notes.add(NotesTestWorld::note("No canvas"));
    CanvasLibraryView library(world.services());
    EXPECT_EQ(library.filteredNotes().size(), 2u);
    library.setSearchText("cafe");
    ASSERT_EQ(library.filteredNotes().size(), 1u);
    EXPECT_EQ(library.filteredNotes()[0].title, "Café notes");
    library.setSearchText("");

    struct Row {
        qsizetype count;
        const char* word;
        const char* text;
    };
    for (const Row& row : {Row{0, "shell", "0 shells"}, Row{1, "shell", "1 shell"}, Row{2, "block", "2 blocks"}, Row{1, "block", "1 block"}})
        EXPECT_EQ(CanvasRowView::countText(row.count, row.word), row.text);

    ASSERT_EQ(library.rows().size(), 2);
    const Meeting cafe = library.filteredNotes()[0].title == "Café notes" ? library.filteredNotes()[0] : library.filteredNotes()[1];
    library.select(cafe.persistentId);
    ASSERT_TRUE(library.detailPane());
    EXPECT_TRUE(labelTexts(library.detailPane()).contains(QString("+ 5 more sections\u2026")));
    // A row opens the note's classic canvas.
    for (CanvasRowView* row : library.rows())
        if (row->persistentId() == cafe.persistentId)
            row->click();
    ASSERT_EQ(world.windowsOpened.size(), 1);
    EXPECT_EQ(world.windowsOpened[0], std::make_pair(QString("canvas-classic"), cafe.id));

    // "New Canvas" makes a note with an empty canvas and opens it.
    library.createNewCanvas();
    ASSERT_TRUE(TestSupport::waitFor([&] { return library.filteredNotes().size() == 3; }));
    EXPECT_EQ(world.windowsOpened.size(), 2);

    // A note whose diagram was drawn in the diagram editor is a canvas too, and opens there.
    Meeting drawn = NotesTestWorld::note("Drawn plan");
    drawn.excalidrawData = QByteArray(R"({"elements":[]})");
    const qint64 drawnId = world.notes.add(drawn);
    ASSERT_TRUE(TestSupport::waitFor([&] { return library.filteredNotes().size() == 4 && library.rows().size() == 4; }));
    for (CanvasRowView* row : library.rows())
        if (row->persistentId() == drawnId)
            row->click();
    ASSERT_EQ(world.windowsOpened.size(), 3);
    EXPECT_EQ(world.windowsOpened[2].first, QString("canvas"));
}

TEST(CanvasEditor, LetterKeysPickToolsOutsideTextFieldsAndCtrlClickAddsToTheSelection)
{
    CanvasScreenWorld world;
    const qint64 id = world.noteWithCanvas("Biology", {CanvasScreenWorld::block("b1", "Membrane"), [] {
                                                          Node b = CanvasScreenWorld::block("b2", "Nucleus");
                                                          b.frame = {400, 80, 240, 60};
                                                          return b;
                                                      }()});
    CanvasWindowHost host(world.notes.read(id).id, world.services());
    CanvasView* view = host.editor();
    ASSERT_TRUE(view);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    CanvasViewModel& vm = view->viewModel();

    view->aiField()->setFocus();
    QTest::keyClick(view->aiField(), Qt::Key_T);
    EXPECT_EQ(vm.activeTool(), CanvasTool::select) << "a letter typed into a text field picked a tool";
    EXPECT_EQ(view->aiPrompt(), "t");
    view->surface()->setFocus();
    QTest::keyClick(view->surface(), Qt::Key_T);
    EXPECT_EQ(vm.activeTool(), CanvasTool::text);
    QTest::keyClick(view->surface(), Qt::Key_V);
    EXPECT_EQ(vm.activeTool(), CanvasTool::select);

    // A click selects one node; Ctrl+click adds the next, and "Wrap" puts both into a new shell.
    CanvasCard* first = view->surface()->card("b1");
    CanvasCard* second = view->surface()->card("b2");
    ASSERT_TRUE(first && second);
    QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(vm.selectedIDs(), QSet<QString>({"b1"}));
    QTest::mouseClick(second, Qt::LeftButton, Qt::ControlModifier, QPoint(20, 20));
    EXPECT_EQ(vm.selectedIDs(), QSet<QString>({"b1", "b2"}));
    auto* wrap = view->palette()->findChild<QAbstractButton*>("wrapButton");
    ASSERT_TRUE(wrap);
    ASSERT_TRUE(wrap->isVisibleTo(view));
    wrap->click();
    ASSERT_EQ(vm.shells().size(), 1);
    const QStringList children = vm.shells()[0].childIDs;
    EXPECT_EQ(QSet<QString>(children.begin(), children.end()), QSet<QString>({"b1", "b2"}));
    EXPECT_EQ(world.canvasOf(id)->nodes.size(), 3);
}

// ---- the diagram editor and the windows ------------------------------------------------------

TEST(DiagramEditor, AsksBeforeReplacingAStoredDiagramAndKeepsChangesMadeWhileGenerating)
{
    CanvasScreenWorld world;
    const QByteArray stored = R"({"type":"excalidraw","elements":[{"id":"a","type":"rectangle"}]})";
    Meeting m = NotesTestWorld::note("Diagram note");
    m.transcriptText = "The cell is the unit of life.";
    (void)m.setExcalidraw(TranscriptionExcalidraw{1, stored, std::nullopt, world.now});
    const qint64 id = world.notes.add(m);
    CanvasNoteLink link(*world.notes.store, world.notes.read(id).id);
    ExcalidrawEditorView editor(link, world.services());
    EXPECT_EQ(editor.initialDocument(), stored);

    // Refused: nothing is asked of the model.
    world.confirmAnswer = false;
    editor.generate(QString());
    EXPECT_EQ(world.confirmations, QStringList({"Replace the diagram?"}));
    EXPECT_TRUE(world.ai.pending.empty());

    // Confirmed, but the diagram changes meanwhile: the result is not applied, and the alert says so.
    world.confirmAnswer = true;
    editor.generate("Add a legend");
    ASSERT_EQ(world.ai.pending.size(), 1u);
    EXPECT_EQ(world.ai.pending.front().second, "Add a legend");
    const QByteArray edited = R"({"type":"excalidraw","elements":[{"id":"a","type":"rectangle"},{"id":"b","type":"ellipse"}]})";
    editor.saveDocument(edited);
    world.ai.take().diagramDone(QByteArray(R"({"type":"excalidraw","elements":[]})"));
    EXPECT_EQ(world.notes.read(id).excalidraw()->documentJSON, edited);
    ASSERT_EQ(world.alerts.size(), 1);
    EXPECT_TRUE(world.alerts[0].contains("was not applied")) << world.alerts[0].toStdString();

    // Unchanged meanwhile, the new diagram is stored.
    editor.generate(QString());
    const QByteArray fresh = R"({"type":"excalidraw","elements":[{"id":"c","type":"diamond"}]})";
    world.ai.take().diagramDone(fresh);
    EXPECT_EQ(world.notes.read(id).excalidraw()->documentJSON, fresh);
    EXPECT_EQ(world.alerts.size(), 1);
}

TEST(CanvasWindows, ANoteWithAClassicCanvasOpensOneDiagramEditor)
{
    CanvasScreenWorld world;
    const qint64 id = world.noteWithCanvas("Classic", {CanvasScreenWorld::block("b1", "Membrane")});
    ASSERT_FALSE(world.notes.read(id).excalidraw().has_value());
    // The editor stores the converted canvas while it is made; the store's change comes back to
    // the window while it is still placing that editor.
    ExcalidrawCanvasWindowHost host(world.notes.read(id).id, world.services());
    settleCanvas();
    EXPECT_TRUE(world.notes.read(id).excalidraw().has_value()) << "the classic canvas became the diagram";
    EXPECT_EQ(host.findChildren<ExcalidrawEditorView*>().size(), 1);
    ASSERT_TRUE(host.editor());
    EXPECT_EQ(host.layout()->count(), 1);
    // Opening it again converts nothing more and still shows one editor.
    ExcalidrawCanvasWindowHost again(world.notes.read(id).id, world.services());
    settleCanvas();
    EXPECT_EQ(again.findChildren<ExcalidrawEditorView*>().size(), 1);
}

TEST(CanvasWindows, TheWindowAndTheLibraryFollowTheStore)
{
    CanvasScreenWorld world;
    CanvasLibraryView library(world.services());
    EXPECT_TRUE(library.rows().isEmpty());
    // A note that arrives later turns the placeholder into the editor, and the library lists it.
    Meeting m = NotesTestWorld::note("Arrives later");
    CanvasWindowHost host(m.id, world.services());
    EXPECT_TRUE(host.showsPlaceholder());
    EXPECT_GE(host.minimumWidth(), 700);
    const qint64 id = world.noteWithCanvas("Arrives later", {CanvasScreenWorld::block("b1", "Membrane")}, [&](Meeting& n) { n.id = m.id; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return !host.showsPlaceholder() && library.rows().size() == 1; }));
    ASSERT_TRUE(host.editor());
    EXPECT_EQ(host.editor()->viewModel().nodes().size(), 1);
    // Deleted, it goes back to "Canvas not found", and leaves the library.
    world.notes.store->remove(id);
    ASSERT_TRUE(TestSupport::waitFor([&] { return host.showsPlaceholder() && library.rows().isEmpty(); }));
    QStringList texts;
    for (QLabel* l : host.findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("Canvas not found"));
}
