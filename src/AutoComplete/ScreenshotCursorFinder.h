#pragma once
// Finds the text caret in a picture of the front app's window, for apps that tell the
// accessibility API nothing usable about it: a column scan for short vertical bars that
// contrast with the pixels on both sides. A found bar also gives the line height.
//
// The window is the first of the app's windows (X11 stacking list, by _NET_WM_PID) larger than
// 100 x 100 points, read from the screen; what our own ghost-text panel covers is painted over
// with the colour beside it first, so the panel's edges are never taken for a caret.

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <functional>
#include <optional>

class ContextCaptureService;

class ScreenshotCursorFinder {
public:
    struct WindowCapture {
        std::optional<QImage> image;
        QRectF windowFrame; ///< top-left coordinates, points
        double scale = 0;
    };
    struct CaretBarCandidate {
        int x = 0;
        int midY = 0;
        int length = 0;
        bool operator==(const CaretBarCandidate&) const = default;
    };
    struct Dependencies {
        std::function<bool()> screenRecordingAllowed;
        /// The windows of a process: frames in screen pixels (top-left), stacking order.
        std::function<QList<QRect>(qint64 pid)> windowsOf;
        /// The screen's pixels in a rectangle (screen pixels).
        std::function<std::optional<QImage>(const QRect& rect)> grab;
        /// Device pixels per point at a screen point (top-left coordinates).
        std::function<double(const QPointF& point)> scaleAt;
        /// Where our own panel is on screen (none when hidden), screen pixels.
        std::function<std::optional<QRect>()> ownPanel;
    };

    explicit ScreenshotCursorFinder(Dependencies env = defaultDependencies());
    static Dependencies defaultDependencies();

    /// The caret of the process's window (y-up point: the bar's x and vertical middle).
    std::optional<QPointF> findCursor(qint64 pid, ContextCaptureService& capture);
    WindowCapture captureFrontWindow(qint64 pid);

    /// Every vertical bar of the right length, in scan order (left-most column first).
    static QList<CaretBarCandidate> candidates(const QImage& image, double scale);
    /// The best bar (lower two thirds first, then longest, then scan order).
    static std::optional<CaretBarCandidate> bestBar(const QImage& image, double scale);
    /// The caret point for the best bar (y-up with H); updates the capture's line height and
    /// font size when the bar is 10 to 35 points tall.
    static std::optional<QPointF> locateCaretBar(const QImage& image, double originX, double originY, double scale, double H,
                                                 ContextCaptureService* capture);
    /// Paints over `area` (image pixels) row by row with the colour just left of it.
    static void maskOut(QImage& image, const QRect& area);

private:
    Dependencies m_env;
};
