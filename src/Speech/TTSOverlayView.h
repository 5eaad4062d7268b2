#pragma once
// The read-aloud overlay: a 280 by 60 capsule with an animated icon, a status line, a progress
// bar and a stop button, or an 80 by 80 round button that stops reading. It draws only from
// the state it is given, which its owner fills from the app state; its one action is stop.

#include "Base/StopOverlayView.h"

#include <QColor>
#include <functional>

class QVariantAnimation;

struct TTSOverlayState {
    bool isGeneratingAudio = false;
    bool isReading = false;
    double readingProgress = 0;
    QString ttsChunkInfo;
    bool compactOverlay = false;
};

class TTSOverlayView : public StateOverlayView<TTSOverlayState> {
    Q_OBJECT
public:
    using State = TTSOverlayState;
    enum class DisplayState { generating, playing, idle };

    /// Generating wins over playing.
    static DisplayState displayState(const State& state);
    static QString statusText(const State& state);
    /// The state's symbol name ("waveform", "speaker.wave.2.fill", "speaker.fill").
    static QString symbol(DisplayState state);
    static QColor stateColor(DisplayState state);
    /// The progress bar's filled fraction: none while idle, 0.4 held still while generating.
    static std::optional<double> progressFraction(const State& state);

    explicit TTSOverlayView(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QRectF stopButtonRect() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    bool hitsCompactButton(QPointF at) const override;
    void hoveringStopChanged() override;

private:
    QRectF lookRect() const;
    void paintFull(QPainter& p, const QRectF& r);
    void paintCompact(QPainter& p, const QRectF& r);
    void paintIcon(QPainter& p, QPointF centre, bool compact);

    qreal m_hoverAmount = 0; ///< 0 to 1 as the hover highlight eases in
    qreal m_pulsePhase = 0;
    qreal m_shimmer = -1;
    qreal m_appear = 0;
    QVariantAnimation* m_pulse;
    QVariantAnimation* m_shimmerAnimation;
    QVariantAnimation* m_appearAnimation;
    QVariantAnimation* m_hoverAnimation;
};
