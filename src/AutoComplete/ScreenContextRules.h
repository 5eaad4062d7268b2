#pragma once
// Pure rules of the on-screen and clipboard context: the garbled-text test for recognized
// screen text, which clipboard texts may enter a prompt, and the crop around the focused
// field in a window capture.

#include <QRectF>
#include <QString>
#include <optional>

namespace ScreenContextRules {
/// Recognized text passes only when it reads as running prose (5 clean words ending a sentence).
bool looksLikeProse(const QString& text);
/// The clipboard text a prompt may carry: trimmed, 10-500 characters, no link, path or code
/// definition; cut to 300 characters.
std::optional<QString> acceptedClipboardText(const QString& clipboard);
/// The crop (in points, relative to the window) around a field; none when it is smaller than
/// 50 x 30 and the whole window is to be read. Frames in screen points, y growing downwards
/// from the window's top edge is converted by the caller; both rectangles share one system
/// whose y grows upwards (the formulas keep the field's far side 220 points larger).
std::optional<QRectF> ocrCrop(const QRectF& window, const QRectF& field);
}
