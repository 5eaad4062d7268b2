#include "UI/Canvas/CanvasHoverBlock.h"

#include "UI/Canvas/CanvasLook.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {
template <class W>
void dropLater(W*& widget)
{
    if (widget) {
        widget->deleteLater();
        widget = nullptr;
    }
}
}

void CanvasHoverBlock::showEditor(const std::function<QPlainTextEdit*()>& make, const QString& content, const QColor& base,
                                  std::function<void(const QString&)> changed)
{
    dropLater(m_text);
    if (m_editor)
        return;
    m_editor = make();
    m_editor->setPlainText(content);
    QPalette p = m_editor->palette();
    p.setColor(QPalette::Base, base);
    m_editor->setPalette(p);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this, changed = std::move(changed)] { changed(m_editor->toPlainText()); });
    static_cast<QVBoxLayout*>(layout())->addWidget(m_editor);
    m_editor->setFocus();
}

bool CanvasHoverBlock::showText(const std::function<QLabel*()>& make)
{
    dropLater(m_editor);
    if (m_text)
        return false;
    m_text = make();
    static_cast<QVBoxLayout*>(layout())->addWidget(m_text);
    return true;
}

void CanvasHoverBlock::paintBackground(const std::optional<QColor>& fill)
{
    if (!fill && !m_hovered)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, fill ? *fill : CanvasLook::faded(palette().color(QPalette::Highlight), 0.08));
}

void CanvasHoverBlock::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        openEditor();
}

void CanvasHoverBlock::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void CanvasHoverBlock::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}
