#include "Base/Theme.h"

#include "Platform/SettingsStore.h"

#include <gtest/gtest.h>

namespace {
struct HexCase {
    const char* text;
    int r, g, b, a;
};
}

TEST(ColorHex, ParsesLikeTheScanner)
{
    const HexCase cases[] = {
        {"#E53E3E", 229, 62, 62, 255},
        {"E53E3E", 229, 62, 62, 255},
        {"  E53E3E  ", 229, 62, 62, 255},
        {"F0A", 255, 0, 170, 255},
        {"#fff", 255, 255, 255, 255},
        {"80FF0000", 255, 0, 0, 128},
        {"FF000000", 0, 0, 0, 255},
        {"", 0, 0, 0, 255},
        {"#", 0, 0, 0, 255},
        {"12345", 0, 0, 0, 255},
        {"1234567", 0, 0, 0, 255},
        {"red", 0, 0, 0, 255},          // three characters, no leading hex digit: value 0
        {"12345G", 1, 35, 69, 255},     // six characters, reads 0x12345
        {"0xFFFFFF", 255, 255, 255, 0}, // eight characters, alpha byte 0
    };
    for (const auto& c : cases) {
        const QColor color = Color::hex(QString::fromUtf8(c.text));
        EXPECT_EQ(color.red(), c.r) << c.text;
        EXPECT_EQ(color.green(), c.g) << c.text;
        EXPECT_EQ(color.blue(), c.b) << c.text;
        EXPECT_EQ(color.alpha(), c.a) << c.text;
    }
}

TEST(ColorHex, AccentFollowsTheSettingAtEveryRead)
{
    SettingsStore& s = SettingsStore::shared();
    EXPECT_EQ(Color::accent(), QColor(229, 62, 62));
    EXPECT_EQ(Color::accentContrastText(), QColor(Qt::white));
    s.setString("accentColorHex", "#FFEE88");
    EXPECT_EQ(Color::accent(), QColor(255, 238, 136));
    EXPECT_EQ(Color::accentContrastText(), QColor(Qt::black)); // bright accent: dark text
    PrimaryButtonStyle primary;
    EXPECT_EQ(primary.look(true, false).gradientStart, QColor(255, 238, 136));
}

TEST(ColorHex, GradientShiftedStop)
{
    const QColor shifted = Color::gradientShifted(QColor(200, 100, 240));
    EXPECT_NEAR(shifted.redF(), std::min(200 / 255.0 * 1.05, 1.0), 1e-3);
    EXPECT_NEAR(shifted.greenF(), 100 / 255.0 * 0.88, 1e-3);
    EXPECT_NEAR(shifted.blueF(), 240 / 255.0 * 1.1, 1e-3); // above 1: not capped
    EXPECT_EQ(shifted.alphaF(), 1.0f);
}

TEST(ButtonStyles, LooksFollowEnabledAndPressed)
{
    const ButtonLook disabled = PrimaryButtonStyle{}.look(false, true);
    EXPECT_FALSE(disabled.hasGradient());
    EXPECT_EQ(disabled.background.color(), QColor(128, 128, 128, 128));
    EXPECT_EQ(disabled.textColor, QColor(Qt::white));
    EXPECT_DOUBLE_EQ(disabled.scale, 0.97); // still shrinks while pressed

    const ButtonLook ghost = ArcButtonStyle{ArcButtonStyle::Variant::ghost}.look(true, false);
    EXPECT_EQ(ghost.background.style(), Qt::NoBrush);
    EXPECT_EQ(ghost.outlineWidth, 0);
    EXPECT_NE(ArcButtonStyle{ArcButtonStyle::Variant::ghost}.look(true, true).background.style(), Qt::NoBrush);

    const ButtonLook destructivePressed = DestructiveButtonStyle{}.look(false, true);
    EXPECT_DOUBLE_EQ(destructivePressed.opacity, 0.8);
    EXPECT_DOUBLE_EQ(destructivePressed.scale, 0.97);

    const ButtonLook icon = IconButtonStyle{36, false}.look(true, true);
    EXPECT_EQ(icon.fixedSize, 36);
    EXPECT_EQ(icon.shape, ButtonLook::Shape::Circle);
    EXPECT_DOUBLE_EQ(icon.scale, 0.9);
    EXPECT_TRUE((IconButtonStyle{36, true}.look(true, false).hasGradient()));

    EXPECT_EQ(GhostButtonStyle{}.look(true, false).padding, QMargins(16, 8, 16, 8));
    EXPECT_EQ(SecondaryButtonStyle{}.look(true, false).outlineColor, Color::accent());
}

TEST(ButtonStyles, ADisabledButtonNeverLooksPressable)
{
    // Styles without a disabled look of their own are dimmed; the two with one keep it.
    const QList<std::pair<const char*, ButtonStyle>> dimmed = {{"arc primary", ArcButtonStyle{}},
                                                               {"arc secondary", ArcButtonStyle{ArcButtonStyle::Variant::secondary}},
                                                               {"ghost", GhostButtonStyle{}},
                                                               {"destructive", DestructiveButtonStyle{}},
                                                               {"icon", IconButtonStyle{36, true}}};
    for (const auto& [name, style] : dimmed) {
        StyledButton button("Submit", style);
        EXPECT_DOUBLE_EQ(button.currentLook().opacity, 1.0) << name;
        button.setEnabled(false);
        EXPECT_LT(button.currentLook().opacity, 0.5) << name;
    }
    for (const ButtonStyle& own : {ButtonStyle(PrimaryButtonStyle{}), ButtonStyle(SecondaryButtonStyle{})}) {
        StyledButton button("Continue", own);
        button.setEnabled(false);
        EXPECT_DOUBLE_EQ(button.currentLook().opacity, 1.0);
    }
    // On screen: the disabled arc button's fill is no longer the accent.
    StyledButton submit("Submit Issue", ArcButtonStyle{});
    submit.resize(submit.sizeHint());
    submit.setEnabled(false);
    const QColor fill = submit.grab().toImage().pixelColor(6, submit.height() / 2);
    EXPECT_NE(fill.rgb(), Color::accent().rgb());
}

TEST(ButtonStyles, StyledButtonPaintsTheAccent)
{
    StyledButton button("Continue", PrimaryButtonStyle{});
    button.resize(button.sizeHint());
    EXPECT_EQ(button.sizeHint().height(), QFontMetrics(Theme::font(15, QFont::DemiBold)).height() + 24);
    const QImage image = button.grab().toImage();
    const QColor centreLeft = image.pixelColor(4, image.height() / 2);
    EXPECT_EQ(centreLeft.red(), 229);
    EXPECT_LT(centreLeft.green(), 80);
}
