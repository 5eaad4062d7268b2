#pragma once
// Reads the text of the front app's window around the focused field: the window that holds
// the field, cropped to the field plus a band above it, recognized, and kept only when it
// reads as prose (its last 400 characters). Logs lengths, never the text.

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>
#include <expected>
#include <functional>
#include <optional>

#include "AutoComplete/ContextCaptureService.h"

class ScreenOCRCapture {
public:
    struct Window {
        QRect frame;
    };
    struct Dependencies {
        std::function<QList<Window>(qint64 pid)> windowsOf;
        std::function<std::optional<QImage>(const QRect& rect)> grab;
        std::function<std::expected<QString, QString>(const QImage& image)> recognize;
    };
    static Dependencies defaultDependencies();

    explicit ScreenOCRCapture(Dependencies env = defaultDependencies());
    /// `field` in screen coordinates (y downwards).
    std::optional<QString> capture(const ContextCaptureService::FrontApp& app, const QRectF& field);
    /// The crop of a window (y downwards) around a field, relative to the window; none: the
    /// whole window.
    static std::optional<QRect> cropFor(const QRect& window, const QRectF& field);

private:
    Dependencies m_env;
};
