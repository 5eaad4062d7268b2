#pragma once
// An overlay whose one control stops what it shows: a stop button in its full look, the whole
// round button in its compact look. It follows the pointer over the stop button (the look
// repaints, or eases, through `hoveringStopChanged`) and runs `onStop` on a click that lands on
// the control. Over the accessibility bus the overlay is that control: a button named "Stop"
// whose Press runs `onStop` (the screens' accessibility interfaces give it).

#include <QRectF>
#include <QWidget>
#include <functional>

class StopOverlayView : public QWidget {
public:
    using QWidget::QWidget;
    /// Run by the stop button and by the whole compact button.
    std::function<void()> onStop;
    /// Where the stop button of the full look is, in the view's coordinates.
    virtual QRectF stopButtonRect() const = 0;

protected:
    virtual bool isCompact() const = 0;
    /// Whether a click at `at` lands on the compact look's button.
    virtual bool hitsCompactButton(QPointF at) const = 0;
    virtual void hoveringStopChanged() { update(); }
    bool isHoveringStop() const { return m_hoveringStop; }

    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHoveringStop(bool hovering);
    bool m_hoveringStop = false;
};

/// A stop overlay drawn only from the `State` its owner gives it; the state says whether the
/// look is compact (`compactOverlay`).
template <class State>
class StateOverlayView : public StopOverlayView {
public:
    using StopOverlayView::StopOverlayView;
    void setState(const State& state)
    {
        m_state = state;
        update();
    }
    const State& state() const { return m_state; }

protected:
    bool isCompact() const override { return m_state.compactOverlay; }
    State m_state;
};
