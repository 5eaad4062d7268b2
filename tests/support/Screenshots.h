#pragma once
// Screenshots of windows on the real X server, saved beside the binaries (build/screenshots),
// and the measures a test checks on them: not blank, dark, and showing the theme's highlight.

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QWidget>
#include <gtest/gtest.h>

namespace Screenshots {

/// What a screenshot shows, measured.
struct Measure {
    double meanLuma = 0;
    int distinctColours = 0;
    int accentPixels = 0;

    Measure(const QImage& image, const QColor& accent)
    {
        QSet<QRgb> colours;
        double luma = 0;
        const int w = image.width(), h = image.height();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const QColor c = image.pixelColor(x, y);
                luma += 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
                if (colours.size() < 1000)
                    colours.insert(c.rgb());
                if (std::abs(c.red() - accent.red()) < 40 && std::abs(c.green() - accent.green()) < 40 && std::abs(c.blue() - accent.blue()) < 40)
                    ++accentPixels;
            }
        }
        meanLuma = w * h ? luma / (w * h) : 0;
        distinctColours = int(colours.size());
    }
};

inline QImage shoot(QWidget* window, const QString& name)
{
    TestSupport::pump(std::chrono::milliseconds(500)); // painted and faded in
    const QRect frame = window->geometry();
    const QImage image = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    const QString folder = QFileInfo(TestSupport::binary("quorvel")).absolutePath() + "/../screenshots";
    QDir().mkpath(folder);
    image.save(folder + "/" + name + ".png");
    return image;
}

inline void expectLooksRight(const QImage& image, const QColor& highlight, const char* what)
{
    ASSERT_FALSE(image.isNull()) << what;
    const Measure m(image, highlight);
    EXPECT_GT(m.distinctColours, 20) << what << ": blank";
    EXPECT_LT(m.meanLuma, 90) << what << ": not dark";
    EXPECT_GT(m.accentPixels, 30) << what << ": no " << highlight.name().toStdString() << " pixels";
}
}
