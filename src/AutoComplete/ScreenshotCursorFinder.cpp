#include "AutoComplete/ScreenshotCursorFinder.h"

#include "AutoComplete/AutoCompleteLog.h"
#include "AutoComplete/ContextCaptureService.h"
#include "Platform/X11WindowCapture.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdlib>

using Level = AutoCompleteLog::Level;

ScreenshotCursorFinder::ScreenshotCursorFinder(Dependencies env) : m_env(std::move(env)) {}

ScreenshotCursorFinder::Dependencies ScreenshotCursorFinder::defaultDependencies()
{
    Dependencies env;
    env.screenRecordingAllowed = [] { return true; };
    env.windowsOf = [](qint64 pid) {
        QList<QRect> frames;
        for (const auto& w : X11WindowCapture::windowsOf(pid))
            frames << w.frame;
        return frames;
    };
    env.grab = [](const QRect& rect) { return X11WindowCapture::grab(rect); };
    env.scaleAt = [](const QPointF& p) {
        for (QScreen* s : QGuiApplication::screens())
            if (s->geometry().contains(p.toPoint()))
                return s->devicePixelRatio();
        if (QScreen* s = QGuiApplication::primaryScreen())
            return s->devicePixelRatio();
        return 2.0;
    };
    return env;
}

void ScreenshotCursorFinder::maskOut(QImage& image, const QRect& area)
{
    const QRect r = area.intersected(image.rect());
    if (r.isEmpty())
        return;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const QRgb beside = r.left() > 0 ? image.pixel(r.left() - 1, y) : (r.right() + 1 < image.width() ? image.pixel(r.right() + 1, y) : qRgb(255, 255, 255));
        for (int x = r.left(); x <= r.right(); ++x)
            image.setPixel(x, y, beside);
    }
}

ScreenshotCursorFinder::WindowCapture ScreenshotCursorFinder::captureFrontWindow(qint64 pid)
{
    const QList<QRect> frames = m_env.windowsOf ? m_env.windowsOf(pid) : QList<QRect>{};
    for (const QRect& pixels : frames) {
        const double scale = m_env.scaleAt ? m_env.scaleAt(QPointF(pixels.center())) : 1.0;
        const QRectF frame(pixels.x() / scale, pixels.y() / scale, pixels.width() / scale, pixels.height() / scale);
        if (frame.width() <= 100 || frame.height() <= 100)
            continue;
        std::optional<QImage> image = m_env.grab ? m_env.grab(pixels) : std::nullopt;
        if (!image) {
            AutoCompleteLog::log(QStringLiteral("Auto-complete: window capture error: the screen could not be read"));
            return {};
        }
        if (const auto panel = m_env.ownPanel ? m_env.ownPanel() : std::nullopt)
            maskOut(*image, panel->translated(-pixels.topLeft()));
        return {image, frame, scale};
    }
    AutoCompleteLog::log(QStringLiteral("Auto-complete: no suitable window found for pid %1").arg(pid));
    return {};
}

QList<ScreenshotCursorFinder::CaretBarCandidate> ScreenshotCursorFinder::candidates(const QImage& source, double scale)
{
    QList<CaretBarCandidate> out;
    if (source.isNull())
        return out;
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    const int minRun = int(scale * 10);
    const int maxRun = int(scale * 35);
    const int g = int(scale * 2);
    const int step = g > 2 ? g : 2;
    for (int x = 10; x < w - 10; x += step) {
        const int left = std::max(x - g, 0);
        const int right = std::min(x + g, w - 1);
        int run = 0, start = 0;
        for (int y = 0; y < h; ++y) {
            const uchar* row = image.constScanLine(y);
            const uchar* p = row + 4 * x;
            const uchar* l = row + 4 * left;
            const uchar* r = row + 4 * right;
            const int contrast = std::abs(p[0] - l[0]) + std::abs(p[1] - l[1]) + std::abs(p[2] - l[2]) + std::abs(p[0] - r[0])
                                 + std::abs(p[1] - r[1]) + std::abs(p[2] - r[2]);
            if (contrast > 150) {
                if (run == 0)
                    start = y;
                run += 1;
            } else {
                if (run >= minRun && run <= maxRun)
                    out.append({x, start + run / 2, run});
                run = 0;
            }
        }
    }
    return out;
}

std::optional<ScreenshotCursorFinder::CaretBarCandidate> ScreenshotCursorFinder::bestBar(const QImage& image, double scale)
{
    QList<CaretBarCandidate> all = candidates(image, scale);
    if (all.isEmpty())
        return std::nullopt;
    const int third = image.height() / 3;
    const auto score = [third](const CaretBarCandidate& c) { return c.length + (c.midY > third ? 10 : 0); };
    std::stable_sort(all.begin(), all.end(), [&](const CaretBarCandidate& a, const CaretBarCandidate& b) { return score(a) > score(b); });
    return all.first();
}

std::optional<QPointF> ScreenshotCursorFinder::locateCaretBar(const QImage& image, double originX, double originY, double scale,
                                                              double H, ContextCaptureService* capture)
{
    const auto bar = bestBar(image, scale);
    if (!bar)
        return std::nullopt;
    const double t = bar->length / scale;
    if (capture && t >= 10 && t <= 35) {
        capture->lastLineHeight = t;
        const double size = std::round(t / 1.2);
        capture->lastFontSize = size <= 10 ? 10 : size;
        capture->lastFontName.reset();
    }
    return QPointF(originX + bar->x / scale, H - (originY + bar->midY / scale));
}

std::optional<QPointF> ScreenshotCursorFinder::findCursor(qint64 pid, ContextCaptureService& capture)
{
    if (m_env.screenRecordingAllowed && !m_env.screenRecordingAllowed()) {
        AutoCompleteLog::log(QStringLiteral("Auto-complete: screen recording permission not granted"));
        return std::nullopt;
    }
    const WindowCapture shot = captureFrontWindow(pid);
    if (!shot.image) {
        AutoCompleteLog::log(QStringLiteral("Auto-complete: screenshot capture failed"));
        return std::nullopt;
    }
    const auto p = locateCaretBar(*shot.image, shot.windowFrame.x(), shot.windowFrame.y(), shot.scale, capture.primaryScreenHeight(), &capture);
    if (!p) {
        AutoCompleteLog::log(QStringLiteral("Auto-complete: cursor not found in screenshot"));
        return std::nullopt;
    }
    AutoCompleteLog::log(QStringLiteral("Auto-complete: cursor found via screenshot at (%1, %2)")
                             .arg(qint64(std::trunc(p->x())))
                             .arg(qint64(std::trunc(p->y()))),
                         Level::info);
    return p;
}
