#include "AutoComplete/AutoCompletePanel.h"

#include "Base/FloatingPanel.h"
#include "AutoComplete/AutoCompleteLog.h"
#include "Platform/WindowHints.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

namespace {
constexpr int fadeInMs = 120;
constexpr int fadeOutMs = 80;
const QChar tabHintArrow(0x21E5);

QString n(double v) { return QString::number(qint64(std::trunc(v))); }

QStringList linesOf(const QString& text)
{
    if (!text.contains(QLatin1Char('\n')))
        return {text};
    static const QRegularExpression terminators(QStringLiteral("\\r\\n|[\\n\\r\\x{2028}\\x{2029}\\x{0085}\\x{000B}\\x{000C}]"));
    QStringList lines = text.split(terminators);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.isEmpty() ? QStringList{text} : lines;
}
}

// ---- the view ------------------------------------------------------------------------------

class AutoCompletePanel::GhostTextView : public QWidget {
public:
    explicit GhostTextView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

    QList<Run> runs;
    QFont fieldFont;
    QFont hintFont;
    PillTone pillTone = PillTone::dark;
    RenderMode renderMode = RenderMode::pill;
    double textInsetX = 0;
    double textInsetY = 0;
    bool opaque = false;

    bool isEmpty() const
    {
        for (const Run& r : runs)
            if (!r.text.isEmpty())
                return false;
        return true;
    }
    QColor textColor(double alpha) const
    {
        QColor c = pillTone == PillTone::dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
        c.setAlphaF(float(alpha));
        return c;
    }
    /// The runs cut into lines (a multi-line suggestion is one run).
    QList<QList<Run>> lines() const
    {
        QList<QList<Run>> out;
        if (runs.size() == 1 || (runs.size() == 2 && runs.last().hint)) {
            const QStringList texts = linesOf(runs.first().text);
            if (texts.size() > 1) {
                for (const QString& t : texts)
                    out.append(QList<Run>{Run{t, runs.first().alpha, false}});
                if (runs.size() == 2)
                    out.last().append(runs.last());
                return out;
            }
        }
        out.append(runs);
        return out;
    }
    double lineWidth(const QList<Run>& line) const
    {
        double w = 0;
        for (const Run& r : line)
            w += QFontMetricsF(r.hint ? hintFont : fieldFont).horizontalAdvance(r.text);
        return std::ceil(w);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (isEmpty())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = rect();
        const bool dark = pillTone == PillTone::dark;
        if (renderMode == RenderMode::pill) {
            QPainterPath path;
            path.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
            const int grey = dark ? int(0.14 * 255 + 0.5) : int(0.97 * 255 + 0.5);
            QColor fill(grey, grey, grey);
            // Without a compositor the window cannot be translucent: the pill is drawn opaque.
            fill.setAlphaF(opaque ? 1.0f : 0.965f);
            p.fillPath(path, fill);
            QColor stroke = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
            stroke.setAlphaF(dark ? 0.22f : 0.3f);
            p.setPen(QPen(stroke, 1));
            p.drawPath(path);
        }
        const QList<QList<Run>> all = lines();
        const double slot = bounds.height() / std::max<qsizetype>(1, all.size());
        for (int i = 0; i < all.size(); ++i) {
            const QFontMetricsF fm(fieldFont);
            const double baseline = slot * (i + 1) - textInsetY - fm.descent();
            double x = textInsetX;
            for (const Run& r : all[i]) {
                p.setFont(r.hint ? hintFont : fieldFont);
                p.setPen(textColor(r.alpha));
                p.drawText(QPointF(x, baseline), r.text);
                x += QFontMetricsF(r.hint ? hintFont : fieldFont).horizontalAdvance(r.text);
            }
        }
    }
};

// ---- pure parts ----------------------------------------------------------------------------

bool AutoCompletePanel::isInstalledFontFamily(const QString& family)
{
    static QHash<QString, bool> known;
    static const bool watching = [] {
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app, [] { known.clear(); });
        return true;
    }();
    Q_UNUSED(watching);
    if (const auto it = known.constFind(family); it != known.constEnd())
        return *it;
    const bool installed = QFontDatabase::families().contains(family);
    known.insert(family, installed);
    return installed;
}

bool AutoCompletePanel::showsTabHint(int acceptCount, bool alwaysShowTabHint) { return alwaysShowTabHint || acceptCount <= 14; }

bool AutoCompletePanel::isDarkApp(const QString& bundleId)
{
    static const QSet<QString> ids = {
        QStringLiteral("dev.warp.Warp-Stable"), QStringLiteral("dev.warp.Warp"), QStringLiteral("com.apple.Terminal"),
        QStringLiteral("net.kovidgoyal.kitty"), QStringLiteral("co.zeit.hyper"), QStringLiteral("com.googlecode.iterm2"),
        QStringLiteral("com.microsoft.VSCode"), QStringLiteral("com.microsoft.VSCodeInsiders"),
        QStringLiteral("com.todesktop.230313mzl4w4u92"),
        // the same apps on this desktop (desktop ids and WM_CLASS)
        QStringLiteral("kitty"), QStringLiteral("Hyper"), QStringLiteral("code"), QStringLiteral("Code"),
        QStringLiteral("code-insiders"), QStringLiteral("Code - Insiders"), QStringLiteral("code-oss"),
        QStringLiteral("cursor"), QStringLiteral("Cursor"), QStringLiteral("org.gnome.Terminal"),
        QStringLiteral("gnome-terminal-server"), QStringLiteral("org.gnome.Console")};
    return ids.contains(bundleId);
}

QList<AutoCompletePanel::Run> AutoCompletePanel::makeSuggestionRuns(const QString& suggestion, bool dark, bool showHint)
{
    const double first = dark ? 0.92 : 0.8;
    const double last = dark ? 0.65 : 0.55;
    const double hint = dark ? 0.5 : 0.4;
    QList<Run> runs;
    const QStringList words = suggestion.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (suggestion.contains(QLatin1Char('\n')) || words.size() < 2) {
        runs.append(Run{suggestion, first, false});
    } else {
        const qsizetype count = words.size();
        for (qsizetype i = 0; i < count; ++i)
            runs.append(Run{(i > 0 ? QStringLiteral(" ") : QString()) + words[i], first + (last - first) * double(i) / double(count - 1), false});
    }
    if (showHint)
        runs.append(Run{QStringLiteral(" ") + tabHintArrow, hint, true});
    return runs;
}

QRectF AutoCompletePanel::placement(const Layout& l)
{
    const int lines = std::max(1, l.lines);
    const double lineH = l.lineHeight;
    double width = (l.lines > 0 ? l.widestLine : 0) + 14;
    width = std::min(std::max(width, 40.0), l.screenFrame.width() / 2);
    const double height = std::max(lineH * lines + 6, 18.0);
    double x = l.caret.x() + 1;
    double y = l.caret.y() - 2 - lineH * (lines - 1);
    if (l.source == CursorPositionSource::none || l.source == CursorPositionSource::axEstimatedX
        || l.source == CursorPositionSource::axLineNumber || l.source == CursorPositionSource::clickOffset) {
        y -= lineH + 2;
        if (l.fieldFrame)
            x = std::min(std::max(x, l.fieldFrame->left() + 4), std::max(l.fieldFrame->left() + 4, l.fieldFrame->right() - width - 4));
    }
    const QRectF& v = l.visibleFrame;
    if (x + width > v.right()) {
        const double overflow = x + width + 10 - v.right();
        const double firstWord = l.firstWordWidth ? *l.firstWordWidth : 3 * l.fontSize;
        if (firstWord < overflow)
            y -= lineH;
        x = v.right() - width - 10;
    }
    if (x < v.left())
        x = v.left() + 10;
    if (y < v.top())
        y = l.caret.y() + lineH + 4;
    if (y + height > v.bottom())
        y = v.bottom() - height - 10;
    return QRectF(x, y, width, height);
}

bool AutoCompletePanel::isSmallMove(const QRectF& last, const QRectF& next)
{
    const bool lastZero = last.x() == 0 && last.y() == 0 && last.width() == 0 && last.height() == 0;
    const bool sizeChanged = std::abs(last.width() - next.width()) >= 0.5 || std::abs(last.height() - next.height()) >= 0.5;
    return !lastZero && !sizeChanged && std::abs(next.x() - last.x()) <= 3 && std::abs(next.y() - last.y()) <= 3;
}

// ---- the panel -----------------------------------------------------------------------------

AutoCompletePanel::AutoCompletePanel(Dependencies sources, QObject* parent)
    : QObject(parent), m_sources(std::move(sources))
{
    m_panel = new FloatingPanel(FloatingPanel::Kind::autoComplete);
    // Never managed, never focused, never under the pointer.
    m_panel->setWindowFlag(Qt::X11BypassWindowManagerHint);
    m_panel->setWindowFlag(Qt::WindowTransparentForInput);
    m_panel->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    m_panel->setObjectName(QStringLiteral("AutoCompletePanel"));
    m_ghostView = new GhostTextView(nullptr);
    m_panel->setContent(m_ghostView);
    m_panel->resize(300, 40);
    m_panel->setWindowOpacity(0.0);
}

AutoCompletePanel::~AutoCompletePanel()
{
    if (m_panel)
        delete m_panel.data();
}

bool AutoCompletePanel::prefersDarkTone() const
{
    if (m_sources.desktopPrefersDark && m_sources.desktopPrefersDark())
        return true;
    const auto id = m_sources.frontBundleId ? m_sources.frontBundleId() : std::nullopt;
    return id && isDarkApp(*id);
}

QList<AutoCompletePanel::Run> AutoCompletePanel::runs() const { return m_ghostView->runs; }

AutoCompletePanel::PillTone AutoCompletePanel::pillTone() const { return m_ghostView->pillTone; }

bool AutoCompletePanel::isShown() const { return m_panel && m_panel->isVisible() && !m_hiding; }

QImage AutoCompletePanel::render() const
{
    QImage image(m_panel->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    m_ghostView->render(&image);
    return image;
}

void AutoCompletePanel::show()
{
    if (!m_panel || !m_ghostView) {
        AutoCompleteLog::log(QStringLiteral("Auto-complete: panel is nil"), AutoCompleteLog::Level::warning);
        return;
    }
    if (!m_lastCursorPosition) {
        AutoCompleteLog::log(QStringLiteral("Auto-complete: no cursor position, skipping overlay"));
        return;
    }
    const double H = m_sources.primaryScreenHeight ? m_sources.primaryScreenHeight() : 1080;
    const auto flip = [H](const QRectF& r) { return QRectF(r.x(), H - r.y() - r.height(), r.width(), r.height()); };
    QScreen* screen = nullptr;
    const QPointF caret = *m_lastCursorPosition;
    for (QScreen* s : QGuiApplication::screens())
        if (flip(s->geometry()).contains(caret)) {
            screen = s;
            break;
        }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;

    const QString suggestion = m_sources.suggestion ? m_sources.suggestion() : QString();
    const double lineH = m_sources.lineHeight ? m_sources.lineHeight() : 18;
    const double fontSize = m_sources.fontSize ? m_sources.fontSize() : 14;
    const bool dark = prefersDarkTone();
    const bool hint = showsTabHint(m_sources.acceptCount ? m_sources.acceptCount() : 0,
                                   m_sources.alwaysShowTabHint && m_sources.alwaysShowTabHint());
    QFont field = QGuiApplication::font();
    if (const auto name = m_sources.fontName ? m_sources.fontName() : std::nullopt; name && isInstalledFontFamily(*name))
        field = QFont(*name);
    field.setPixelSize(std::max(1, int(std::lround(fontSize))));
    QFont hintFont = QGuiApplication::font();
    hintFont.setPixelSize(std::max(1, int(std::lround(std::max(0.75 * fontSize, 9.0)))));
    hintFont.setWeight(QFont::Light);
    m_ghostView->runs = makeSuggestionRuns(suggestion, dark, hint);
    m_ghostView->fieldFont = field;
    m_ghostView->hintFont = hintFont;
    m_ghostView->pillTone = dark ? PillTone::dark : PillTone::light;
    m_ghostView->renderMode = RenderMode::pill;
    m_ghostView->textInsetX = 6;
    m_ghostView->textInsetY = 2;
    const bool composited = !m_sources.compositorRunning || m_sources.compositorRunning();
    m_ghostView->opaque = !composited;
    m_ghostView->update();

    Layout layout;
    layout.caret = caret;
    const auto lines = m_ghostView->lines();
    layout.lines = int(lines.size());
    for (const auto& line : lines)
        layout.widestLine = std::max(layout.widestLine, m_ghostView->lineWidth(line));
    layout.lineHeight = lineH;
    layout.fontSize = fontSize;
    layout.source = m_sources.source ? m_sources.source() : CursorPositionSource::none;
    layout.fieldFrame = m_sources.fieldFrame ? m_sources.fieldFrame() : std::nullopt;
    layout.screenFrame = flip(screen->geometry());
    layout.visibleFrame = flip(screen->availableGeometry());
    const QStringList words = suggestion.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!words.isEmpty())
        layout.firstWordWidth = m_sources.textWidth ? m_sources.textWidth(words.first()) : QFontMetricsF(field).horizontalAdvance(words.first());
    const QRectF frame = placement(layout);
    AutoCompleteLog::log(QStringLiteral("Auto-complete: ghost(pill) at (%1, %2), lineH=%3, fontSize=%4, panelH=%5")
                             .arg(n(frame.x()), n(frame.y()), n(lineH), n(fontSize), n(frame.height())));

    if (frame != m_lastPanelFrame && !isSmallMove(m_lastPanelFrame, frame)) {
        m_lastPanelFrame = frame;
        const QRectF qt = flip(frame);
        m_panel->setGeometry(QRect(int(std::lround(qt.x())), int(std::lround(qt.y())), int(std::ceil(qt.width())), int(std::ceil(qt.height()))));
    }
    if (!composited) {
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(m_panel->size())), 5, 5);
        m_panel->setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        m_panel->clearMask();
    }
    // A show cancels a fade-out still running: its end would otherwise hide what is shown now.
    const bool wasHiding = m_hiding;
    m_hiding = false;
    if (m_animation && wasHiding)
        m_animation->stop();
    const bool wasVisible = m_panel->isVisible();
    m_panel->show();
    m_panel->raise();
    if (!wasVisible)
        WindowHints::keepAboveOnAllWorkspaces(m_panel);
    if (!composited) {
        m_panel->setWindowOpacity(1.0);
    } else if (m_panel->windowOpacity() > 0 && !(wasHiding)) {
        if (!m_animation)
            m_panel->setWindowOpacity(1.0);
    } else {
        fade(1.0, fadeInMs);
    }
}

void AutoCompletePanel::hide()
{
    if (!m_panel)
        return;
    m_lastPanelFrame = QRectF();
    const bool composited = !m_sources.compositorRunning || m_sources.compositorRunning();
    if (!composited) {
        if (m_animation)
            m_animation->stop();
        m_hiding = false;
        m_panel->setWindowOpacity(0.0);
        m_panel->hide();
        return;
    }
    m_hiding = true;
    fade(0.0, fadeOutMs);
}

void AutoCompletePanel::fade(double to, int ms)
{
    if (m_animation)
        m_animation->stop();
    auto* animation = new QPropertyAnimation(m_panel, "windowOpacity", this);
    animation->setDuration(ms);
    animation->setStartValue(m_panel->windowOpacity());
    animation->setEndValue(to);
    if (to == 0.0) {
        connect(animation, &QPropertyAnimation::finished, this, [this, panel = m_panel] {
            // Only the fade-out that is still wanted orders the window out.
            if (panel && m_hiding) {
                panel->hide();
                m_hiding = false;
            }
        });
    }
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

#include "moc_AutoCompletePanel.cpp"
