#pragma once
// The diagram editor of one note: a header with the note's title, a field for an instruction,
// "Generate" (or "Apply" with an instruction) and, for a note that still has a classic canvas,
// "Open classic canvas"; below it the Excalidraw page. Every change of the page is stored in the
// note as its diagram. The first time a note with a classic canvas but no diagram is opened, its
// canvas becomes the diagram (one box per shell and block at its place, one arrow per arrow).
//
// Generating replaces the diagram: it asks first when the note already has one, and a result
// that arrives after the diagram was changed meanwhile is not applied (the alert says so).

#include "Canvas/CanvasNoteLink.h"
#include "Canvas/ExcalidrawHost.h"
#include "Study/Records/TranscriptionDynamicCanvas.h"
#include "UI/Canvas/CanvasScreenServices.h"

#include <QWidget>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class Spinner;

class ExcalidrawEditorView : public QWidget {
    Q_OBJECT
public:
    /// `link` must outlive the view.
    ExcalidrawEditorView(CanvasNoteLink& link, CanvasScreenServices services, QWidget* parent = nullptr);

    /// The scene of a classic canvas: a box per node that is no arrow (at its place, at least
    /// 40 × 30), an arrow per arrow with both ends; none when only arrows (or nothing) remain.
    static std::optional<QByteArray> sceneFromLegacyCanvas(const TranscriptionDynamicCanvas& canvas);

    void captureInitialDocument();
    /// A scene the page reported: stored as the note's diagram (not for a deleted note).
    void saveDocument(const QByteArray& scene);
    void generate(const QString& instruction);

    const std::optional<QByteArray>& initialDocument() const { return m_initialDocument; }
    bool isGenerating() const { return m_isGenerating; }
    const std::optional<QString>& genError() const { return m_genError; }
    ExcalidrawController& controller() { return m_controller; }
    bool isDark() const { return m_dark; }
    QLineEdit* instructionField() const { return m_instruction; }
    QPushButton* generateButton() const { return m_generate; }
    QAbstractButton* classicCanvasButton() const { return m_classic; }
    QLabel* titleLabel() const { return m_title; }
    QWidget* host() const { return m_host; }

signals:
    void stateChanged();

private:
    void refresh();
    void showError(const QString& message);
    QDateTime now() const;

    CanvasNoteLink& m_link;
    CanvasScreenServices m_services;
    ExcalidrawController m_controller;
    std::optional<QByteArray> m_initialDocument;
    bool m_didCaptureInitial = false;
    bool m_isGenerating = false;
    bool m_dark = true;
    std::optional<QString> m_genError;
    QLabel* m_title = nullptr;
    QLineEdit* m_instruction = nullptr;
    QPushButton* m_generate = nullptr;
    Spinner* m_spinner = nullptr;
    QAbstractButton* m_classic = nullptr;
    QWidget* m_host = nullptr;
};
