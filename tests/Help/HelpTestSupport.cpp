#include "HelpTestSupport.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>

ReportService::ReportService()
{
    EXPECT_TRUE(server.listen());
    settings.setString(QStringLiteral("issueReportBaseURL"), server.baseUrl());
}

namespace HelpShots {

QImage take(QWidget& widget, const QString& name)
{
    widget.show();
    TestSupport::waitFor([&] { return widget.isVisible() && widget.windowHandle() && widget.windowHandle()->isExposed(); });
    TestSupport::pump(std::chrono::milliseconds(100));
    const QImage image = widget.grab().toImage();
    const QString folder = QFileInfo(TestSupport::binary("quorvel")).absolutePath() + "/../screenshots";
    QDir().mkpath(folder);
    image.save(folder + "/" + name + ".png");
    return image;
}

double share(const QImage& image, const QColor& colour)
{
    qint64 hits = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= 24 && std::abs(c.green() - colour.green()) <= 24 && std::abs(c.blue() - colour.blue()) <= 24)
                ++hits;
        }
    return image.isNull() ? 0.0 : double(hits) / (double(image.width()) * image.height());
}

int distinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 1000; y += 2)
        for (int x = 0; x < image.width() && colours.size() < 1000; x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

}
