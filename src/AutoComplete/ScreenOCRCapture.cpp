#include "AutoComplete/ScreenOCRCapture.h"

#include "AutoComplete/AutoCompleteLog.h"
#include "AutoComplete/ScreenContextRules.h"
#include "AutoComplete/SuggestionTextChecks.h"
#include "Platform/TextRecognizer.h"
#include "Platform/X11WindowCapture.h"

#include <algorithm>

ScreenOCRCapture::Dependencies ScreenOCRCapture::defaultDependencies()
{
    Dependencies env;
    env.windowsOf = [](qint64 pid) {
        QList<Window> out;
        for (const X11WindowCapture::Window& w : X11WindowCapture::windowsOf(pid))
            out << Window{w.frame};
        return out;
    };
    env.grab = [](const QRect& rect) { return X11WindowCapture::grab(rect); };
    env.recognize = [](const QImage& image) { return TextRecognizer::recognizeText(image); };
    return env;
}

ScreenOCRCapture::ScreenOCRCapture(Dependencies env) : m_env(std::move(env)) {}

std::optional<QRect> ScreenOCRCapture::cropFor(const QRect& window, const QRectF& field)
{
    // The crop rule counts y upwards from the window's bottom edge: flip the field into it.
    const double fieldTop = field.y() - window.y();
    const QRectF flippedField(field.x() - window.x(), window.height() - (fieldTop + field.height()), field.width(),
                              field.height());
    const auto crop = ScreenContextRules::ocrCrop(QRectF(0, 0, window.width(), window.height()), flippedField);
    if (!crop)
        return std::nullopt;
    return crop->toAlignedRect();
}

std::optional<QString> ScreenOCRCapture::capture(const ContextCaptureService::FrontApp& app, const QRectF& field)
{
    QList<Window> candidates;
    for (const Window& w : m_env.windowsOf(app.pid))
        if (w.frame.width() > 100 && w.frame.height() > 100)
            candidates << w;
    if (candidates.isEmpty())
        return std::nullopt;
    const QPointF origin = field.topLeft();
    std::stable_partition(candidates.begin(), candidates.end(), [&](const Window& w) { return QRectF(w.frame).contains(origin); });
    const Window window = candidates.first();
    if (!QRectF(window.frame).contains(origin)) {
        AutoCompleteLog::log(QStringLiteral("Auto-complete: OCR skipped \u2014 focused element not inside any %1 window")
                                 .arg(app.name.isEmpty() ? QStringLiteral("?") : app.name));
        return std::nullopt;
    }
    const std::optional<QRect> crop = cropFor(window.frame, field);
    const QRect area = crop ? crop->translated(window.frame.topLeft()) : window.frame;
    std::optional<QImage> image = m_env.grab(area);
    if (!image && crop)
        image = m_env.grab(window.frame);
    if (!image) {
        AutoCompleteLog::log(QStringLiteral("Auto-complete: screen OCR failed: the window could not be captured"));
        return std::nullopt;
    }
    const auto text = m_env.recognize(*image);
    if (!text) {
        AutoCompleteLog::log(QStringLiteral("Auto-complete: screen OCR failed: %1").arg(text.error()));
        return std::nullopt;
    }
    if (text->isEmpty())
        return std::nullopt;
    AutoCompleteLog::log(QStringLiteral("Auto-complete: screen OCR captured %1 chars (cropped to focused element)")
                             .arg(SuggestionTextChecks::scalars(*text).size()));
    const QString tail = SuggestionTextChecks::lastCharacters(*text, 400);
    if (ScreenContextRules::looksLikeProse(tail))
        return tail;
    AutoCompleteLog::log(QStringLiteral("Auto-complete: screen OCR dropped \u2014 output too garbled to be prose"));
    return std::nullopt;
}
