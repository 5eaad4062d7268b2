#pragma once
// The windows of a note's canvases, opened by the note's id: "canvas-classic" shows the classic
// canvas editor, "canvas" the diagram editor. Each finds the note among every stored note (those
// in the trash included) and follows the store: a note that arrives later turns the placeholder
// ("Canvas not found", at least 700 × 500) into the editor, and one that is deleted turns the
// editor back into the placeholder.

#include "Canvas/CanvasNoteLink.h"
#include "UI/Canvas/CanvasScreenServices.h"

#include <QPointer>
#include <QWidget>

class CanvasView;
class ExcalidrawEditorView;

/// What both windows share: the live note and the switch between editor and placeholder.
class NoteWindowHost : public QWidget {
    Q_OBJECT
public:
    NoteWindowHost(const QString& noteID, CanvasScreenServices services, const QString& placeholderSymbol, QWidget* parent);
    /// The editor goes before the note link it uses.
    ~NoteWindowHost() override;
    const QString& transcriptionID() const { return m_link.noteID(); }
    bool showsPlaceholder() const { return m_placeholder != nullptr; }
    QWidget* content() const { return m_content; }

protected:
    /// The editor for the found note.
    virtual QWidget* makeEditor(CanvasNoteLink& link, const CanvasScreenServices& services) = 0;
    /// Before the editor goes (the window closes, the note went away).
    virtual void editorLeaving(QWidget* editor) {}
    /// Builds the content for the store as it is now; call from the subclass's constructor.
    void evaluate();
    void closeEvent(QCloseEvent* event) override;

    CanvasNoteLink m_link;
    CanvasScreenServices m_services;

private:
    /// The content for the store as it is now.
    void build();

    QString m_symbol;
    QWidget* m_content = nullptr;
    QWidget* m_placeholder = nullptr;
    qint64 m_shownNote = 0;
    bool m_evaluating = false;
    bool m_evaluateAgain = false;
};

class CanvasWindowHost : public NoteWindowHost {
    Q_OBJECT
public:
    CanvasWindowHost(const QString& noteID, CanvasScreenServices services, QWidget* parent = nullptr);
    CanvasView* editor() const;

protected:
    QWidget* makeEditor(CanvasNoteLink& link, const CanvasScreenServices& services) override;
    void editorLeaving(QWidget* editor) override;
};

class ExcalidrawCanvasWindowHost : public NoteWindowHost {
    Q_OBJECT
public:
    ExcalidrawCanvasWindowHost(const QString& noteID, CanvasScreenServices services, QWidget* parent = nullptr);
    ExcalidrawEditorView* editor() const;

protected:
    QWidget* makeEditor(CanvasNoteLink& link, const CanvasScreenServices& services) override;
};
