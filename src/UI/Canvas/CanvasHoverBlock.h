#pragma once
// A block of text on the canvas that lights up under the pointer: the inline blocks of a
// section and the paragraphs of the document view. A double click opens its editor.

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;

class CanvasHoverBlock : public QWidget {
public:
    using QWidget::QWidget;
    bool isHovered() const { return m_hovered; }
    QLabel* textLabel() const { return m_text; }
    QPlainTextEdit* editor() const { return m_editor; }

protected:
    /// While the block is edited: the text goes and the editor comes (made by `make` the first
    /// time, holding `content` on `base`, with the focus); what is typed goes to `changed`.
    void showEditor(const std::function<QPlainTextEdit*()>& make, const QString& content, const QColor& base,
                    std::function<void(const QString&)> changed);
    /// While it is not: the editor goes and the text comes (made by `make` the first time).
    /// True when it was made now.
    bool showText(const std::function<QLabel*()>& make);
    /// Opens the block's editor (a double click with the left button).
    virtual void openEditor() = 0;
    /// Fills the block's rounded rectangle with `fill`; without one, with the hover highlight
    /// while the pointer is over it.
    void paintBackground(const std::optional<QColor>& fill);
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    QLabel* m_text = nullptr;
    QPlainTextEdit* m_editor = nullptr;

private:
    bool m_hovered = false;
};
