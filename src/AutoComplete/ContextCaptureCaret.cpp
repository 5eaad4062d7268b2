// The caret side of ContextCaptureService: where the caret is on screen, found by a cascade
// of accessibility strategies (each with its plausibility checks), then a screenshot; and the
// font, line height and field frame the ghost-text panel draws with.

#include "AutoComplete/AppIdentity.h"
#include "AutoComplete/AutoCompleteLog.h"
#include "AutoComplete/AutoCompletePanel.h"
#include "AutoComplete/ContextCaptureService.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <cmath>
#include <deque>

using Level = AutoCompleteLog::Level;

namespace {
QString whole(double v) { return QString::number(qint64(std::trunc(v))); }
QString point(const QPointF& p) { return QStringLiteral("(%1,%2)").arg(whole(p.x()), whole(p.y())); }
QRectF grown(const QRectF& r) { return r.adjusted(-50, -50, 50, 50); }
/// Contains including the far edges, as a geometric test of a point in a rectangle.
bool holds(const QRectF& r, const QPointF& p) { return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom(); }
}

double ContextCaptureService::primaryScreenHeight() const
{
    if (m_env.primaryScreenHeight)
        return m_env.primaryScreenHeight();
    const auto screens = QGuiApplication::screens();
    for (QScreen* s : screens)
        if (s->geometry().topLeft() == QPoint(0, 0))
            return s->geometry().height();
    if (QScreen* s = QGuiApplication::primaryScreen())
        return s->geometry().height();
    if (!screens.isEmpty())
        return screens.first()->geometry().height();
    return 1080;
}

double ContextCaptureService::backingScale(double x, double y) const
{
    if (m_env.backingScale)
        return m_env.backingScale(x, y);
    // Qt's screen geometry is top-left based: the accessibility point is used as it stands.
    for (QScreen* s : QGuiApplication::screens())
        if (s->geometry().contains(QPoint(int(x), int(y))))
            return s->devicePixelRatio();
    if (QScreen* s = QGuiApplication::primaryScreen())
        return s->devicePixelRatio();
    return 2.0;
}

QRectF ContextCaptureService::flipped(const QRectF& r) const
{
    return QRectF(r.x(), primaryScreenHeight() - r.y() - r.height(), r.width(), r.height());
}

double ContextCaptureService::textWidth(const QString& text) const
{
    QFont font = QGuiApplication::font();
    if (lastFontName && AutoCompletePanel::isInstalledFontFamily(*lastFontName))
        font = QFont(*lastFontName);
    font.setPointSizeF(lastFontSize > 0 ? lastFontSize : 14);
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

QString ContextCaptureService::lastTypedLine() const
{
    const QString buffer = m_env.typedBuffer ? m_env.typedBuffer() : QString();
    if (buffer.isEmpty())
        return {};
    static const QRegularExpression newlines(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}\\x{0085}]"));
    return buffer.split(newlines).last();
}

void ContextCaptureService::acceptLineHeight(double height)
{
    lastLineHeight = height;
    if (!lastFontName) {
        const double size = std::round(height / 1.2);
        lastFontSize = size <= 10 ? 10 : size;
    }
}

std::optional<QPointF> ContextCaptureService::boundsForRange(const CaretElement& element, int location, int length,
                                                             const std::optional<QRectF>& frame, bool isElectron)
{
    auto bounds = element.boundsForRange(location, length);
    if (!bounds)
        return std::nullopt;
    QRectF r = *bounds;
    if (frame) {
        if (isElectron) {
            const double s = backingScale(r.x(), r.y());
            if (s > 1 && !holds(grown(*frame), r.topLeft()) && holds(grown(*frame), QPointF(r.x() / s, r.y() / s))) {
                r = QRectF(r.x() / s, r.y() / s, r.width() / s, r.height() / s);
                AutoCompleteLog::log(QStringLiteral("Auto-complete: [boundsForRange] Electron Retina correction applied (\u00f7%1)")
                                         .arg(s == std::floor(s) ? QString::number(s, 'f', 1) : QString::number(s)));
            }
        }
        if (!holds(grown(*frame), r.topLeft())) {
            AutoCompleteLog::log(QStringLiteral("Auto-complete: [boundsForRange] rejected \u2014 (%1,%2) outside element (%3,%4 %5x%6)")
                                     .arg(whole(r.x()), whole(r.y()), whole(frame->x()), whole(frame->y()), whole(frame->width()), whole(frame->height())));
            return std::nullopt;
        }
        if (length <= 1
            && ((frame->height() >= 60 && r.height() > 0.6 * frame->height()) || r.height() > 48
                || (r.width() > 40 && r.width() > 0.5 * frame->width()))) {
            AutoCompleteLog::log(QStringLiteral("Auto-complete: [boundsForRange] rejected container-shaped rect %1x%2 in field %3x%4")
                                     .arg(whole(r.width()), whole(r.height()), whole(frame->width()), whole(frame->height())));
            return std::nullopt;
        }
    }
    const double lineHeight = r.height() > 0 ? r.height() : 16;
    acceptLineHeight(lineHeight);
    const double x = length < 1 ? r.x() : r.x() + r.width();
    return QPointF(x, primaryScreenHeight() - r.y() - lineHeight);
}

std::optional<QPointF> ContextCaptureService::electronCaretFix(const CaretElement& element, int location,
                                                               const std::optional<QRectF>& frame)
{
    const auto bounds = element.boundsForRange(std::max(0, location - 1), 2);
    if (!bounds)
        return std::nullopt;
    const QRectF r = *bounds;
    if (frame && (!holds(grown(*frame), r.topLeft()) || r.width() > 0.5 * frame->width()))
        return std::nullopt;
    const double lineHeight = r.height() > 0 ? r.height() : 16;
    lastLineHeight = lineHeight;
    return QPointF(r.x() + 0.75 * r.width(), primaryScreenHeight() - r.y() - lineHeight);
}

std::optional<ContextCaptureService::SelectedRangeCaret> ContextCaptureService::caretFromSelectedRange(
    const CaretElement& element, const std::optional<QRectF>& frame, bool isElectron)
{
    const auto location = element.selectedRangeLocation();
    if (!location)
        return std::nullopt;
    const int L = *location;
    if (const auto p = boundsForRange(element, L, 0, frame, isElectron)) {
        AutoCompleteLog::log(QStringLiteral("Auto-complete: [caret:zerolen] cursorLoc=%1, pos=%2").arg(L).arg(point(*p)));
        return SelectedRangeCaret{*p, true};
    }
    if (L >= 1)
        if (const auto p = boundsForRange(element, L - 1, 1, frame, isElectron)) {
            AutoCompleteLog::log(QStringLiteral("Auto-complete: [caret:charBefore] cursorLoc=%1, pos=%2").arg(L).arg(point(*p)));
            return SelectedRangeCaret{*p, true};
        }
    if (isElectron && L >= 1)
        if (const auto p = electronCaretFix(element, L, frame)) {
            AutoCompleteLog::log(QStringLiteral("Auto-complete: [caret:electronFix] cursorLoc=%1, pos=%2").arg(L).arg(point(*p)));
            return SelectedRangeCaret{*p, true};
        }
    const auto first = boundsForRange(element, 0, 1, frame, isElectron);
    const QString line = lastTypedLine();
    if (first && !line.isEmpty() && frame) {
        const double width = textWidth(line);
        const QPointF p(std::min(frame->right(), frame->left() + width), first->y());
        AutoCompleteLog::log(QStringLiteral("Auto-complete: [caret:firstChar+buffer] Y from AX, X from buffer (%1 chars, %2px), pos=%3")
                                 .arg(line.size())
                                 .arg(whole(width), point(p)));
        return SelectedRangeCaret{p, false};
    }
    AutoCompleteLog::log(QStringLiteral("Auto-complete: [caret] all AX queries failed, cursorLoc=%1").arg(L));
    return std::nullopt;
}

std::optional<QPointF> ContextCaptureService::caretFromTextMarker(const CaretElement& element, const std::optional<QRectF>& frame)
{
    const auto bounds = element.selectedTextMarkerBounds();
    if (!bounds || bounds->height() < 1 || (frame && !holds(grown(*frame), bounds->topLeft())))
        return std::nullopt;
    const QRectF r = *bounds;
    const double lineHeight = r.height() > 0 ? r.height() : 16;
    acceptLineHeight(lineHeight);
    return QPointF(r.width() > 0 ? r.x() + r.width() : r.x(), primaryScreenHeight() - r.y() - lineHeight);
}

std::optional<QPointF> ContextCaptureService::deepWalkCaret(const CaretElement& element, const std::optional<QRectF>& frame)
{
    struct Entry {
        std::shared_ptr<const CaretElement> element;
        const CaretElement* root;
        int depth;
    };
    std::deque<Entry> queue{{nullptr, &element, 0}};
    int visited = 0;
    while (!queue.empty() && visited < 200) {
        const Entry entry = queue.front();
        queue.pop_front();
        ++visited;
        const CaretElement& e = entry.element ? *entry.element : *entry.root;
        if (entry.depth >= 1) {
            const auto c = caretFromSelectedRange(e, frame, true);
            if (c && c->exact) {
                AutoCompleteLog::log(QStringLiteral("Auto-complete: [deepWalk] caret on descendant at depth %1 (visited %2)")
                                         .arg(entry.depth)
                                         .arg(visited));
                return c->point;
            }
        }
        if (entry.depth <= 7)
            for (const auto& child : e.children())
                if (child)
                    queue.push_back({child, nullptr, entry.depth + 1});
    }
    return std::nullopt;
}

std::optional<QPointF> ContextCaptureService::caretFromLineNumber(const CaretElement& element, const std::optional<QRectF>& frame)
{
    if (!frame)
        return std::nullopt;
    const double lh = lastLineHeight > 0 ? lastLineHeight : 20;
    double top = frame->y();
    if (const auto line = element.insertionPointLineNumber()) {
        top = frame->y() + lh * *line;
        AutoCompleteLog::log(QStringLiteral("Auto-complete: [lineNumber] line=%1, axY=%2").arg(*line).arg(whole(top)));
    }
    const QString typed = lastTypedLine();
    const double w = typed.isEmpty() ? frame->width() * 0.5 : std::min(frame->width(), textWidth(typed));
    const QPointF p(frame->x() + w, primaryScreenHeight() - top - lh);
    AutoCompleteLog::log(QStringLiteral("Auto-complete: [strategy:lineNum+buffer] bufferChars=%1, NS=%2").arg(typed.size()).arg(point(p)));
    return p;
}

void ContextCaptureService::detectFont(const CaretElement& element)
{
    const auto location = element.selectedRangeLocation();
    if (!location)
        return;
    if (const auto font = element.attributedFont(std::max(0, *location - 1)); font && font->second >= 8 && font->second <= 72) {
        lastFontName = font->first;
        lastLineHeight = std::ceil(font->second * 1.2);
        lastFontSize = font->second;
        AutoCompleteLog::log(QStringLiteral("Auto-complete: [font] AX attributed string \u2192 %1 %2pt").arg(font->first).arg(font->second));
        return;
    }
    if (const auto size = element.fontSize(); size && *size >= 8 && *size <= 72) {
        lastLineHeight = std::ceil(*size * 1.2);
        lastFontSize = *size;
        lastFontName.reset();
        AutoCompleteLog::log(QStringLiteral("Auto-complete: [font] AXFontSize = %1 (no family info)").arg(*size));
    }
}

std::optional<QPointF> ContextCaptureService::getCursorPosition(bool allowScreenshot)
{
    lastCursorPositionSource = CursorPositionSource::none;
    lastFocusedElementFrame.reset();
    lastFontName.reset();
    const auto app = m_env.frontApp ? m_env.frontApp() : std::nullopt;
    if (!app)
        return std::nullopt;
    const QString name = app->name.isEmpty() ? QStringLiteral("unknown") : app->name;
    const QString bundleId = app->bundleId;
    if (lastCursorQueryBundleId != bundleId) {
        lastCursorQueryBundleId = bundleId;
        lastLineHeight = 18;
        lastFontSize = 14;
    }
    wakeUpAccessibility(*app);
    const auto answer = [&](CursorPositionSource source, const QString& prefix, const QPointF& p, bool record = true) {
        lastCursorPositionSource = source;
        if (record && m_env.recordLearnedStrategy)
            m_env.recordLearnedStrategy(source, bundleId);
        AutoCompleteLog::log(QStringLiteral("Auto-complete: %1 %2 \u2192 (%3, %4)").arg(prefix, name, whole(p.x()), whole(p.y())), Level::info);
        return std::optional<QPointF>(p);
    };

    const std::shared_ptr<CaretElement> element = access() ? access()->focusedCaretElement(*app) : nullptr;
    std::optional<QRectF> frame;
    if (element) {
        frame = element->frame();
        if (frame)
            lastFocusedElementFrame = flipped(*frame);
        detectFont(*element);
    }
    const bool isElectron = AppIdentity::isElectronApp(bundleId);
    if (element) {
        if (AppIdentity::terminalBundleIds().contains(bundleId))
            if (const auto value = element->value())
                if (const auto offset = AppIdentity::typedTextAnchorOffset(*value, m_env.typedBuffer ? m_env.typedBuffer() : QString());
                    offset && *offset >= 1)
                    if (const auto p = boundsForRange(*element, *offset - 1, 1, frame, false))
                        return answer(CursorPositionSource::axCaret, QStringLiteral("cursor via typed-text anchor in"), *p, false);
        const auto c = caretFromSelectedRange(*element, frame, isElectron);
        if (c && c->exact)
            return answer(CursorPositionSource::axCaret, QStringLiteral("cursor via AX caret in"), c->point);
        if (const auto p = caretFromTextMarker(*element, frame))
            return answer(CursorPositionSource::axTextMarker, QStringLiteral("cursor via AX text marker in"), *p);
        if (isElectron)
            if (const auto p = deepWalkCaret(*element, frame))
                return answer(CursorPositionSource::axCaret, QStringLiteral("cursor via AX deep walk in"), *p);
        if (c)
            return answer(CursorPositionSource::axEstimatedX, QStringLiteral("cursor via AX line + buffer X in"), c->point);
        if (const auto p = caretFromLineNumber(*element, frame))
            return answer(CursorPositionSource::axLineNumber, QStringLiteral("cursor via lineNumber in"), *p);
    }
    if (access() && access()->appNotAnswering()) {
        // The screen shows where its caret was when it stopped, for an app that takes no text.
        AutoCompleteLog::log(QStringLiteral("Auto-complete: %1 does not answer; no cursor position").arg(name), Level::warning);
        return std::nullopt;
    }
    if (allowScreenshot && (isElectron || !m_lastContextWasFromAccessibility) && m_env.findCursorByScreenshot)
        if (const auto p = m_env.findCursorByScreenshot(*app))
            return answer(CursorPositionSource::screenshot, QStringLiteral("cursor via screenshot in"), *p);
    AutoCompleteLog::log(QStringLiteral("Auto-complete: no cursor position available in %1").arg(name), Level::warning);
    return std::nullopt;
}
