#include "Dictation/DictationOverlayView.h"

#include <QImage>
#include <gtest/gtest.h>

#include "TestSupport.h"

using OverlayView = DictationOverlayView;
using Phase = OverlayView::Phase;

TEST(DictationOverlay, EngineChoiceAndLoadingRules)
{
    OverlayView::State s;
    EXPECT_EQ(OverlayView::selectedEngine("parakeet-tdt-v3"), OverlayView::Engine::parakeet);
    EXPECT_EQ(OverlayView::selectedEngine("nemotron-streaming-en-560"), OverlayView::Engine::nemotron);
    EXPECT_EQ(OverlayView::selectedEngine(""), OverlayView::Engine::whisper);
    EXPECT_EQ(OverlayView::selectedEngine("whisper-small-mlx"), OverlayView::Engine::whisper);

    s.selectedSTTModel = "whisper-large-v3-turbo";
    s.whisper.loadingProgress = 1.0;
    EXPECT_FALSE(OverlayView::isModelLoading(s)); // finished loading
    s.whisper.isDownloading = true;
    EXPECT_TRUE(OverlayView::isModelLoading(s)); // downloading counts whatever the progress
    s.whisper.isTranscribing = true;
    EXPECT_FALSE(OverlayView::isModelLoading(s)); // unless it transcribes

    s.selectedSTTModel = "parakeet-tdt-v3";
    EXPECT_FALSE(OverlayView::isModelLoading(s)); // Parakeet not loaded, progress 0
    s.parakeet.loadingProgress = 0.456;
    EXPECT_TRUE(OverlayView::isModelLoading(s));
    EXPECT_EQ(OverlayView::statusText(s), QString("Loading speech model 45%"));
    s.parakeet.loadingStatus = "Compiling model...";
    EXPECT_EQ(OverlayView::statusText(s), QString("Compiling model..."));
    EXPECT_EQ(OverlayView::compactIcon(s), QString("arrow.down.circle"));
}

TEST(DictationOverlay, StatusTextTable)
{
    struct Case { Phase phase; std::optional<QString> status; QString error; bool transcribing; QString expected; };
    const QString thirty(30, 'e');
    const Case cases[] = {
        {Phase::idle, {}, {}, false, "Ready"},
        {Phase::listening, QString("Preparing speech model…"), {}, false, "Listening · Preparing speech model…"},
        {Phase::listening, QString("Something else"), {}, false, "Listening..."},
        {Phase::processing, {}, {}, false, "Processing..."},
        {Phase::processing, QString(""), {}, false, "Processing..."},
        {Phase::processing, QString("Enhancing..."), {}, false, "Enhancing..."},
        {Phase::error, {}, thirty, false, thirty},
        {Phase::error, {}, thirty + "x", false, thirty + "..."},
        {Phase::listening, {}, {}, true, "Transcribing..."},
    };
    for (const auto& c : cases) {
        OverlayView::State s;
        s.phase = c.phase;
        s.processingStatus = c.status;
        s.errorMessage = c.error;
        s.whisper.isTranscribing = c.transcribing;
        EXPECT_EQ(OverlayView::statusText(s), c.expected);
    }
    OverlayView::State s;
    s.phase = Phase::listening;
    s.whisper.isTranscribing = true;
    EXPECT_EQ(OverlayView::compactIcon(s), QString("mic.fill")); // listening keeps its icon
    s.phase = Phase::processing;
    EXPECT_EQ(OverlayView::compactIcon(s), QString("waveform"));
    EXPECT_EQ(OverlayView::transcriptTail(QString(60, 'a') + QString(40, 'b')), QString(40, 'b'));
}

TEST(DictationOverlay, LevelBars)
{
    for (int i = 0; i < 7; ++i)
        for (double t : {0.0, 0.3, 1.7})
            EXPECT_DOUBLE_EQ(OverlayView::barHeight(i, 7, t, 0), 3.0);
    // Level 40 or more: the middle bar reaches 18 at the crest of its wave.
    const double crest = (M_PI / 2 - 1.3 * 3) / 9.0;
    EXPECT_NEAR(OverlayView::barHeight(3, 7, crest, 40), 18.0, 1e-9);
    EXPECT_NEAR(OverlayView::barHeight(3, 7, crest, 90), 18.0, 1e-9);
    const double outerCrest = (M_PI / 2) / 9.0;
    EXPECT_NEAR(OverlayView::barHeight(0, 7, outerCrest, 40), 18.0 * (1 - 0.8 * 3.0 / 7), 1e-9);
    for (int i = 0; i < 7; ++i)
        EXPECT_LE(OverlayView::barHeight(i, 7, 0.5, 100), 18.0);
}

TEST(DictationOverlay, StopControlAndPainting)
{
    OverlayView view;
    view.resize(440, 130);
    int stops = 0;
    view.onStop = [&] { ++stops; };
    OverlayView::State s;
    s.phase = Phase::listening;
    s.audioLevel = 50;
    s.currentTranscript = "hello there";
    view.setState(s);
    view.show();
    // The look fades and grows in on appearing; then the pill is drawn opaque in the middle.
    EXPECT_TRUE(TestSupport::waitFor([&] { return view.grab().toImage().pixelColor(220, 65).alpha() == 255; },
                                     std::chrono::seconds(10)));
    // Clicking the close button (right end of the 300-point pill) stops dictation.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(70 + 300 - 14 - 11, 65), QPointF(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &release);
    EXPECT_EQ(stops, 1);
    s.compactOverlay = true;
    view.setState(s);
    QMouseEvent centre(QEvent::MouseButtonRelease, QPointF(220, 65), QPointF(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &centre);
    EXPECT_EQ(stops, 2);
}
