#pragma once
// The shared look of every screen.

#include <QPalette>

class QApplication;

namespace Theme {
/// The dark Fusion palette the app uses when "appearanceMode" is "dark" (the default).
QPalette darkPalette();
QPalette lightPalette();
/// Applies Fusion with the palette for `appearanceMode` ("dark", "light", or "system").
void applyAppearance(QApplication& app, const QString& appearanceMode);
}
