#pragma once
// The classic canvas editor of one note: a header with the canvas title and "Import doc",
// "Copy to Notes" and "Export"; the canvas surface or the document view with the tool palette
// over it (an empty state while there is nothing); the AI bar; and an error bar while there is
// an error to show.
//
// The canvas is written into the note after every completed change, reading the note again by
// its id and saving only its tool outputs (the canvas keeps its first `generatedAt`); typed text
// that no later change saved is saved when its editing ends and when the window closes. A file
// chosen or dropped is parsed by the document reader, laid out as shells and blocks and copied
// as an attachment. The language model builds, extends, expands and rewrites the canvas; a
// result that would replace the canvas is not applied over changes made while it ran (the error
// bar says so), and an expanded section replaces only that section's blocks.

#include "Canvas/CanvasAIPort.h"
#include "Canvas/CanvasNoteLink.h"
#include "Canvas/CanvasViewModel.h"
#include "UI/Canvas/CanvasScreenServices.h"

#include <QPointer>
#include <QWidget>

class CanvasSurface;
class CanvasToolPalette;
class DocumentProjectionView;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class Spinner;
class StyledButton;

/// The orange bar under the AI bar: a message and a button that dismisses it.
class ErrorBar : public QWidget {
    Q_OBJECT
public:
    ErrorBar(const QString& message, std::function<void()> onDismiss, QWidget* parent = nullptr);
    QString message() const;
    QAbstractButton* dismissButton() const { return m_dismiss; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_message = nullptr;
    QAbstractButton* m_dismiss = nullptr;
};

class CanvasView : public QWidget {
    Q_OBJECT
public:
    /// The editor of the note `link` names; the link must outlive the view.
    CanvasView(CanvasNoteLink& link, CanvasScreenServices services, QWidget* parent = nullptr);
    ~CanvasView() override;

    CanvasViewModel& viewModel() { return m_vm; }
    qint64 persistentId() const { return m_persistentId; }

    // ---- state the screen shows ----
    bool isGenerating() const { return m_isGenerating; }
    bool isImporting() const { return m_isImporting; }
    bool isRunningAI() const { return m_isRunningAI; }
    bool isDropTargetActive() const { return m_dropTarget; }
    std::optional<QString> error() const { return m_error; }
    void setError(const std::optional<QString>& error);
    QString canvasTitleBuffer() const;
    void setCanvasTitleBuffer(const QString& text);
    QString aiPrompt() const;
    void setAIPrompt(const QString& text);
    /// Whether typed changes wait for a save.
    bool hasUnsavedEdits() const { return m_dirty; }

    // ---- the screen's operations ----
    void loadCanvas();
    void saveCanvas();
    void commitTitle();
    void copyOutlineToNotes();
    void exportMarkdown();
    void startImport(const QString& path);
    /// The picker's choice: the first file of the result.
    void importChosenFile();
    void applyImportedCanvas(const TranscriptionDynamicCanvas& canvas);
    void reportImportFailure(const QString& description);
    /// Saves what typing left unsaved (the window is closing).
    void saveIfEdited();

    // ---- the language model ----
    void generateFromNote();
    void submitPrompt(const QString& text);
    void expandSelectedSection();
    void rewriteCanvas(const QString& instruction);
    /// The prompt that adds to a canvas from an instruction.
    static QString addPrompt(const QString& outline, const QString& instruction);
    static QString summariseInstruction();
    static QString bulletPointsInstruction();
    static QString simplifyInstruction();
    /// What the error bar says when a result was not applied over changes made meanwhile.
    static QString changedWhileRunningText();

    // ---- pieces for tests ----
    QLineEdit* titleField() const { return m_titleField; }
    QLineEdit* aiField() const { return m_aiField; }
    QWidget* emptyState() const { return m_emptyState; }
    QAbstractButton* generateFromNoteButton() const { return m_generateButton; }
    QAbstractButton* importButton() const { return m_importButton; }
    QToolButton* aiMenuButton() const { return m_aiMenuButton; }
    QMenu* aiMenu() const { return m_aiMenu; }
    QAbstractButton* sendButton() const { return m_sendButton; }
    QLabel* busyLabel() const { return m_busyLabel; }
    QLabel* runningLabel() const { return m_runningLabel; }
    ErrorBar* errorBar() const { return m_errorBar; }
    QWidget* dropOverlay() const { return m_dropOverlay; }
    CanvasSurface* surface() const { return m_surface; }
    DocumentProjectionView* documentView() const { return m_document; }
    CanvasToolPalette* palette() const { return m_palette; }

signals:
    void stateChanged();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildAIBar();
    QWidget* buildEmptyState(QWidget* parent);
    void showViewMode();
    void refresh();
    /// Puts a result that replaces the canvas in place, unless the canvas changed since `before`
    /// (then it says so and keeps what is there).
    bool replaceNodesUnlessChanged(const QList<TranscriptionDynamicCanvas::CanvasNode>& before,
                                   const QList<TranscriptionDynamicCanvas::CanvasNode>& nodes);
    /// Starts a model run: `busy` (one of the running flags) is set and the error cleared. The
    /// completion given back ends the run while the view is still there: it clears `busy`,
    /// shows a failure, or hands the canvas to `apply`.
    StudyCompletion<TranscriptionDynamicCanvas> beginModelRun(bool CanvasView::*busy,
                                                              std::function<void(CanvasView&, const TranscriptionDynamicCanvas&)> apply);
    /// A model run whose canvas replaces this one (unless it changed meanwhile); saved and shown.
    StudyCompletion<TranscriptionDynamicCanvas> beginReplacingRun(bool CanvasView::*busy);
    void layoutOverlays();
    void setDropTarget(bool active);
    std::optional<Meeting> note() const { return m_link.note(); }
    /// Writes the canvas with `attachments` added after the stored ones.
    void writeCanvas(const QList<CanvasAttachment>& extraAttachments);

    CanvasNoteLink& m_link;
    CanvasScreenServices m_services;
    CanvasViewModel m_vm;
    qint64 m_persistentId = 0;
    bool m_isGenerating = false, m_isImporting = false, m_isRunningAI = false, m_dropTarget = false;
    std::optional<QString> m_error;
    bool m_dirty = false;
    bool m_loading = false;

    QLineEdit* m_titleField = nullptr;
    QWidget* m_busy = nullptr;
    Spinner* m_busySpinner = nullptr;
    QLabel* m_busyLabel = nullptr;
    QAbstractButton* m_importButton = nullptr;
    QWidget* m_area = nullptr;
    CanvasSurface* m_surface = nullptr;
    DocumentProjectionView* m_document = nullptr;
    CanvasToolPalette* m_palette = nullptr;
    QWidget* m_emptyState = nullptr;
    QAbstractButton* m_generateButton = nullptr;
    QToolButton* m_aiMenuButton = nullptr;
    QMenu* m_aiMenu = nullptr;
    QAction* m_expandAction = nullptr;
    QLineEdit* m_aiField = nullptr;
    QAbstractButton* m_sendButton = nullptr;
    QWidget* m_running = nullptr;
    QLabel* m_runningLabel = nullptr;
    ErrorBar* m_errorBar = nullptr;
    QWidget* m_dropOverlay = nullptr;
};
