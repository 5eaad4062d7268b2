#pragma once
// A widget that knows whether the pointer is over it and paints itself again when that
// changes, for the rows, chips and buttons whose look follows the pointer.

#include <QEnterEvent>
#include <QEvent>

template <class Base>
class HoverTracking : public Base {
public:
    using Base::Base;
    bool isHovered() const { return m_hovered; }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        setHovered(true);
        Base::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        setHovered(false);
        Base::leaveEvent(event);
    }

private:
    void setHovered(bool hovered)
    {
        m_hovered = hovered;
        this->update();
    }
    bool m_hovered = false;
};
