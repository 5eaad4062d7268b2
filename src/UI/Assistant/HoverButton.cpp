#include "UI/Assistant/HoverButton.h"

#include "Base/Icons.h"
#include "Base/Theme.h"

#include <QPainter>
#include <QPainterPath>

// The assistant's symbols are compiled into the static library; register them once.
static void initAssistantIcons() { Q_INIT_RESOURCE(assistanticons); }

HoverButton::HoverButton(const QString& title, const QString& systemImage, bool prominent, bool disabled,
                         std::function<void()> action, QWidget* parent)
    : HoverTracking(parent), m_systemImage(systemImage), m_prominent(prominent)
{
    static const bool iconsReady = (initAssistantIcons(), true);
    (void)iconsReady;
    setText(title);
    setAccessibleName(title);
    setEnabled(!disabled);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    QFont f = font();
    f.setWeight(prominent ? QFont::DemiBold : QFont::Normal);
    setFont(f);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action] { action(); });
}

QSize HoverButton::sizeHint() const
{
    const QFontMetrics fm(font());
    const int icon = Icons::has(m_systemImage) ? fm.height() + 4 : 0;
    return {fm.horizontalAdvance(text()) + icon + 24, fm.height() + 12};
}

void HoverButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_prominent ? Color::accent() : Theme::themeTextPrimary();
    fill.setAlphaF(m_prominent ? (isHovered() ? 0.85 : 1.0) : (isHovered() ? 0.12 : 0.06));
    if (!isEnabled())
        p.setOpacity(0.5);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(path, fill);
    const QColor textColor = m_prominent ? QColor(Qt::white) : Theme::themeTextPrimary();
    QRect area = rect().adjusted(12, 6, -12, -6);
    if (Icons::has(m_systemImage)) {
        const int side = area.height();
        Icons::symbol(m_systemImage, textColor).paint(&p, QRect(area.left(), area.top(), side, side));
        area.setLeft(area.left() + side + 4);
    }
    p.setPen(textColor);
    p.setFont(font());
    p.drawText(area, Qt::AlignVCenter | Qt::AlignLeft, text());
}

#include "moc_HoverButton.cpp"
