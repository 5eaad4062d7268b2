#pragma once
// The shared look of every screen: colour, font and animation tokens, the accent colour,
// `Color::hex` for hex text, and the six button styles.
//
// A button style is a pure description (`ButtonLook`) of how a button looks in a given
// enabled/pressed state; `StyledButton` paints it. Keeping the look a value makes it testable
// and lets any widget reuse it.

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QMargins>
#include <QPalette>
#include <QPushButton>
#include <variant>

class QApplication;
class SettingsStore;

namespace Color {
/// Hex text to a colour: "#E53E3E", "E53E3E", "F0A", "80FF0000" (alpha first). Never fails:
/// malformed text gives opaque black.
QColor hex(const QString& text);
/// The user's accent colour (`accentColorHex`, "E53E3E" when absent), read every call.
QColor accent(const SettingsStore& settings);
QColor accent();
/// The second stop of the accent gradients.
QColor gradientShifted(const QColor& color);
/// Black or white text for the accent colour.
QColor accentContrastText(const SettingsStore& settings);
QColor accentContrastText();
}

namespace Theme {
// Colours (follow the light/dark palette in use).
QColor themeBackground();
QColor themeBackgroundAlt();
QColor themeSurface();
QColor themeSurfaceTranslucent();
QColor themeInputBackground();
QColor themeBorder();
QColor themeTextPrimary();
QColor themeTextSecondary();
QColor themeTextTertiary();
QColor themeAccentSubtle();
QColor themeAccentSoft();
QColor themeSuccess();
QColor themeWarning();
QColor themeError();
QColor themeInfo();

// Fonts, in points.
enum class FontDesign { Default, Rounded, Monospaced };
QFont font(qreal points, QFont::Weight weight, FontDesign design = FontDesign::Default);
QFont themeDisplay();
QFont themeTitle1();
QFont themeTitle2();
QFont themeTitle3();
QFont themeHeadline();
QFont themeBody();
QFont themeBodySmall();
QFont themeLabel();
QFont themeCaption();
QFont themeMono();
QFont themeMonoSmall();

// Animations.
struct Animation {
    int durationMs;
    QEasingCurve curve;
};
Animation themeQuick();
Animation themeStandard();
Animation themeSlow();
Animation themeSpring();
Animation themeSnappySpring();

/// The dark Fusion palette used when "appearanceMode" is "dark" (the default).
QPalette darkPalette();
QPalette lightPalette();
/// Whether `appearanceMode` means the light palette: "light" always, "dark" never, anything
/// else ("system") unless the desktop asks for dark (`desktopPrefersDark`): a desktop without
/// a preference, or without a settings portal at all, is light.
bool usesLightPalette(const QString& appearanceMode, bool desktopPrefersDark);
/// Applies Fusion with the palette for `appearanceMode` ("dark", "light", or "system", which
/// follows the desktop's preference from its settings portal).
void applyAppearance(QApplication& app, const QString& appearanceMode);
/// The stored `appearanceMode` ("dark" when absent).
QString appearanceMode(const SettingsStore& settings);
/// Applies the stored appearance now and again whenever `appearanceMode` changes in `settings`
/// or the desktop's colour scheme changes, for as long as `context` lives.
void followAppearance(QApplication& app, SettingsStore& settings, QObject* context);
}

/// How a styled button looks in one state.
struct ButtonLook {
    enum class Shape { RoundedRect, Circle };
    QBrush background = Qt::NoBrush; ///< a gradient's stops are set for a 0..1 left-to-right span
    QColor gradientStart, gradientEnd; ///< valid when the background is the accent gradient
    QColor textColor;
    QFont font;
    QMargins padding;
    Shape shape = Shape::RoundedRect;
    qreal cornerRadius = 0;
    qreal outlineWidth = 0;
    QColor outlineColor = Qt::transparent;
    qreal scale = 1.0;
    qreal opacity = 1.0;
    std::optional<int> fixedSize; ///< width = height (icon buttons)
    Theme::Animation animation{120, QEasingCurve::OutCubic};
    bool hasGradient() const { return gradientStart.isValid(); }
};

struct PrimaryButtonStyle {
    ButtonLook look(bool isEnabled, bool pressed) const;
};
struct SecondaryButtonStyle {
    ButtonLook look(bool isEnabled, bool pressed) const;
};
struct GhostButtonStyle {
    ButtonLook look(bool isEnabled, bool pressed) const;
};
struct DestructiveButtonStyle {
    ButtonLook look(bool isEnabled, bool pressed) const;
};
struct IconButtonStyle {
    qreal size = 36;
    bool isActive = false;
    ButtonLook look(bool isEnabled, bool pressed) const;
};
struct ArcButtonStyle {
    enum class Variant { primary, secondary, ghost };
    Variant variant = Variant::primary;
    ButtonLook look(bool isEnabled, bool pressed) const;
};

using ButtonStyle = std::variant<PrimaryButtonStyle, SecondaryButtonStyle, GhostButtonStyle,
                                 DestructiveButtonStyle, IconButtonStyle, ArcButtonStyle>;

/// A push button painted with one of the button styles. The accent colour is read again at
/// every paint, so a change of the setting shows at the next redraw.
class StyledButton : public QPushButton {
    Q_OBJECT
public:
    explicit StyledButton(const QString& text, ButtonStyle style = PrimaryButtonStyle{}, QWidget* parent = nullptr);
    void setButtonStyle(ButtonStyle style);
    const ButtonStyle& buttonStyle() const { return m_style; }
    ButtonLook currentLook() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ButtonStyle m_style;
};
