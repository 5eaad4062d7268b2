#pragma once
// Where an accessible element and its characters are on screen (AT-SPI Component and Text
// extents in screen coordinates: top-left origin, y down, in device-independent pixels as the
// app reports them) and the font of its text. Offsets are UTF-16 indices of the element's text
// (converted to the app's own offset unit here). On the accessibility thread (asked
// elsewhere, a read is sent there and waited for).

#include <QHash>
#include <QRectF>
#include <QString>
#include <optional>

#include "Platform/AtSpiAccess.h"

namespace AtSpiGeometry {
/// Whether an answered rectangle places anything: toolkits answer -1s or an empty rectangle
/// for offsets they cannot place.
bool placeable(const QRectF& rect);
/// The element's frame on screen; none when it has no component or the read fails.
std::optional<QRectF> extents(const AtSpiElement& element);
/// The bounds of [start, start + length) of the element's text. A length of 0 asks for the
/// character at `start` and answers its left edge with zero width (the caret before it).
std::optional<QRectF> rangeExtents(const AtSpiElement& element, qsizetype start, qsizetype length);
/// The same, with the element's whole text as it was just read (the offsets are converted
/// with it instead of reading it again).
std::optional<QRectF> rangeExtents(const AtSpiElement& element, qsizetype start, qsizetype length, const QString& whole);
/// The text attributes in force at a UTF-16 offset (font-size, font-family, ...); empty when
/// the element has no text or the app answers nothing.
QHash<QString, QString> textAttributes(const AtSpiElement& element, qsizetype offset);
QHash<QString, QString> textAttributes(const AtSpiElement& element, qsizetype offset, const QString& whole);
/// The names of the interfaces the element implements ("Text", "Component", ...).
QStringList interfaces(const AtSpiElement& element);
/// The names of the element's states ("focused", "editable", ...).
QStringList states(const AtSpiElement& element);
}
