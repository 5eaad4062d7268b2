#pragma once
// The assistant windows' button: a rounded label with an optional symbol, filled with the
// accent colour when prominent and a faint primary tint otherwise, a shade stronger under the
// pointer. The whole padded rectangle is the click target.

#include <QAbstractButton>
#include <functional>
#include "UI/Kit/HoverTracking.h"

class HoverButton : public HoverTracking<QAbstractButton> {
    Q_OBJECT
public:
    HoverButton(const QString& title, const QString& systemImage, bool prominent, bool disabled,
                std::function<void()> action, QWidget* parent = nullptr);

    bool isProminent() const { return m_prominent; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_systemImage;
    bool m_prominent;
};
