// The cursor diagnosis: every caret strategy run on its own, with the point it gave or why it
// gave none, then the cascade's own choice.

#include "AutoComplete/AppIdentity.h"
#include "AutoComplete/ContextCaptureService.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <cmath>

namespace {
QString n(double v) { return QString::number(qint64(std::trunc(v))); }
}

ContextCaptureService::DiagnosticReport ContextCaptureService::diagnoseCursorPosition()
{
    using Entry = DiagnosticReport::StrategyResult;
    DiagnosticReport report;
    report.permissionsAX = !m_env.accessibilityPermission || m_env.accessibilityPermission();
    report.permissionsScreen = !m_env.screenRecordingAllowed || m_env.screenRecordingAllowed();
    const auto finish = [&] {
        report.primaryScreenHeight = primaryScreenHeight();
        report.screenCount = m_env.screenCount ? m_env.screenCount() : int(QGuiApplication::screens().size());
        return report;
    };
    const auto app = m_env.frontApp ? m_env.frontApp() : std::nullopt;
    if (!app) {
        report.appName = QStringLiteral("self / no frontmost app");
        return finish();
    }
    report.appName = app->name.isEmpty() ? QStringLiteral("unknown") : app->name;
    report.bundleId = app->bundleId;
    report.isElectron = AppIdentity::isElectronApp(app->bundleId);
    const std::shared_ptr<CaretElement> element = access() ? access()->focusedCaretElement(*app) : nullptr;
    if (!element) {
        report.strategies << Entry{QStringLiteral("AX (all)"), std::nullopt, QStringLiteral("no focused element (the accessibility bus answered none)")};
    } else {
        const std::optional<QRectF> frame = element->frame();
        report.elementRect = frame;
        detectFont(*element);
        if (const auto location = element->selectedRangeLocation(); !location) {
            report.strategies << Entry{QStringLiteral("AX caret family"), std::nullopt, QStringLiteral("kAXSelectedTextRangeAttribute query failed")};
        } else {
            const int L = *location;
            if (L < 1)
                report.strategies << Entry{QStringLiteral("AX charBefore"), std::nullopt, QStringLiteral("cursor at start (location=0), skipped")};
            else
                report.strategies << Entry{QStringLiteral("AX charBefore"), boundsForRange(*element, L - 1, 1, frame, report.isElectron),
                                           QStringLiteral("selRange.location=%1, queried location=%2 length=1").arg(L).arg(L - 1)};
            report.strategies << Entry{QStringLiteral("AX zerolen"), boundsForRange(*element, L, 0, frame, report.isElectron),
                                       QStringLiteral("queried location=%1 length=0").arg(L)};
            const auto first = boundsForRange(*element, 0, 1, frame, report.isElectron);
            const QString line = lastTypedLine();
            if (!first) {
                report.strategies << Entry{QStringLiteral("AX firstChar + buffer"), std::nullopt, QStringLiteral("first-char AX bounds query failed")};
            } else if (line.isEmpty() || !frame) {
                report.strategies << Entry{QStringLiteral("AX firstChar + buffer"), std::nullopt,
                                           QStringLiteral("firstChar succeeded but buffer empty / no element rect")};
            } else {
                const double w = textWidth(line);
                report.strategies << Entry{QStringLiteral("AX firstChar + buffer"),
                                           QPointF(std::min(frame->right(), frame->left() + w), first->y()),
                                           QStringLiteral("firstChar Y=%1, buffer lastLine=%2 chars (%3px)").arg(n(first->y())).arg(line.size()).arg(n(w))};
            }
        }
        report.strategies << Entry{QStringLiteral("AX lineNumber + element rect"), caretFromLineNumber(*element, frame),
                                   frame ? QStringLiteral("elem=%1,%2 %3x%4").arg(n(frame->x()), n(frame->y()), n(frame->width()), n(frame->height()))
                                         : QStringLiteral("no element rect")};
    }
    if (!report.permissionsScreen) {
        report.strategies << Entry{QStringLiteral("Screenshot finder"), std::nullopt, QStringLiteral("screen recording permission not granted")};
    } else {
        const auto p = m_env.findCursorByScreenshot ? m_env.findCursorByScreenshot(*app) : std::nullopt;
        report.strategies << Entry{QStringLiteral("Screenshot finder"), p, p ? QStringLiteral("found visually") : QStringLiteral("no cursor found in screenshot")};
    }
    const Dependencies::ClickState click = m_env.clickState ? m_env.clickState() : Dependencies::ClickState{};
    if (!click.lastClickPosition) {
        report.strategies << Entry{QStringLiteral("Click + char offset"), std::nullopt, QStringLiteral("no recent click recorded")};
    } else if (!click.clickOffsetValid) {
        report.strategies << Entry{QStringLiteral("Click + char offset"), std::nullopt,
                                   QStringLiteral("click offset invalidated (arrow keys / paste / etc.)")};
    } else {
        const QString line = lastTypedLine();
        const QString buffer = m_env.typedBuffer ? m_env.typedBuffer() : QString();
        const QString text = click.charsSinceClick > 0 && !buffer.isEmpty() ? line.right(std::min<qsizetype>(line.size(), click.charsSinceClick)) : QString();
        const double w = text.isEmpty() ? click.charsSinceClick * 8.5 : textWidth(text);
        const QPointF at = *click.lastClickPosition;
        report.strategies << Entry{QStringLiteral("Click + char offset"), QPointF(at.x() + w, at.y() - lastLineHeight * click.linesSinceClick),
                                   QStringLiteral("click=%1,%2, +%3chars +%4lines").arg(n(at.x()), n(at.y())).arg(click.charsSinceClick).arg(click.linesSinceClick)};
    }
    report.finalChosen = getCursorPosition(true);
    return finish();
}

ContextCaptureService::Dependencies ContextCaptureService::workerEnv()
{
    Dependencies env;
    const bool ax = !m_env.accessibilityPermission || m_env.accessibilityPermission();
    const bool screen = !m_env.screenRecordingAllowed || m_env.screenRecordingAllowed();
    env.accessibilityPermission = [ax] { return ax; };
    env.screenRecordingAllowed = [screen] { return screen; };
    const std::optional<FrontApp> app = m_env.frontApp ? m_env.frontApp() : std::nullopt;
    env.frontApp = [app] { return app; };
    const QString typed = m_env.typedBuffer ? m_env.typedBuffer() : QString();
    env.typedBuffer = [typed] { return typed; };
    const Dependencies::ClickState click = m_env.clickState ? m_env.clickState() : Dependencies::ClickState{};
    env.clickState = [click] { return click; };
    const double height = primaryScreenHeight();
    env.primaryScreenHeight = [height] { return height; };
    const int screenCount = m_env.screenCount ? m_env.screenCount() : int(QGuiApplication::screens().size());
    env.screenCount = [screenCount] { return screenCount; };
    // The scale of each screen, as backingScale answers it here.
    QList<std::pair<QRect, double>> scales;
    for (QScreen* s : QGuiApplication::screens())
        scales.append({s->geometry(), backingScale(s->geometry().x(), s->geometry().y())});
    const double fallback = m_env.backingScale ? m_env.backingScale(0, 0) : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 2.0);
    env.backingScale = [scales, fallback](double x, double y) {
        for (const auto& [geometry, scale] : scales)
            if (geometry.contains(QPoint(int(x), int(y))))
                return scale;
        return fallback;
    };
    env.clock = &m_clock;
    return env;
}

std::function<ContextCaptureService::DiagnosticReport()> ContextCaptureService::cursorDiagnosisJob(
    std::function<std::unique_ptr<Accessibility>()> makeAccessibility, ScreenshotFinder findCursorByScreenshot)
{
    Dependencies env = workerEnv();
    if (m_env.recordLearnedStrategy)
        env.recordLearnedStrategy = [self = QPointer<ContextCaptureService>(this)](CursorPositionSource source, const QString& bundleId) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, source, bundleId] {
                if (self && self->m_env.recordLearnedStrategy)
                    self->m_env.recordLearnedStrategy(source, bundleId);
            }, Qt::QueuedConnection);
        };
    return [env, makeAccessibility = std::move(makeAccessibility), findCursorByScreenshot = std::move(findCursorByScreenshot)]() mutable {
        const std::unique_ptr<Accessibility> access = makeAccessibility ? makeAccessibility() : nullptr;
        env.accessibility = access.get();
        ContextCaptureService* service = nullptr;
        if (findCursorByScreenshot)
            env.findCursorByScreenshot = [&service, findCursorByScreenshot](const FrontApp& front) { return findCursorByScreenshot(front, *service); };
        ContextCaptureService capture(env);
        service = &capture;
        return capture.diagnoseCursorPosition();
    };
}
