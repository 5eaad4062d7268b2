#include "TextProcessing/ImageGeneratorViewModel.h"

#include "Base/DebugConsole.h"
#include "Platform/Clock.h"

#include <QCoreApplication>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>

#include <cmath>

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

bool ImageGeneratorViewModel::insertImage(Workspace* workspace)
{
    const auto log = [](const QString& message, DebugConsole::LogLevel level) {
        DebugConsole::shared().log(message, level, QStringLiteral("ImageGenerator"));
    };
    if (!m_image) {
        m_error = QStringLiteral("No image to insert");
        emit changed();
        return false;
    }
    if (!m_paste) {
        log(QStringLiteral("No paste path - image not inserted"), DebugConsole::LogLevel::error);
        return false;
    }
    if (!targetApp) {
        // The paste keys go to the window with the focus: only once ours have gone is that the
        // app behind them. This model may be gone by then.
        auto paste = [paste = m_paste, image = *m_image, log] {
            paste(image);
            log(QStringLiteral("Image written to pasteboard"), DebugConsole::LogLevel::info);
        };
        if (m_stepAside)
            m_stepAside(std::move(paste));
        else
            paste();
        return true;
    }
    // The target forward first, then the picture on the clipboard and the paste keys 0.15 s
    // later. The activation goes to the X server off the main thread (another client may hold
    // the server for as long as it pleases); the paste follows once it went out, or after
    // `activationDeadline`. The panel, and this model with it, may be gone by then.
    const QString name = targetApp->localizedName.isEmpty() ? QStringLiteral("Unknown") : targetApp->localizedName;
    auto paste = [paste = m_paste, image = *m_image, log, name](bool activated) {
        if (activated)
            log(QStringLiteral("Activated target app: ") + name, DebugConsole::LogLevel::info);
        else
            log(QStringLiteral("Target app not activated: ") + name, DebugConsole::LogLevel::warning);
        paste(image);
        log(QStringLiteral("Image written to pasteboard"), DebugConsole::LogLevel::info);
    };
    (workspace ? *workspace : Workspace::shared()).activateOffThread(*targetApp, QCoreApplication::instance(), m_clock, activationDeadline, paste);
    return true;
}

QImage PlaceholderPicture::draw() const
{
    QImage image(512, 512, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs through the centre at `angle` and spans the square from corner to corner
    // (y grows downwards here, so its part is negated).
    const qreal radians = angle * M_PI / 180.0;
    const qreal c = std::cos(radians), s = std::sin(radians);
    const qreal span = 256 * (std::abs(c) + std::abs(s));
    const QPointF centre(256, 256);
    const QPointF reach(c * span, -s * span);
    QLinearGradient gradient(centre - reach, centre + reach);
    gradient.setColorAt(0, first);
    gradient.setColorAt(1, second);
    p.fillRect(image.rect(), gradient);
    // Top-left origin: the rectangles sit where a bottom-left origin puts them.
    const auto flipped = [](const QRectF& r) { return QRectF(r.x(), 512 - r.y() - r.height(), r.width(), r.height()); };
    QFont titleFont;
    titleFont.setPixelSize(titleSize);
    titleFont.setWeight(QFont::Medium);
    p.setFont(titleFont);
    p.setPen(text);
    p.drawText(flipped(titleRect), Qt::AlignCenter | Qt::TextWordWrap, title);
    QFont captionFont;
    captionFont.setPixelSize(14);
    p.setFont(captionFont);
    QColor faded = text;
    faded.setAlphaF(0.7f);
    p.setPen(faded);
    p.drawText(flipped(captionRect), Qt::AlignCenter, caption);
    return image;
}

QImage ImageGeneratorViewModel::drawPlaceholder(const QString& prompt, ImageStyle style)
{
    PlaceholderPicture picture = [style]() -> PlaceholderPicture {
        switch (style) {
        case ImageStyle::animation: return PlaceholderPicture::colours(QColor::fromRgbF(0.4f, 0.2f, 0.8f), QColor::fromRgbF(0.8f, 0.3f, 0.6f), Qt::white);
        case ImageStyle::illustration: return PlaceholderPicture::colours(QColor::fromRgbF(0.2f, 0.6f, 0.9f), QColor::fromRgbF(0.4f, 0.8f, 0.7f), Qt::white);
        case ImageStyle::sketch: return PlaceholderPicture::colours(QColor::fromRgbF(0.95f, 0.95f, 0.95f), QColor::fromRgbF(0.85f, 0.85f, 0.85f), Qt::darkGray);
        case ImageStyle::realistic: return PlaceholderPicture::colours(QColor::fromRgbF(0.1f, 0.1f, 0.2f), QColor::fromRgbF(0.2f, 0.3f, 0.4f), Qt::white);
        }
        return PlaceholderPicture::colours(Qt::black, Qt::black, Qt::white);
    }();
    picture.angle = 45;
    picture.title = QString::fromUtf8(u8"\U0001F3A8 ") + prompt;
    picture.titleSize = 24;
    picture.titleRect = QRectF(40, 206, 432, 100);
    picture.caption = QStringLiteral("Style: ") + ImageStyles::rawValue(style);
    picture.captionRect = QRectF(40, 40, 432, 30);
    return picture.draw();
}

#include "moc_ImageGeneratorViewModel.cpp"
