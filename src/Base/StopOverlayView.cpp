#include "Base/StopOverlayView.h"

#include <QMouseEvent>

void StopOverlayView::setHoveringStop(bool hovering)
{
    if (hovering == m_hoveringStop)
        return;
    m_hoveringStop = hovering;
    hoveringStopChanged();
}

void StopOverlayView::mouseMoveEvent(QMouseEvent* event)
{
    setHoveringStop(!isCompact() && stopButtonRect().contains(event->position()));
}

void StopOverlayView::leaveEvent(QEvent*) { setHoveringStop(false); }

void StopOverlayView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    const bool hit = isCompact() ? hitsCompactButton(at) : stopButtonRect().contains(at);
    if (hit && onStop)
        onStop();
}
