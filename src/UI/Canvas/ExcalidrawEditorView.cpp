#include "UI/Canvas/ExcalidrawEditorView.h"

#include "Base/Icons.h"
#include "Canvas/CanvasAIPort.h"
#include "Canvas/Diagram/DiagramSpec.h"
#include "Platform/JsonCodec.h"
#include "UI/Canvas/CanvasLook.h"
#include "UI/Kit/SymbolWidgets.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using Canvas = TranscriptionDynamicCanvas;
using Node = Canvas::CanvasNode;
using namespace CanvasLook;

namespace {
/// Whether a stored scene shows anything (an elements list that is not empty).
bool hasElements(const QByteArray& scene)
{
    const std::optional<QJsonObject> object = JsonCodec::decodeObject(scene);
    return object && !object->value(QStringLiteral("elements")).toArray().isEmpty();
}
}

std::optional<QByteArray> ExcalidrawEditorView::sceneFromLegacyCanvas(const Canvas& canvas)
{
    DiagramSpec spec;
    for (const Node& n : canvas.nodes) {
        if (n.kind == Canvas::NodeKind::arrow)
            continue;
        QString text = n.kind == Canvas::NodeKind::block && !n.content.isEmpty() ? n.content : n.title;
        if (text.isEmpty())
            text = QStringLiteral(" ");
        spec.nodes << DiagramSpec::Node{n.id, text, DiagramSpec::NodeShape::box, n.frame.x, n.frame.y, n.frame.w > 40 ? n.frame.w : 40.0,
                                        n.frame.h > 30 ? n.frame.h : 30.0};
    }
    if (spec.nodes.isEmpty())
        return std::nullopt;
    for (const Node& n : canvas.nodes)
        if (n.kind == Canvas::NodeKind::arrow && n.fromID && n.toID)
            spec.edges << DiagramSpec::Edge{*n.fromID, *n.toID, std::nullopt};
    return spec.excalidrawScene();
}

ExcalidrawEditorView::ExcalidrawEditorView(CanvasNoteLink& link, CanvasScreenServices services, QWidget* parent)
    : QWidget(parent), m_link(link), m_services(std::move(services))
{
    CanvasLook::loadIcons();
    setObjectName(QStringLiteral("excalidrawEditor"));
    setMinimumSize(700, 500);
    resize(1000, 700);
    setAutoFillBackground(true);
    QPalette bg = palette();
    bg.setColor(QPalette::Window, windowBackground());
    setPalette(bg);
    // On this Qt the appearance is read from the palette: a dark window is the dark theme.
    m_dark = palette().color(QPalette::Window).lightness() < 128;

    // The scene is taken before the page exists, so it is there when the page says "ready".
    captureInitialDocument();
    const std::optional<Meeting> note = m_link.note();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("diagramHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(symbol(QStringLiteral("scribble.variable"), accent(), 14, header));
    m_title = label(note && !note->title.isEmpty() ? note->title : QStringLiteral("Canvas"), rounded(15, QFont::DemiBold), primary(), header);
    m_title->setObjectName(QStringLiteral("diagramTitle"));
    row->addWidget(m_title);
    row->addStretch(1);
    m_instruction = new QLineEdit(header);
    m_instruction->setObjectName(QStringLiteral("diagramInstruction"));
    m_instruction->setPlaceholderText(QStringLiteral("Describe a change\u2026"));
    m_instruction->setFixedWidth(220);
    m_instruction->setToolTip(QStringLiteral("An instruction for the next diagram, such as \"group by topic\""));
    connect(m_instruction, &QLineEdit::returnPressed, this, [this] { generate(m_instruction->text()); });
    connect(m_instruction, &QLineEdit::textChanged, this, &ExcalidrawEditorView::refresh);
    row->addWidget(m_instruction);
    m_spinner = new Spinner(14, header);
    row->addWidget(m_spinner);
    m_generate = new QPushButton(Icons::symbol(QStringLiteral("sparkles"), accent()), QStringLiteral("Generate"), header);
    m_generate->setObjectName(QStringLiteral("generateDiagram"));
    m_generate->setFlat(true);
    m_generate->setFont(plain(13));
    m_generate->setCursor(Qt::PointingHandCursor);
    setInk(m_generate, accent());
    connect(m_generate, &QPushButton::clicked, this, [this] { generate(m_instruction->text()); });
    row->addWidget(m_generate);
    auto* classic = new QPushButton(Icons::symbol(QStringLiteral("rectangle.3.group.fill"), secondary()), QStringLiteral("Open classic canvas"), header);
    classic->setObjectName(QStringLiteral("openClassicCanvas"));
    classic->setFlat(true);
    classic->setFont(plain(13));
    classic->setCursor(Qt::PointingHandCursor);
    classic->setToolTip(QStringLiteral("This note has a legacy spatial canvas. Open it in the classic editor."));
    setInk(classic, secondary());
    connect(classic, &QPushButton::clicked, this, [this] {
        if (m_services.openWindow)
            m_services.openWindow(QStringLiteral("canvas-classic"), m_link.noteID());
    });
    m_classic = classic;
    row->addWidget(classic);
    column->addWidget(header);
    column->addWidget(rule(Qt::Horizontal, this));

    ExcalidrawHost::Config config;
    config.noteID = m_link.noteID();
    config.initialDocument = m_initialDocument;
    config.controller = &m_controller;
    config.dark = m_dark;
    config.onChange = [this](const QByteArray& scene) { saveDocument(scene); };
    m_host = ExcalidrawHost::make(config, this);
    if (!m_host) {
        auto* missing = new QWidget(this);
        auto* c = new QVBoxLayout(missing);
        c->addStretch(1);
        QLabel* text = wrapped(ExcalidrawHost::unavailableText(), plain(14), secondary(), missing);
        text->setAlignment(Qt::AlignCenter);
        c->addWidget(text);
        c->addStretch(1);
        m_host = missing;
    }
    column->addWidget(m_host, 1);
    connect(&m_link, &CanvasNoteLink::changed, this, &ExcalidrawEditorView::refresh);
    refresh();
}

QDateTime ExcalidrawEditorView::now() const { return m_services.now ? m_services.now() : QDateTime::currentDateTimeUtc(); }

void ExcalidrawEditorView::captureInitialDocument()
{
    if (m_didCaptureInitial)
        return;
    std::optional<Meeting> note = m_link.note();
    if (note && !note->excalidraw()) {
        const std::optional<Canvas> canvas = note->toolOutput<Canvas>(ToolID::dynamicCanvas);
        if (const std::optional<QByteArray> scene = canvas ? sceneFromLegacyCanvas(*canvas) : std::nullopt) {
            const QDateTime stamp = now();
            m_link.update([&](Meeting& m) { (void)m.setExcalidraw(TranscriptionExcalidraw{1, *scene, std::nullopt, stamp}); });
            note = m_link.note();
        }
    }
    const std::optional<TranscriptionExcalidraw> drawing = note ? note->excalidraw() : std::nullopt;
    m_initialDocument = drawing ? std::optional<QByteArray>(drawing->documentJSON) : std::nullopt;
    m_didCaptureInitial = true;
}

void ExcalidrawEditorView::saveDocument(const QByteArray& scene)
{
    // A note deleted from the store is not written again (update finds no note).
    const QDateTime stamp = now();
    m_link.update([&](Meeting& m) { (void)m.setExcalidraw(TranscriptionExcalidraw{1, scene, std::nullopt, stamp}); });
}

void ExcalidrawEditorView::generate(const QString& instruction)
{
    if (m_isGenerating)
        return;
    const std::optional<Meeting> note = m_link.note();
    if (!note)
        return;
    const std::optional<TranscriptionExcalidraw> before = note->excalidraw();
    // The new diagram replaces the stored one, which cannot be brought back: ask first.
    if (before && hasElements(before->documentJSON) && m_services.confirm
        && !m_services.confirm(this, QStringLiteral("Replace the diagram?"),
                               QStringLiteral("A new diagram made from the note replaces this note's diagram, with every change made to it. "
                                              "This cannot be undone."),
                               QStringLiteral("Replace")))
        return;
    m_isGenerating = true;
    refresh();
    const std::optional<QByteArray> startedFrom = before ? std::optional<QByteArray>(before->documentJSON) : std::nullopt;
    QPointer<ExcalidrawEditorView> self(this);
    m_services.ai->generateDiagram(*note, instruction, [self, startedFrom](std::expected<QByteArray, StudyAIFailure> result) {
        if (!self)
            return;
        self->m_isGenerating = false;
        if (!result) {
            self->showError(describe(result.error()));
            return;
        }
        const std::optional<Meeting> now = self->m_link.note();
        const std::optional<TranscriptionExcalidraw> current = now ? now->excalidraw() : std::nullopt;
        const std::optional<QByteArray> currentScene = current ? std::optional<QByteArray>(current->documentJSON) : std::nullopt;
        if (!now || currentScene != startedFrom) {
            self->showError(QStringLiteral("The diagram changed while the new one was being made, so the new one was not applied. "
                                           "Generate again to replace it."));
            return;
        }
        self->saveDocument(*result);
        self->m_controller.loadScene(*result);
        self->m_instruction->clear();
        self->refresh();
    });
}

void ExcalidrawEditorView::showError(const QString& message)
{
    m_genError = message;
    refresh();
    if (m_services.alert)
        m_services.alert(this, QStringLiteral("Couldn't generate canvas"), message);
    m_genError.reset();
    refresh();
}

void ExcalidrawEditorView::refresh()
{
    const std::optional<Meeting> note = m_link.note();
    const bool hasTranscript = note && !note->transcriptText.isEmpty();
    m_instruction->setEnabled(!m_isGenerating);
    m_generate->setEnabled(!m_isGenerating && hasTranscript);
    m_generate->setVisible(!m_isGenerating);
    m_spinner->setVisible(m_isGenerating);
    m_generate->setText(m_instruction->text().isEmpty() ? QStringLiteral("Generate") : QStringLiteral("Apply"));
    m_generate->setToolTip(hasTranscript ? QStringLiteral("Generate a diagram from this note, or apply a typed instruction.")
                                         : QStringLiteral("Generate a diagram from this note, or apply a typed instruction. "
                                                          "This note has no transcript to draw from yet."));
    m_classic->setVisible(note && note->toolOutput<Canvas>(ToolID::dynamicCanvas).has_value());
    if (note)
        m_title->setText(note->title.isEmpty() ? QStringLiteral("Canvas") : note->title);
    emit stateChanged();
}

#include "moc_ExcalidrawEditorView.cpp"
