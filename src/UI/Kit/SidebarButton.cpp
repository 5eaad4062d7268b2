#include "UI/Kit/SidebarButton.h"

#include "Base/Icons.h"
#include "Base/Theme.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kHorizontalInset = 12;
constexpr int kVerticalInset = 6;
constexpr int kIconFrame = 24;
constexpr int kSpacing = 12;
constexpr qreal kRadius = 12;

QFont titleFont(bool selected)
{
    return selected ? Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded) : Theme::font(14, QFont::Normal);
}
QFont badgeFont() { return Theme::font(8, QFont::DemiBold); }
QColor withAlpha(QColor c, qreal a)
{
    c.setAlphaF(c.alphaF() * a);
    return c;
}
}

SidebarButton::SidebarButton(const QString& title, const QString& icon, bool isSelected, bool isBeta,
                             std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_title(title), m_icon(icon), m_isSelected(isSelected), m_isBeta(isBeta)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    // The pressed look follows the button's own down state.
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

void SidebarButton::setSelected(bool selected)
{
    if (m_isSelected == selected)
        return;
    m_isSelected = selected;
    updateGeometry();
    update();
}

SidebarButton::Look SidebarButton::look(bool isSelected, bool isHovered, bool isPressed)
{
    Look l;
    const QColor orange(0xFF, 0x95, 0x00);
    if (isSelected) {
        l.fill = Color::accent();
        l.text = Color::accentContrastText();
        l.badgeText = withAlpha(l.text, 0.9);
        l.badgeFill = withAlpha(Qt::white, 0.2);
    } else {
        if (isHovered) {
            l.fill = Theme::themeAccentSubtle();
            l.outline = Theme::themeBorder();
        }
        l.text = Theme::themeTextPrimary();
        l.badgeText = orange;
        l.badgeFill = withAlpha(orange, 0.15);
    }
    l.scale = isPressed ? 0.97 : 1.0;
    return l;
}

namespace {
int widthFor(const QString& title, bool isBeta, bool isSelected)
{
    int width = kHorizontalInset * 2 + kIconFrame + kSpacing + QFontMetrics(titleFont(isSelected)).horizontalAdvance(title);
    if (isBeta)
        width += kSpacing + QFontMetrics(badgeFont()).horizontalAdvance(QStringLiteral("Beta")) + 10;
    return width;
}
}

QSize SidebarButton::sizeHint() const
{
    const QFontMetrics fm(titleFont(m_isSelected));
    const int height = kVerticalInset * 2 + std::max(fm.height(), 20);
    return {widthFor(m_title, m_isBeta, m_isSelected), height};
}

int SidebarButton::widthToShow(const QString& title, bool isBeta)
{
    return std::max(widthFor(title, isBeta, true), widthFor(title, isBeta, false));
}

QString SidebarButton::shownTitle() const
{
    // A narrow row shortens its title, so the badge stays whole.
    const int badgeRoom = m_isBeta ? kSpacing + QFontMetrics(badgeFont()).horizontalAdvance(QStringLiteral("Beta")) + 10 : 0;
    const int room = width() - kHorizontalInset - kIconFrame - kSpacing - kHorizontalInset - badgeRoom;
    const QFontMetrics metrics(titleFont(m_isSelected));
    // A title that fits by its measured width stays whole: eliding measures with its own rounding.
    if (metrics.horizontalAdvance(m_title) <= room)
        return m_title;
    return metrics.elidedText(m_title, Qt::ElideRight, std::max(0, room));
}

QSize SidebarButton::minimumSizeHint() const { return {kHorizontalInset * 2 + kIconFrame, sizeHint().height()}; }

void SidebarButton::enterEvent(QEnterEvent* event)
{
    m_isHovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SidebarButton::leaveEvent(QEvent* event)
{
    m_isHovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SidebarButton::paintEvent(QPaintEvent*)
{
    const Look l = look(m_isSelected, m_isHovered, isDown());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.scale(l.scale, l.scale);
    p.translate(-centre);

    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    if (l.fill.isValid())
        p.fillPath(shape, l.fill);
    if (l.outline.isValid()) {
        p.setPen(QPen(l.outline, 0.5));
        p.drawPath(shape);
    }
    p.setClipPath(shape);

    int x = kHorizontalInset;
    const int iconSize = 16;
    const QRect iconRect(x + (kIconFrame - iconSize) / 2, (height() - iconSize) / 2, iconSize, iconSize);
    Icons::symbol(m_icon, l.text).paint(&p, iconRect);
    x += kIconFrame + kSpacing;

    const QFont font = titleFont(m_isSelected);
    p.setFont(font);
    p.setPen(l.text);
    const QFontMetrics fm(font);
    const QString title = shownTitle();
    p.drawText(QRect(x, 0, width() - x - kHorizontalInset, height()), Qt::AlignVCenter | Qt::AlignLeft, title);
    x += fm.horizontalAdvance(title) + kSpacing;

    if (m_isBeta) {
        const QFont bf = badgeFont();
        const QFontMetrics bfm(bf);
        const QRectF badge(x, (height() - bfm.height() - 4) / 2.0, bfm.horizontalAdvance(QStringLiteral("Beta")) + 10, bfm.height() + 4);
        QPainterPath capsule;
        capsule.addRoundedRect(badge, badge.height() / 2, badge.height() / 2);
        p.fillPath(capsule, l.badgeFill);
        p.setFont(bf);
        p.setPen(l.badgeText);
        p.drawText(badge, Qt::AlignCenter, QStringLiteral("Beta"));
    }
}

#include "moc_SidebarButton.cpp"
