#pragma once
// The dictation overlay: a dark pill with a status line, level bars and a close button, or a
// round compact button with rings and an icon. It draws only from the state it is given
// (`DictationOverlayView::State`), which its owner fills from AppState and the recognition
// engines; its one control stops dictation.

#include "Base/StopOverlayView.h"

#include <QColor>
#include <functional>
#include <optional>

class QVariantAnimation;

/// What the dictation overlay is drawn from.
namespace DictationOverlay {
enum class Phase { idle, listening, processing, error };
enum class Engine { whisper, parakeet, nemotron };

/// Loading and transcription state of one recognition engine.
struct EngineState {
    bool isLoaded = false;
    bool isTranscribing = false;
    double loadingProgress = 0;
    QString loadingStatus;
    bool isDownloading = false;        ///< Whisper only
    double transcriptionProgress = 0;  ///< Whisper only
};

struct State {
    QString selectedSTTModel;
    bool compactOverlay = false;
    Phase phase = Phase::idle;
    QString errorMessage;
    std::optional<QString> processingStatus;
    QString currentTranscript;
    float audioLevel = 0;          ///< 0..100
    bool agentMode = false;
    EngineState whisper, parakeet, nemotron;
};
}

class DictationOverlayView : public StateOverlayView<DictationOverlay::State> {
    Q_OBJECT
public:
    using Phase = DictationOverlay::Phase;
    using Engine = DictationOverlay::Engine;
    using EngineState = DictationOverlay::EngineState;
    using State = DictationOverlay::State;

    static Engine selectedEngine(const QString& modelId);
    static bool isModelLoading(const State& s);
    static bool isEngineTranscribing(const State& s);
    static const EngineState& engineState(const State& s);
    static QString statusText(const State& s);
    /// The last 40 characters of the transcript for the pill's second line.
    static QString transcriptTail(const QString& transcript);
    /// Height in points of level bar `i` of `n` at time `t` (seconds) for level `level`.
    static double barHeight(int i, int n, double t, float level);
    /// The compact look's centre symbol.
    static QString compactIcon(const State& s);

    explicit DictationOverlayView(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    /// The close button of the pill.
    QRectF stopButtonRect() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    bool hitsCompactButton(QPointF at) const override { return lookRect().contains(at); }

private:
    QRectF lookRect() const;
    void paintPill(QPainter& p, const QRectF& r);
    void paintCompact(QPainter& p, const QRectF& r);

    qreal m_pulsePhase = 0;
    qreal m_appear = 0;
    QVariantAnimation* m_pulse;
    QVariantAnimation* m_appearAnimation;
    QTimer* m_barsTimer;
};
