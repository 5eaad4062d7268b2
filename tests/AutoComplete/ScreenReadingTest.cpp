// Reading the screen around a field: the crop in window coordinates, the candidate window,
// and Tesseract on a rendered image.

#include <gtest/gtest.h>

#include <QFont>
#include <QPainter>

#include "AutoComplete/AutoCompleteLog.h"
#include "AutoComplete/ScreenOCRCapture.h"
#include "Platform/TextRecognizer.h"

namespace {
QImage rendered(const QStringList& lines)
{
    QImage image(900, 60 + 50 * int(lines.size()), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(28);
    p.setFont(font);
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(20, 50 + 50 * i, lines[i]);
    return image;
}
}

TEST(ScreenReading, TesseractReadsLinesTopDown)
{
    const auto text = TextRecognizer::recognizeText(rendered({QStringLiteral("The meeting moves to Friday."),
                                                              QStringLiteral("Please bring the report.")}));
    ASSERT_TRUE(text.has_value()) << text.error().toStdString();
    EXPECT_EQ(*text, QStringLiteral("The meeting moves to Friday. Please bring the report."));
    EXPECT_FALSE(TextRecognizer::recognizeText(QImage()).has_value());
}

TEST(ScreenReading, CropAroundTheField)
{
    // window at (100, 50) 800 x 600; field 300 x 30 at (200, 400) on screen
    const auto crop = ScreenOCRCapture::cropFor(QRect(100, 50, 800, 600), QRectF(200, 400, 300, 30));
    ASSERT_TRUE(crop);
    // 40 points beside, 220 above, 40 below
    EXPECT_EQ(*crop, QRect(60, 130, 380, 290));
    // a field near the top: the crop starts at the window's top
    EXPECT_EQ(ScreenOCRCapture::cropFor(QRect(0, 0, 800, 600), QRectF(100, 50, 300, 30))->top(), 0);
}

TEST(ScreenReading, PicksTheWindowHoldingTheField)
{
    QStringList lines;
    AutoCompleteLog::setObserver([&](const QString& line, AutoCompleteLog::Level) { lines << line; });
    QList<QRect> grabbed;
    ScreenOCRCapture::Dependencies env;
    env.windowsOf = [](qint64) {
        return QList<ScreenOCRCapture::Window>{{QRect(0, 0, 90, 400)}, {QRect(0, 0, 400, 300)}, {QRect(500, 0, 800, 600)}};
    };
    env.grab = [&](const QRect& r) {
        grabbed << r;
        return std::optional(rendered({QStringLiteral("We agreed to ship the new build on Monday morning.")}));
    };
    env.recognize = [](const QImage& image) { return TextRecognizer::recognizeText(image); };
    ScreenOCRCapture capture(env);
    const ContextCaptureService::FrontApp app{1, QStringLiteral("org.example.App"), QStringLiteral("Example")};
    const auto text = capture.capture(app, QRectF(600, 400, 300, 30));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, QStringLiteral("We agreed to ship the new build on Monday morning."));
    ASSERT_EQ(grabbed.size(), 1);
    EXPECT_TRUE(QRect(500, 0, 800, 600).contains(grabbed.first()));

    EXPECT_EQ(capture.capture(app, QRectF(1400, 700, 10, 10)), std::nullopt);
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete: OCR skipped \u2014 focused element not inside any Example window")));
    AutoCompleteLog::setObserver({});
}
