#pragma once
// The floating bar of the classic canvas: the four tools with their letter keys (V, T, S, A,
// without modifiers; while a text field has the focus the letters type), "Wrap" while two or
// more nodes are selected and "Delete" while any is, and the switch between the canvas and the
// document view.

#include "Canvas/CanvasViewModel.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>

class QHBoxLayout;

/// A flat button of the palette: an icon, a label and (for a tool) its letter on a small key cap;
/// tinted while active or hovered.
class ToolButton : public QAbstractButton {
    Q_OBJECT
public:
    ToolButton(const QString& icon, const QString& label, const QString& shortcut, QWidget* parent = nullptr);
    void setActive(bool active);
    void setContent(const QString& icon, const QString& label);
    /// The view-mode switch's look: secondary ink on the text background.
    void setSwitchLook(bool on);
    bool isActive() const { return m_active; }
    QString shortcutText() const { return m_shortcut; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_icon, m_label, m_shortcut;
    bool m_active = false;
    bool m_hovered = false;
    bool m_switch = false;
};

class CanvasToolPalette : public QWidget {
    Q_OBJECT
public:
    struct ToolEntry {
        CanvasTool tool;
        QString icon, label, shortcut;
    };
    static const QList<ToolEntry>& tools();

    CanvasToolPalette(CanvasViewModel& vm, std::function<void()> onWrapInShell, std::function<void()> onDelete, QWidget* parent = nullptr);
    ToolButton* toolButton(CanvasTool tool) const;
    ToolButton* wrapButton() const { return m_wrap; }
    ToolButton* deleteButton() const { return m_delete; }
    ToolButton* viewModeButton() const { return m_viewMode; }
    /// The visible items in order, by their label ("|" for a divider).
    QStringList items() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    CanvasViewModel& m_vm;
    QList<std::pair<CanvasTool, ToolButton*>> m_tools;
    QWidget* m_selectionDivider = nullptr;
    ToolButton* m_wrap = nullptr;
    ToolButton* m_delete = nullptr;
    ToolButton* m_viewMode = nullptr;
};
