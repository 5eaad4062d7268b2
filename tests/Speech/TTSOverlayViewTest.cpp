// The read-aloud overlay: the display state it derives (generating wins, "Reading 2/5"), the
// stop action of both styles, and pictures of both styles that must show the theme's colours.

#include "Base/Theme.h"
#include "Speech/TTSOverlayView.h"
#include "TestSupport.h"

#include <QDir>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

using State = TTSOverlayView::State;
using Shown = TTSOverlayView::DisplayState;

TEST(TTSOverlay, DisplayStateTextAndProgress)
{
    struct Case {
        const char* name;
        State state;
        Shown display;
        QString text;
        QString symbol;
        std::optional<double> fraction;
    };
    const QList<Case> cases = {
        {"generating wins over reading", {true, true, 0.5, "2/5", false}, Shown::generating, "Generating speech...", "waveform", 0.4},
        {"reading without chunks", {false, true, 0.25, "", false}, Shown::playing, "Reading aloud", "speaker.wave.2.fill", 0.25},
        {"reading a chunk", {false, true, 0.4, "2/5", false}, Shown::playing, "Reading 2/5", "speaker.wave.2.fill", 0.4},
        {"idle while fading out", {false, false, 1.0, "", true}, Shown::idle, "Ready", "speaker.fill", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TTSOverlayView::displayState(c.state), c.display) << c.name;
        EXPECT_EQ(TTSOverlayView::statusText(c.state), c.text) << c.name;
        EXPECT_EQ(TTSOverlayView::symbol(c.display), c.symbol) << c.name;
        EXPECT_EQ(TTSOverlayView::progressFraction(c.state), c.fraction) << c.name;
    }
    EXPECT_EQ(TTSOverlayView::stateColor(Shown::generating), Color::accent());
    EXPECT_EQ(TTSOverlayView::stateColor(Shown::playing), QColor(52, 199, 89));
}

namespace {
void click(QWidget& view, QPointF at)
{
    QMouseEvent release(QEvent::MouseButtonRelease, at, view.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &release);
}

int pixelsNear(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40
                && std::abs(c.blue() - colour.blue()) < 40)
                ++n;
        }
    return n;
}

QImage picture(TTSOverlayView& view, const QString& name)
{
    view.resize(view.sizeHint());
    view.show();
    // The entry animation brings the view to full size and opacity.
    TestSupport::waitFor([&] { return view.grab().toImage().pixelColor(view.width() / 2, view.height() / 2).alpha() >= 230; },
                         std::chrono::seconds(3));
    const QImage image = view.grab().toImage();
    const QString folder = QFileInfo(TestSupport::binary("quorvel")).absolutePath() + "/../screenshots";
    QDir().mkpath(folder);
    image.save(folder + "/" + name + ".png");
    return image;
}
}

TEST(TTSOverlay, StopButtonsAndPictures)
{
    TTSOverlayView view;
    int stops = 0;
    view.onStop = [&] { ++stops; };
    view.setState({false, true, 0.6, "2/5", false});
    const QImage full = picture(view, "tts-overlay-full");
    ASSERT_FALSE(full.isNull());
    EXPECT_GT(pixelsNear(full, QColor(52, 199, 89)), 60) << "the green reading disc";
    EXPECT_GT(pixelsNear(full, Color::accent()), 15) << "the accent progress bar";
    click(view, view.stopButtonRect().center());
    EXPECT_EQ(stops, 1);
    click(view, QPointF(5, 5)); // outside the button
    EXPECT_EQ(stops, 1);

    view.setState({true, false, 0, "", true});
    const QImage compact = picture(view, "tts-overlay-compact-generating");
    EXPECT_EQ(compact.size(), QSize(120, 120));
    EXPECT_GT(pixelsNear(compact, Color::accent()), 200) << "the accent disc while generating";
    EXPECT_EQ(pixelsNear(compact, QColor(52, 199, 89)), 0);
    click(view, QPointF(60, 60));
    EXPECT_EQ(stops, 2);
}
