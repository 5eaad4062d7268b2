#pragma once
// The floating card of live subtitles: the newest line in large type, a coloured badge and a
// short status (loading the speech model, transcribing, speech heard, listening), and a close
// button that stops live subtitles. It draws only from the state it is given (the live engine's,
// through `follow`); its one action is `onClose`.

#include <QColor>
#include <QWidget>
#include <functional>

class LiveSubtitleEngine;
class QVariantAnimation;

class SubtitleOverlayView : public QWidget {
    Q_OBJECT
public:
    struct State {
        QString currentSubtitle;
        bool isModelLoading = false;
        QString modelLoadingStatus;
        bool isTranscribing = false;
        QString vadState; ///< only "speech" is told apart
    };
    static QString displayText(const State& s);
    static QString statusText(const State& s);
    static QString statusIcon(const State& s); ///< a symbol name
    /// The status colour; `accent` is the accent colour of the moment.
    static QColor statusColor(const State& s, const QColor& accent);
    static bool showsGlow(const State& s);
    /// The spinner ring's share of the circle, or 0 when it is not shown.
    static double ringFraction(const State& s);

    explicit SubtitleOverlayView(QWidget* parent = nullptr);
    void setState(const State& state);
    const State& state() const { return m_state; }
    /// Keeps the view on `engine`'s state; the close button stops it.
    void follow(LiveSubtitleEngine& engine);
    std::function<void()> onClose;

    QSize sizeHint() const override { return {640, 120}; }
    QRectF cardRect() const;
    QRectF closeButtonRect() const;
    bool pulsing() const { return m_pulse; }
    /// The ring turns only while it is on screen: shown, and a state that draws it.
    bool spinning() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void updateSpinner();

    State m_state;
    bool m_hoveringClose = false;
    bool m_pulse = false;
    qreal m_spin = 0;
    QVariantAnimation* m_spinner = nullptr;
};
