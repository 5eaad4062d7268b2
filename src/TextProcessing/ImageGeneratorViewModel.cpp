#include "TextProcessing/ImageGeneratorViewModel.h"

#include "App/Base/DebugConsole.h"
#include "Platform/Clock.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>

namespace ImageStyles {
QString rawValue(ImageStyle style)
{
    switch (style) {
    case ImageStyle::animation: return QStringLiteral("Animation");
    case ImageStyle::illustration: return QStringLiteral("Illustration");
    case ImageStyle::sketch: return QStringLiteral("Sketch");
    case ImageStyle::realistic: return QStringLiteral("Realistic");
    }
    return {};
}

std::optional<ImageStyle> fromRawValue(const QString& raw)
{
    for (ImageStyle s : allCases())
        if (rawValue(s) == raw)
            return s;
    return std::nullopt;
}

QList<ImageStyle> allCases() { return {ImageStyle::animation, ImageStyle::illustration, ImageStyle::sketch, ImageStyle::realistic}; }
}

ImageGeneratorViewModel::ImageGeneratorViewModel(Clock* clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock ? *clock : Clock::shared())
{
}

void ImageGeneratorViewModel::setProgress(const QString& progress)
{
    m_progress = progress;
    emit changed();
}

void ImageGeneratorViewModel::generate()
{
    if (prompt.isEmpty()) {
        m_error = QStringLiteral("Please enter a prompt");
        emit changed();
        return;
    }
    m_isGenerating = true;
    m_error.reset();
    setProgress(QStringLiteral("Creating placeholder..."));
    QPointer<ImageGeneratorViewModel> self(this);
    m_clock.singleShot(std::chrono::milliseconds(300), [self] {
        if (!self)
            return;
        self->m_image = drawPlaceholder(self->prompt, self->selectedStyle);
        self->m_isGenerating = false;
        self->setProgress(QStringLiteral("Placeholder ready (image generation unavailable)"));
        DebugConsole::shared().log(QStringLiteral("Placeholder created - no image generator on this system"),
                                   DebugConsole::LogLevel::info, QStringLiteral("ImageGenerator"));
    });
}

QImage ImageGeneratorViewModel::drawPlaceholder(const QString& prompt, ImageStyle style)
{
    struct Colours {
        QColor first, second, text;
    };
    const Colours c = [style]() -> Colours {
        switch (style) {
        case ImageStyle::animation: return {QColor::fromRgbF(0.4f, 0.2f, 0.8f), QColor::fromRgbF(0.8f, 0.3f, 0.6f), Qt::white};
        case ImageStyle::illustration: return {QColor::fromRgbF(0.2f, 0.6f, 0.9f), QColor::fromRgbF(0.4f, 0.8f, 0.7f), Qt::white};
        case ImageStyle::sketch: return {QColor::fromRgbF(0.95f, 0.95f, 0.95f), QColor::fromRgbF(0.85f, 0.85f, 0.85f), Qt::darkGray};
        case ImageStyle::realistic: return {QColor::fromRgbF(0.1f, 0.1f, 0.2f), QColor::fromRgbF(0.2f, 0.3f, 0.4f), Qt::white};
        }
        return {Qt::black, Qt::black, Qt::white};
    }();
    QImage image(512, 512, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // 45 degrees, from the bottom left corner to the top right one.
    QLinearGradient gradient(QPointF(0, 512), QPointF(512, 0));
    gradient.setColorAt(0, c.first);
    gradient.setColorAt(1, c.second);
    p.fillRect(image.rect(), gradient);
    QFont title;
    title.setPixelSize(24);
    title.setWeight(QFont::Medium);
    p.setFont(title);
    p.setPen(c.text);
    // Top-left origin: the rectangles sit where a bottom-left origin puts them.
    p.drawText(QRectF(40, 512 - 206 - 100, 432, 100), Qt::AlignCenter | Qt::TextWordWrap, QString::fromUtf8(u8"\U0001F3A8 ") + prompt);
    QFont caption;
    caption.setPixelSize(14);
    p.setFont(caption);
    QColor faded = c.text;
    faded.setAlphaF(0.7f);
    p.setPen(faded);
    p.drawText(QRectF(40, 512 - 40 - 30, 432, 30), Qt::AlignCenter, QStringLiteral("Style: ") + ImageStyles::rawValue(style));
    return image;
}
