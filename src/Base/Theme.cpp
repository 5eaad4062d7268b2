#include "Base/Theme.h"

#include "Platform/DesktopColorScheme.h"

#include "Base/SettingsTable.h"
#include "Platform/SettingsStore.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOptionButton>

namespace Color {

QColor hex(const QString& text)
{
    // Trim everything that is not a letter or digit from both ends ("#", spaces).
    qsizetype start = 0, end = text.size();
    while (start < end && !text.at(start).isLetterOrNumber())
        ++start;
    while (end > start && !text.at(end - 1).isLetterOrNumber())
        --end;
    const QString trimmed = text.mid(start, end - start);

    // Read hex digits from the start (optional 0x prefix) until the first non-digit.
    quint64 value = 0;
    qsizetype i = 0;
    if (trimmed.size() >= 2 && trimmed[0] == QLatin1Char('0') && (trimmed[1] == QLatin1Char('x') || trimmed[1] == QLatin1Char('X')))
        i = 2;
    for (; i < trimmed.size(); ++i) {
        const int digit = QString(trimmed[i]).toInt(nullptr, 16);
        const char16_t c = trimmed[i].unicode();
        const bool isHex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!isHex)
            break;
        value = (value << 4) | quint64(digit);
    }

    int r = 0, g = 0, b = 0, a = 255;
    switch (trimmed.size()) {
    case 3:
        r = int((value >> 8) & 0xF) * 17;
        g = int((value >> 4) & 0xF) * 17;
        b = int(value & 0xF) * 17;
        break;
    case 6:
        r = int((value >> 16) & 0xFF);
        g = int((value >> 8) & 0xFF);
        b = int(value & 0xFF);
        break;
    case 8:
        a = int((value >> 24) & 0xFF);
        r = int((value >> 16) & 0xFF);
        g = int((value >> 8) & 0xFF);
        b = int(value & 0xFF);
        break;
    default:
        break;
    }
    return QColor(r, g, b, a);
}

QColor accent(const SettingsStore& settings)
{
    return hex(settings.value(Settings::accentColorHex));
}

QColor accent() { return accent(SettingsStore::shared()); }

QColor gradientShifted(const QColor& color)
{
    if (!color.isValid())
        return color;
    const QColor rgb = color.toRgb();
    QColor out;
    // Blue is floored but not capped: above 1 it becomes an extended-range colour, which is
    // clamped only when painted.
    out.setRgbF(float(std::min(rgb.redF() * 1.05, 1.0)), float(std::max(rgb.greenF() * 0.88, 0.0)),
                float(std::max(rgb.blueF() * 1.1, 0.0)), 1.0f);
    return out;
}

QColor accentContrastText(const SettingsStore& settings)
{
    const QColor c = accent(settings).toRgb();
    const double luminance = 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF();
    return luminance > 0.6 ? QColor(Qt::black) : QColor(Qt::white);
}

QColor accentContrastText() { return accentContrastText(SettingsStore::shared()); }

}

namespace Theme {
namespace {
QPalette current() { return QApplication::palette(); }
QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}
QColor platformAccent() { return current().color(QPalette::Highlight); }
}

QColor themeBackground() { return current().color(QPalette::Window); }
QColor themeBackgroundAlt() { return current().color(QPalette::Window); }
QColor themeSurface() { return current().color(QPalette::Button); }
QColor themeSurfaceTranslucent() { return withAlpha(themeSurface(), 0.6); }
QColor themeInputBackground() { return current().color(QPalette::Base); }
QColor themeBorder() { return current().color(QPalette::Mid); }
QColor themeTextPrimary() { return current().color(QPalette::WindowText); }
QColor themeTextSecondary() { return current().color(QPalette::PlaceholderText); }
QColor themeTextTertiary() { return withAlpha(themeTextSecondary(), 0.6); }
QColor themeAccentSubtle() { return withAlpha(platformAccent(), 0.08); }
QColor themeAccentSoft() { return withAlpha(platformAccent(), 0.15); }
QColor themeSuccess() { return QColor(0x34, 0xC7, 0x59); }
QColor themeWarning() { return QColor(0xFF, 0x95, 0x00); }
QColor themeError() { return QColor(0xFF, 0x3B, 0x30); }
QColor themeInfo() { return QColor(0x0A, 0x84, 0xFF); }

QFont font(qreal points, QFont::Weight weight, FontDesign design)
{
    QFont f = design == FontDesign::Monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    f.setPointSizeF(points);
    f.setWeight(weight);
    return f;
}

QFont themeDisplay() { return font(28, QFont::Bold, FontDesign::Rounded); }
QFont themeTitle1() { return font(22, QFont::DemiBold, FontDesign::Rounded); }
QFont themeTitle2() { return font(20, QFont::DemiBold, FontDesign::Rounded); }
QFont themeTitle3() { return font(18, QFont::Medium, FontDesign::Rounded); }
QFont themeHeadline() { return font(15, QFont::DemiBold, FontDesign::Rounded); }
QFont themeBody() { return font(14, QFont::Normal); }
QFont themeBodySmall() { return font(13, QFont::Normal); }
QFont themeLabel() { return font(12, QFont::Medium); }
QFont themeCaption() { return font(11, QFont::Normal); }
QFont themeMono() { return font(15, QFont::Normal, FontDesign::Monospaced); }
QFont themeMonoSmall() { return font(12, QFont::Normal, FontDesign::Monospaced); }

Animation themeQuick() { return {120, QEasingCurve::OutCubic}; }
Animation themeStandard() { return {200, QEasingCurve::InOutCubic}; }
Animation themeSlow() { return {300, QEasingCurve::InOutCubic}; }
Animation themeSpring()
{
    QEasingCurve c(QEasingCurve::OutBack);
    c.setOvershoot(0.7);
    return {350, c};
}
Animation themeSnappySpring()
{
    QEasingCurve c(QEasingCurve::OutBack);
    c.setOvershoot(0.3);
    return {250, c};
}

QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x1e, 0x1e, 0x20), base(0x16, 0x16, 0x18), text(0xec, 0xec, 0xee);
    const QColor secondary(0x9a, 0x9a, 0xa0), button(0x2a, 0x2a, 0x2e), highlight(0x0a, 0x84, 0xff);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x24, 0x24, 0x27));
    p.setColor(QPalette::ToolTipBase, button);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, secondary);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Link, highlight);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Mid, QColor(0x3a, 0x3a, 0x3e));
    p.setColor(QPalette::Dark, QColor(0x10, 0x10, 0x12));
    p.setColor(QPalette::Light, QColor(0x44, 0x44, 0x48));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, secondary.darker(130));
    return p;
}

QPalette lightPalette()
{
    QPalette p = QStyleFactory::create(QStringLiteral("Fusion"))->standardPalette();
    p.setColor(QPalette::PlaceholderText, QColor(0x6e, 0x6e, 0x73));
    p.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
    return p;
}

bool usesLightPalette(const QString& appearanceMode, bool desktopPrefersDark)
{
    if (appearanceMode == QLatin1String("light"))
        return true;
    if (appearanceMode == QLatin1String("dark"))
        return false;
    return !desktopPrefersDark;
}

void applyAppearance(QApplication& app, const QString& appearanceMode)
{
    const bool system = appearanceMode != QLatin1String("light") && appearanceMode != QLatin1String("dark");
    const bool desktopPrefersDark = system && DesktopColorScheme::shared().preference() == DesktopColorScheme::Preference::dark;
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setPalette(usesLightPalette(appearanceMode, desktopPrefersDark) ? lightPalette() : darkPalette());
}

QString appearanceMode(const SettingsStore& settings) { return settings.value(Settings::appearanceMode); }

void followAppearance(QApplication& app, SettingsStore& settings, QObject* context)
{
    QApplication* application = &app;
    SettingsStore* store = &settings;
    applyAppearance(app, appearanceMode(settings));
    QObject::connect(store, &SettingsStore::changed, context, [application, store](const QString& key) {
        if (key == Settings::appearanceMode.key)
            applyAppearance(*application, appearanceMode(*store));
    });
    QObject::connect(&DesktopColorScheme::shared(), &DesktopColorScheme::changed, context,
                     [application, store] { applyAppearance(*application, appearanceMode(*store)); });
}

}

// ---- button styles ---------------------------------------------------------------------------

namespace {
void setAccentGradient(ButtonLook& look)
{
    look.gradientStart = Color::accent();
    look.gradientEnd = Color::gradientShifted(look.gradientStart);
    QLinearGradient g(0, 0, 1, 0);
    g.setCoordinateMode(QGradient::ObjectMode);
    g.setColorAt(0, look.gradientStart);
    g.setColorAt(1, look.gradientEnd);
    look.background = QBrush(g);
}
QFont headline() { return Theme::font(15, QFont::DemiBold); }
}

ButtonLook PrimaryButtonStyle::look(bool isEnabled, bool pressed) const
{
    ButtonLook l;
    l.font = headline();
    l.textColor = Qt::white;
    l.padding = QMargins(24, 12, 24, 12);
    if (isEnabled)
        setAccentGradient(l);
    else
        l.background = QColor(128, 128, 128, 128);
    l.cornerRadius = 12;
    l.scale = pressed ? 0.97 : 1.0;
    l.animation = Theme::themeQuick();
    return l;
}

ButtonLook SecondaryButtonStyle::look(bool isEnabled, bool pressed) const
{
    ButtonLook l;
    l.font = headline();
    l.textColor = isEnabled ? Color::accent() : Theme::themeTextTertiary();
    l.padding = QMargins(24, 12, 24, 12);
    l.background = Theme::themeSurface();
    l.cornerRadius = 12;
    l.outlineWidth = 1;
    l.outlineColor = isEnabled ? Color::accent() : Theme::themeBorder();
    l.scale = pressed ? 0.97 : 1.0;
    l.animation = Theme::themeQuick();
    return l;
}

ButtonLook GhostButtonStyle::look(bool, bool pressed) const
{
    ButtonLook l;
    l.font = Theme::themeBody();
    l.textColor = Theme::themeTextSecondary();
    l.padding = QMargins(16, 8, 16, 8);
    l.background = pressed ? QBrush(Theme::themeAccentSubtle()) : QBrush(Qt::NoBrush);
    l.cornerRadius = 8;
    l.animation = Theme::themeQuick();
    return l;
}

ButtonLook DestructiveButtonStyle::look(bool, bool pressed) const
{
    ButtonLook l;
    l.font = headline();
    l.textColor = Qt::white;
    l.padding = QMargins(24, 12, 24, 12);
    l.background = Theme::themeError();
    l.cornerRadius = 12;
    l.scale = pressed ? 0.97 : 1.0;
    l.opacity = pressed ? 0.8 : 1.0;
    l.animation = Theme::themeQuick();
    return l;
}

ButtonLook IconButtonStyle::look(bool, bool pressed) const
{
    ButtonLook l;
    l.font = Theme::font(0.45 * size, QFont::Normal);
    l.textColor = isActive ? QColor(Qt::white) : Theme::themeTextSecondary();
    l.fixedSize = int(size);
    l.shape = ButtonLook::Shape::Circle;
    if (isActive)
        setAccentGradient(l);
    else
        l.background = Theme::themeSurface();
    l.outlineWidth = 1;
    l.outlineColor = isActive ? QColor(Qt::transparent) : Theme::themeBorder();
    l.scale = pressed ? 0.9 : 1.0;
    l.animation = Theme::themeSpring();
    return l;
}

ButtonLook ArcButtonStyle::look(bool, bool pressed) const
{
    ButtonLook l;
    l.font = Theme::themeHeadline();
    l.padding = QMargins(16, 12, 16, 12);
    l.cornerRadius = 12;
    switch (variant) {
    case Variant::primary: {
        QColor a = Color::accent();
        if (pressed)
            a.setAlphaF(a.alphaF() * 0.9f);
        l.background = a;
        l.textColor = Color::accentContrastText();
        l.outlineWidth = 0.5;
        l.outlineColor = Color::accent();
        break;
    }
    case Variant::secondary:
        l.background = pressed ? Theme::themeAccentSoft() : Theme::themeSurfaceTranslucent();
        l.textColor = Theme::themeTextPrimary();
        l.outlineWidth = 0.5;
        l.outlineColor = Theme::themeBorder();
        break;
    case Variant::ghost:
        l.background = pressed ? QBrush(Theme::themeAccentSubtle()) : QBrush(Qt::NoBrush);
        l.textColor = Theme::themeTextPrimary();
        l.outlineWidth = 0;
        l.outlineColor = Qt::transparent;
        break;
    }
    l.scale = pressed ? 0.97 : 1.0;
    l.animation = Theme::themeSnappySpring();
    return l;
}

StyledButton::StyledButton(const QString& text, ButtonStyle style, QWidget* parent)
    : QPushButton(text, parent), m_style(style)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void StyledButton::setButtonStyle(ButtonStyle style)
{
    m_style = style;
    updateGeometry();
    update();
}

ButtonLook StyledButton::currentLook() const
{
    const bool enabled = isEnabled();
    const bool pressed = isDown();
    ButtonLook look = std::visit([&](const auto& s) { return s.look(enabled, pressed); }, m_style);
    // The primary and secondary styles have a disabled look of their own; the others are dimmed,
    // so a button that can't be pressed never looks as if it could.
    if (!enabled && !std::holds_alternative<PrimaryButtonStyle>(m_style) && !std::holds_alternative<SecondaryButtonStyle>(m_style))
        look.opacity *= 0.45;
    return look;
}

QSize StyledButton::sizeHint() const
{
    const ButtonLook look = std::visit([&](const auto& s) { return s.look(true, false); }, m_style);
    if (look.fixedSize)
        return QSize(*look.fixedSize, *look.fixedSize);
    const QFontMetrics fm(look.font);
    QSize content(fm.horizontalAdvance(text()), fm.height());
    if (!icon().isNull())
        content.rwidth() += iconSize().width() + (text().isEmpty() ? 0 : 6);
    return content.grownBy(look.padding);
}

void StyledButton::paintEvent(QPaintEvent*)
{
    const ButtonLook look = currentLook();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(look.opacity);
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.scale(look.scale, look.scale);
    p.translate(-centre);

    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    if (look.shape == ButtonLook::Shape::Circle)
        path.addEllipse(r);
    else
        path.addRoundedRect(r, look.cornerRadius, look.cornerRadius);
    p.fillPath(path, look.background);
    if (look.outlineWidth > 0 && look.outlineColor.alpha() > 0)
        p.strokePath(path, QPen(look.outlineColor, look.outlineWidth));

    p.setPen(look.textColor);
    p.setFont(look.font);
    QRect content = rect();
    if (!icon().isNull()) {
        const QSize is = iconSize();
        const QFontMetrics fm(look.font);
        const int total = is.width() + (text().isEmpty() ? 0 : 6 + fm.horizontalAdvance(text()));
        const int x = (width() - total) / 2;
        icon().paint(&p, QRect(QPoint(x, (height() - is.height()) / 2), is));
        content.setLeft(x + is.width() + 6);
        p.drawText(content, Qt::AlignVCenter | Qt::AlignLeft, text());
    } else {
        p.drawText(content, Qt::AlignCenter, text());
    }
}

#include "moc_Theme.cpp"
