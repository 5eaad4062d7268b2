#include "UI/Notes/NoteWidgets.h"

#include "Base/Theme.h"
#include "UI/Kit/AccessibleButtons.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace NoteWidgets {
QColor accent() { return Color::accent(); }

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    QLabel* l = ScreenWidgets::text(text, font, color, parent);
    l->setWordWrap(false);
    return l;
}
}

// ---- NoteTagFilterChip ---------------------------------------------------------------------------

NoteTagFilterChip::NoteTagFilterChip(const QString& name, bool isSelected, std::function<void()> action, QWidget* parent)
    : HoverTracking(parent), m_selected(isSelected)
{
    setText(name);
    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setCheckable(false);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

QFont NoteTagFilterChip::chipFont() const { return Theme::font(12, m_selected ? QFont::DemiBold : QFont::Normal); }

QColor NoteTagFilterChip::backgroundColor() const
{
    if (m_selected)
        return Color::accent();
    if (isHovered())
        return ScreenWidgets::withAlpha(QApplication::palette().color(QPalette::Highlight), 0.08);
    return Theme::themeInputBackground();
}

QColor NoteTagFilterChip::textColor() const { return m_selected ? Color::accentContrastText() : Theme::themeTextSecondary(); }

QSize NoteTagFilterChip::sizeHint() const
{
    const QFontMetrics fm(chipFont());
    return {10 + fm.horizontalAdvance(text()) + 10 + 1, 4 + fm.height() + 4};
}

void NoteTagFilterChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(capsule, backgroundColor());
    p.setPen(textColor());
    p.setFont(chipFont());
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- PlaybackBar -----------------------------------------------------------------------------------

PlaybackBar::PlaybackBar(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(12);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Playback position"));
    // Over the accessibility bus a slider: a position set there seeks as a press at its place.
    AccessibleButtons::setPosition(this, [this] { return m_progress; }, [this](double position) {
        const int w = std::max(1, width());
        emit scrubbed(position * w, w);
    });
}

void PlaybackBar::setProgress(double progress)
{
    progress = std::clamp(std::isfinite(progress) ? progress : 0.0, 0.0, 1.0);
    if (progress == m_progress)
        return;
    m_progress = progress;
    update();
}

void PlaybackBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, (height() - 4) / 2.0, width(), 4);
    QPainterPath path;
    path.addRoundedRect(track, 2, 2);
    p.fillPath(path, ScreenWidgets::withAlpha(Theme::themeTextSecondary(), 0.2));
    QPainterPath fill;
    fill.addRoundedRect(QRectF(track.x(), track.y(), track.width() * m_progress, track.height()), 2, 2);
    p.fillPath(fill, Color::accent());
}

void PlaybackBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit scrubbed(event->position().x(), width());
}

void PlaybackBar::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        emit scrubbed(event->position().x(), width());
}

#include "moc_NoteWidgets.cpp"
