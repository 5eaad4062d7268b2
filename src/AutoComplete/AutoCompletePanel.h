#pragma once
// The ghost text: one small window right after the caret of whatever app the user types in,
// showing the current suggestion as a rounded pill whose words fade from the first to the
// last, then a small Tab hint. It never takes focus, lets every click through and bypasses the
// window manager. It fades in and out where a compositor runs; without one it is an opaque pill
// shaped to its rounded outline, shown and hidden at once.
//
// The caret point, field frame and screens are in the desktop's y-up coordinates (origin at the
// primary screen's bottom-left, as the caret query gives them); the window is placed in Qt's
// top-left coordinates, converted once here.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <optional>

#include "AutoComplete/AutoCompleteEngine.h"
#include "AutoComplete/CursorPositionSource.h"

#include "Base/FloatingPanel.h"
class QPropertyAnimation;

class AutoCompletePanel : public QObject, public AutoCompleteEngine::Panel {
    Q_OBJECT
public:
    enum class RenderMode { inlineGhost, pill };
    enum class PillTone { dark, light };

    /// One run of the suggestion text: its characters and its alpha (the hint is drawn in the
    /// system font, light, at 3/4 of the field font's size).
    struct Run {
        QString text;
        double alpha = 1;
        bool hint = false;
        bool operator==(const Run&) const = default;
    };
    static QList<Run> makeSuggestionRuns(const QString& suggestion, bool dark, bool showHint);
    static bool showsTabHint(int acceptCount, bool alwaysShowTabHint);
    /// Apps whose text area is dark whatever the desktop's scheme (terminals, code editors).
    static bool isDarkApp(const QString& bundleId);
    /// Whether the font family is installed here. The answer is kept per family until the
    /// font database changes (asking the database lists every family it has).
    static bool isInstalledFontFamily(const QString& family);

    /// What the placement needs, in y-up coordinates.
    struct Layout {
        QPointF caret;
        int lines = 1;
        double widestLine = 0; ///< whole points; ignored when `lines` is 0
        double lineHeight = 18;
        double fontSize = 14;
        CursorPositionSource source = CursorPositionSource::axCaret;
        std::optional<QRectF> fieldFrame;
        QRectF screenFrame;
        QRectF visibleFrame;
        /// The suggestion's first word as drawn (none: no word).
        std::optional<double> firstWordWidth;
    };
    /// The window's frame for a layout (y-up).
    static QRectF placement(const Layout& layout);
    /// The window keeps `last` for `next` (same size within 0.5, moved at most 3 each way).
    static bool isSmallMove(const QRectF& last, const QRectF& next);

    struct Dependencies {
        std::function<QString()> suggestion;
        /// Field font state and text width (the caret query's).
        std::function<double()> lineHeight;
        std::function<double()> fontSize;
        std::function<std::optional<QString>()> fontName;
        std::function<CursorPositionSource()> source;
        std::function<std::optional<QRectF>()> fieldFrame;
        std::function<double(const QString&)> textWidth;
        std::function<int()> acceptCount;           ///< "autoCompleteAcceptCount"
        std::function<bool()> alwaysShowTabHint;    ///< "autoCompleteAlwaysShowTabHint"
        std::function<std::optional<QString>()> frontBundleId;
        /// The desktop's dark preference (portal "color-scheme", else the palette's lightness).
        std::function<bool()> desktopPrefersDark;
        std::function<bool()> compositorRunning;
        /// H of the y-up coordinates (the caret query's).
        std::function<double()> primaryScreenHeight;
    };

    explicit AutoCompletePanel(Dependencies sources, QObject* parent = nullptr);
    ~AutoCompletePanel() override;

    // AutoCompleteEngine::Panel
    void setLastCursorPosition(const QPointF& point) override { m_lastCursorPosition = point; }
    std::optional<QPointF> lastCursorPosition() const override { return m_lastCursorPosition; }
    void setCurrentStyle(AutoCompleteEngine::AutoCompleteStyle style) override { m_currentStyle = style; }
    void show() override;
    void hide() override;

    FloatingPanel* window() const { return m_panel; }
    QRectF lastPanelFrame() const { return m_lastPanelFrame; }
    /// Shown: mapped with full opacity and no fade-out pending.
    bool isShown() const;
    /// What the view draws now (tests, screenshots).
    QImage render() const;
    QList<Run> runs() const;
    PillTone pillTone() const;

private:
    class GhostTextView;
    void fade(double to, int ms);
    bool prefersDarkTone() const;

    Dependencies m_sources;
    QPointer<FloatingPanel> m_panel;
    GhostTextView* m_ghostView = nullptr;
    std::optional<QPointF> m_lastCursorPosition;
    AutoCompleteEngine::AutoCompleteStyle m_currentStyle = AutoCompleteEngine::AutoCompleteStyle::ghostText;
    QRectF m_lastPanelFrame;
    QPointer<QPropertyAnimation> m_animation;
    bool m_hiding = false;
};
