#include "UI/Canvas/CanvasWindowHost.h"

#include "Base/Theme.h"
#include "UI/Canvas/CanvasLook.h"
#include "UI/Canvas/CanvasView.h"
#include "UI/Canvas/ExcalidrawEditorView.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace CanvasLook;

NoteWindowHost::NoteWindowHost(const QString& noteID, CanvasScreenServices services, const QString& placeholderSymbol, QWidget* parent)
    : QWidget(parent), m_link(*services.store, noteID), m_services(std::move(services)), m_symbol(placeholderSymbol)
{
    CanvasLook::loadIcons();
    resize(1100, 740);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    connect(&m_link, &CanvasNoteLink::changed, this, &NoteWindowHost::evaluate);
}

NoteWindowHost::~NoteWindowHost() { delete m_content; }

void NoteWindowHost::evaluate()
{
    // An editor may store into the note while it is made (the diagram editor converts a classic
    // canvas), and the store's change signal comes back here: that evaluation waits until this
    // one has put its editor in place, then runs.
    if (m_evaluating) {
        m_evaluateAgain = true;
        return;
    }
    m_evaluating = true;
    do {
        m_evaluateAgain = false;
        build();
    } while (m_evaluateAgain);
    m_evaluating = false;
}

void NoteWindowHost::build()
{
    const std::optional<Meeting> note = m_link.note();
    if (note && m_content && !m_placeholder && note->persistentId == m_shownNote)
        return;
    if (!note && m_placeholder)
        return;
    if (m_content) {
        if (!m_placeholder)
            editorLeaving(m_content);
        delete m_content;
        m_content = nullptr;
        m_placeholder = nullptr;
    }
    if (note) {
        m_content = makeEditor(m_link, m_services);
        m_shownNote = note->persistentId;
        setMinimumSize(m_content->minimumSize());
    } else {
        auto* placeholder = new QWidget(this);
        placeholder->setObjectName(QStringLiteral("canvasNotFound"));
        auto* column = new QVBoxLayout(placeholder);
        column->setSpacing(16);
        column->addStretch(1);
        column->addWidget(symbol(m_symbol, quaternary(), 48, placeholder), 0, Qt::AlignHCenter);
        QLabel* text = label(QStringLiteral("Canvas not found"), Theme::themeTitle3(), secondary(), placeholder);
        column->addWidget(text, 0, Qt::AlignHCenter);
        column->addStretch(1);
        m_content = placeholder;
        m_placeholder = placeholder;
        m_shownNote = 0;
        setMinimumSize(700, 500);
    }
    layout()->addWidget(m_content);
    m_content->show();
}

void NoteWindowHost::closeEvent(QCloseEvent* event)
{
    if (m_content && !m_placeholder)
        editorLeaving(m_content);
    QWidget::closeEvent(event);
}

// ---- the two windows --------------------------------------------------------------------------

CanvasWindowHost::CanvasWindowHost(const QString& noteID, CanvasScreenServices services, QWidget* parent)
    : NoteWindowHost(noteID, std::move(services), QStringLiteral("rectangle.3.group"), parent)
{
    setWindowTitle(QStringLiteral("Canvas (classic)"));
    evaluate();
}

CanvasView* CanvasWindowHost::editor() const { return qobject_cast<CanvasView*>(content()); }

QWidget* CanvasWindowHost::makeEditor(CanvasNoteLink& link, const CanvasScreenServices& services) { return new CanvasView(link, services, this); }

void CanvasWindowHost::editorLeaving(QWidget* editor)
{
    if (auto* view = qobject_cast<CanvasView*>(editor))
        view->saveIfEdited();
}

ExcalidrawCanvasWindowHost::ExcalidrawCanvasWindowHost(const QString& noteID, CanvasScreenServices services, QWidget* parent)
    : NoteWindowHost(noteID, std::move(services), QStringLiteral("scribble.variable"), parent)
{
    setWindowTitle(QStringLiteral("Canvas"));
    evaluate();
}

ExcalidrawEditorView* ExcalidrawCanvasWindowHost::editor() const { return qobject_cast<ExcalidrawEditorView*>(content()); }

QWidget* ExcalidrawCanvasWindowHost::makeEditor(CanvasNoteLink& link, const CanvasScreenServices& services)
{
    return new ExcalidrawEditorView(link, services, this);
}

#include "moc_CanvasWindowHost.cpp"
