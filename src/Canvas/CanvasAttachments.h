#pragma once
// A copy of each document imported into a canvas, kept in the "canvas-attachments" folder of the
// "Documents" folder of the app's synced documents container (Platform/CloudDocuments), and the
// record of it in the canvas. Copies are written whole and readable by the user only. When the
// container or the folder cannot be had, the record comes back without a copy and the log says
// why ("CanvasDocuments"); a source that cannot be read, or a copy that fails, is an error.

#include "Study/Records/TranscriptionDynamicCanvas.h"

#include <QString>
#include <expected>
#include <optional>

namespace CanvasAttachments {
/// `<container>/Documents/canvas-attachments`, made when missing; none when unavailable.
std::optional<QString> canvasAttachmentsDirectory();
/// Copies the file at `sourcePath` as "<UUID>.<its extension>" and returns its record (stamped
/// `now`). The error text is for the user.
std::expected<CanvasAttachment, QString> importCanvasAttachment(const QString& sourcePath, const QDateTime& now);
}
