#pragma once
// The app's transient surfaces: borderless, always-on-top windows that never take focus or
// activate the app, on every workspace, with a transparent background (their views draw their
// own card and shadow). Placement is a pure function of the screen's available area.
//
// Where no compositor runs (a bare X11 window manager) a window cannot be see-through: its
// transparent parts would show black. There a panel takes the form the autocomplete panel has:
// opaque, shaped to what its view draws (the card, without its faint shadow), shown and hidden at
// once instead of fading.

#include <QPointer>
#include <QRegion>
#include <QPropertyAnimation>
#include <QRect>
#include <QWidget>

class FloatingPanel : public QWidget {
    Q_OBJECT
public:
    enum class Kind {
        dictation, readAloud, agentResult, liveSubtitle,
        clipboardToast, errorToast,
        docsHint, vsCodeHint, browserAutomationHint, modelChoiceHint, agentSetupHint,
        autoComplete, ///< the ghost text at the caret: placed by its owner, never under the pointer
    };

    struct Traits {
        QSize size;
        bool movableByBackground;
        bool ignoresMouse;
    };
    /// The size and behaviour each panel is built with.
    static Traits traits(Kind kind);

    /// Where a panel goes when shown, in Qt's top-left coordinates of `available` (the primary
    /// screen minus panels and docks). `compact` is the compact-overlay setting, which only the
    /// dictation and read-aloud overlays follow. A toast or hint whose content needs more than
    /// its standard height (`contentHeight`) grows to it, staying inside the area.
    static QRect placement(Kind kind, const QRect& available, bool compact, int contentHeight = 0);
    static int fadeInMs(Kind kind);
    static bool isHint(Kind kind);
    /// One word for the kind ("dictation", "error-toast"): the panel's title on Wayland says it.
    static QString kindName(Kind kind);
    static int fadeOutMs(Kind kind);

    explicit FloatingPanel(Kind kind, QWidget* content = nullptr);
    Kind kind() const { return m_kind; }
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    /// Places the panel on the primary screen and fades it in. Does nothing without a screen.
    void showPanel(bool compact = false);
    /// Fades out, then hides.
    void hidePanel();
    bool isShownOrShowing() const { return isVisible() && !m_hiding && !m_hideWhenDrawn; }
    /// Whether the last show found a compositor (see the top of this file).
    bool isComposited() const { return m_composited; }
    /// The part of the panel its view covers, at least half opaque, in the panel's coordinates.
    static QRegion opaqueRegion(const QImage& drawn);
    /// On Wayland a visible panel goes once its last frame has been answered (see setVisible).
    void setVisible(bool visible) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void fadeTo(qreal opacity, int ms, const QEasingCurve& curve, bool hideAfter);
    /// Shapes the window to what its view draws now (no compositor only).
    void reshape();

    Kind m_kind;
    QPointer<QWidget> m_content;
    QPointer<QPropertyAnimation> m_animation;
    bool m_hiding = false;
    bool m_composited = true;
    QTimer* m_reshape = nullptr; ///< follows the view's drawing while shown without a compositor
    /// Hidden, on Wayland, once the compositor has answered the last frame (or at its deadline).
    bool m_hideWhenDrawn = false;
    QPoint m_dragOffset;
    /// Where the panel was put last: a Wayland client is never told where its window is.
    QPoint m_topLeft;
    /// Where the pointer of `event` is on the desktop.
    QPoint pointerOnDesktop(const QMouseEvent* event) const;
};
