// The language model's actions of the canvas editor: a canvas from the note, from an instruction
// (built on an empty canvas, added to one with content), one section expanded, and the canvas
// rewritten by one of three instructions.

#include "Canvas/CanvasAIPort.h"
#include "Platform/TextUnits.h"
#include "Store/Meeting.h"
#include "UI/Canvas/CanvasView.h"

#include <QLineEdit>

using Canvas = TranscriptionDynamicCanvas;
using Node = Canvas::CanvasNode;

QString CanvasView::addPrompt(const QString& outline, const QString& instruction)
{
    return QStringLiteral("The user has an existing canvas (shown below) and wants to add to it.\n"
                          "Generate only NEW sections that complement what's already there.\n"
                          "Do NOT rewrite or repeat existing content.\n\nExisting canvas:\n")
        + TextUnits::prefixGraphemes(outline, 4000) + QStringLiteral("\n\nUser instruction: ") + instruction;
}

QString CanvasView::summariseInstruction() { return QStringLiteral("Condense each section to its 1-2 most important points. Remove redundant blocks."); }
QString CanvasView::bulletPointsInstruction() { return QStringLiteral("Rewrite all block content as concise bullet points"); }
QString CanvasView::simplifyInstruction() { return QStringLiteral("Simplify the language in every block to plain English"); }

QString CanvasView::changedWhileRunningText()
{
    return QStringLiteral("The canvas changed while the model was working, so its result was not applied. Run it again to replace the canvas.");
}

bool CanvasView::replaceNodesUnlessChanged(const QList<Node>& before, const QList<Node>& nodes)
{
    // A result that replaces the canvas is not put over what was done meanwhile.
    if (!CanvasReadingOrder::sameNodes(m_vm.nodes(), before)) {
        setError(changedWhileRunningText());
        return false;
    }
    m_vm.setNodes(nodes);
    return true;
}

StudyCompletion<Canvas> CanvasView::beginModelRun(bool CanvasView::*busy, std::function<void(CanvasView&, const Canvas&)> apply)
{
    this->*busy = true;
    m_error.reset();
    refresh();
    QPointer<CanvasView> self(this);
    return [self, busy, apply = std::move(apply)](std::expected<Canvas, StudyAIFailure> result) {
        if (!self)
            return;
        (*self).*busy = false;
        if (!result) {
            self->setError(describe(result.error()));
            return;
        }
        apply(*self, *result);
    };
}

StudyCompletion<Canvas> CanvasView::beginReplacingRun(bool CanvasView::*busy)
{
    const QList<Node> before = m_vm.nodes();
    return beginModelRun(busy, [before](CanvasView& view, const Canvas& result) {
        if (!view.replaceNodesUnlessChanged(before, result.nodes))
            return;
        view.saveCanvas();
        view.refresh();
    });
}

void CanvasView::generateFromNote()
{
    const std::optional<Meeting> n = note();
    if (!n || m_isGenerating)
        return;
    const QList<Node> before = m_vm.nodes();
    m_services.ai->buildCanvas(*n, beginModelRun(&CanvasView::m_isGenerating, [before](CanvasView& view, const Canvas& result) {
        if (!view.replaceNodesUnlessChanged(before, result.nodes))
            return;
        view.saveCanvas();
        // The model's title reaches the stored canvas through the title field.
        if (!result.title.isEmpty())
            view.setCanvasTitleBuffer(result.title);
        view.refresh();
    }));
}

void CanvasView::submitPrompt(const QString& text)
{
    const QString instruction = text.trimmed();
    if (instruction.isEmpty() || m_isRunningAI)
        return;
    m_aiField->clear();
    m_aiField->clearFocus();
    if (m_vm.nodes().isEmpty()) {
        Meeting temporary = Meeting::make(instruction, std::nullopt, nullptr, 0);
        temporary.notes = instruction;
        m_services.ai->buildCanvas(temporary, beginReplacingRun(&CanvasView::m_isRunningAI));
        return;
    }
    const QString outline = m_vm.markdownOutline();
    m_services.ai->restructureCanvas(addPrompt(outline, instruction), QStringLiteral("Output only the new sections as JSON."),
                                     beginModelRun(&CanvasView::m_isRunningAI, [](CanvasView& view, const Canvas& result) {
                                         // New sections go to the right of whatever the canvas holds now.
                                         view.m_vm.appendNodes(result);
                                         view.saveCanvas();
                                         view.refresh();
                                     }));
}

void CanvasView::expandSelectedSection()
{
    std::optional<Node> shell;
    for (const Node& n : m_vm.shells())
        if (m_vm.selectedIDs().contains(n.id)) {
            shell = n;
            break;
        }
    if (!shell || m_isRunningAI)
        return;
    QStringList contents;
    QSet<QString> oldBlocks;
    for (const Node& child : CanvasReadingOrder::children(m_vm.nodes(), *shell))
        if (child.kind == Canvas::NodeKind::block) {
            contents << child.content;
            oldBlocks.insert(child.id);
        }
    const QDateTime now = m_services.now ? m_services.now() : QDateTime::currentDateTimeUtc();
    Canvas canvas;
    canvas.schemaVersion = Canvas::currentSchemaVersion;
    // The section goes first, so that the service, which finds the section by its title, finds
    // this one and not another of the same title.
    canvas.nodes << *shell;
    for (const Node& n : m_vm.nodes())
        if (n.id != shell->id)
            canvas.nodes << n;
    canvas.generatedAt = canvas.lastEditedAt = now;
    const QString sectionID = shell->id;
    m_services.ai->expandSection(shell->title, contents.join(QLatin1Char('\n')), canvas,
                                 beginModelRun(&CanvasView::m_isRunningAI, [sectionID, oldBlocks](CanvasView& view, const Canvas& result) {
        // Only this section changes, in the canvas as it is now; every other node stays.
        QList<Node> nodes = view.m_vm.nodes();
        const auto section = std::find_if(nodes.begin(), nodes.end(), [&](const Node& n) { return n.id == sectionID; });
        if (section == nodes.end()) {
            view.setError(QStringLiteral("The section was deleted while it was being expanded, so nothing was changed."));
            return;
        }
        QList<Node> fresh;
        for (const Node& n : result.nodes)
            if (n.parentID == sectionID && n.kind == Canvas::NodeKind::block && !oldBlocks.contains(n.id) && !CanvasReadingOrder::find(nodes, n.id))
                fresh << n;
        // The blocks that were sent give way; a block added to the section meanwhile stays.
        QSet<QString> replaced;
        for (const QString& id : section->childIDs)
            if (oldBlocks.contains(id))
                replaced.insert(id);
        section->childIDs.removeIf([&](const QString& id) { return replaced.contains(id); });
        const qsizetype kept = section->childIDs.size();
        for (qsizetype i = 0; i < fresh.size(); ++i) {
            fresh[i].sortOrder = kept + i;
            section->childIDs << fresh[i].id;
        }
        nodes.removeIf([&](const Node& n) { return replaced.contains(n.id); });
        nodes += fresh;
        view.m_vm.setNodes(nodes);
        view.saveCanvas();
        view.refresh();
    }));
}

void CanvasView::rewriteCanvas(const QString& instruction)
{
    if (m_isRunningAI)
        return;
    const QString outline = m_vm.markdownOutline();
    m_services.ai->restructureCanvas(outline, instruction, beginReplacingRun(&CanvasView::m_isRunningAI));
}
