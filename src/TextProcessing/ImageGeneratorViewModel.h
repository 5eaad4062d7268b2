#pragma once
// The state and work of the image generator panel: the prompt, the style, and a picture for it.
// No on-device image generator exists on this system, so generating always draws a placeholder
// picture in the chosen style, says so in its progress line, and the picture can still be
// inserted. Inserting hands the picture to the app's paste path (clipboard, Ctrl+V, and the
// earlier clipboard put back afterwards) and brings the target app forward. Prompts are user
// text and never reach the log.

#include <QColor>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "Platform/Workspace.h"

class Clock;

enum class ImageStyle { animation, illustration, sketch, realistic };

namespace ImageStyles {
/// "Animation", "Illustration", "Sketch", "Realistic" (the label shown).
QString rawValue(ImageStyle style);
std::optional<ImageStyle> fromRawValue(const QString& raw);
QList<ImageStyle> allCases();
}

/// A picture with a gradient background and two centred lines, 512 by 512, drawn with the
/// rectangles given as for a bottom-left origin.
struct PlaceholderPicture {
    QColor first, second, text;
    qreal angle = 45; ///< of the gradient, in degrees counter-clockwise from the x axis
    QString title;
    int titleSize = 24;
    QRectF titleRect;
    QString caption;
    QRectF captionRect;
    /// A picture of a gradient from `first` to `second`, its words in `text`.
    static PlaceholderPicture colours(const QColor& first, const QColor& second, const QColor& text)
    {
        PlaceholderPicture picture;
        picture.first = first;
        picture.second = second;
        picture.text = text;
        return picture;
    }
    QImage draw() const;
};

class ImageGeneratorViewModel : public QObject {
    Q_OBJECT
public:
    explicit ImageGeneratorViewModel(Clock* clock = nullptr, QObject* parent = nullptr);

    QString prompt;
    /// The app to paste into; none: the app behind ours gets the paste.
    std::optional<Workspace::RunningApplication> targetApp;
    /// The app's paste path: puts the picture on the clipboard now, sends the paste keys 0.15 s
    /// later and puts the earlier clipboard back afterwards.
    using PasteImage = std::function<void(const QImage& image)>;
    void setPasteImage(PasteImage paste) { m_paste = std::move(paste); }
    /// Without a target app, how our own windows step aside so that the paste lands in the app
    /// behind them: runs `then` once they have gone. None: the paste goes at once.
    using StepAside = std::function<void(std::function<void()> then)>;
    void setStepAside(StepAside stepAside) { m_stepAside = std::move(stepAside); }
    ImageStyle selectedStyle = ImageStyle::illustration;
    bool isGenerating() const { return m_isGenerating; }
    const std::optional<QImage>& generatedImage() const { return m_image; }
    const std::optional<QString>& errorMessage() const { return m_error; }
    QString generationProgress() const { return m_progress; }
    /// Whether an on-device image generator can refine the picture (never on this system).
    static bool playgroundAvailable() { return false; }

    /// Draws the placeholder for the prompt after 0.3 s; an empty prompt is refused.
    void generate();
    /// How long a paste waits for the target app's activation to go out to the X server.
    static constexpr std::chrono::milliseconds activationDeadline{2000};
    /// Pastes the picture into the target app (brought forward first, off the main thread: the
    /// paste follows once the request went out, or after `activationDeadline`); without a target app our
    /// own windows step aside first and the paste follows once they have gone. False, with "No image to insert", without a
    /// picture; false, with the picture left unpasted, without a paste path.
    bool insertImage(Workspace* workspace = nullptr);
    /// The placeholder picture, 512 by 512.
    static QImage drawPlaceholder(const QString& prompt, ImageStyle style);

signals:
    void changed();

private:
    void setProgress(const QString& progress);
    Clock& m_clock;
    PasteImage m_paste;
    StepAside m_stepAside;
    bool m_isGenerating = false;
    std::optional<QImage> m_image;
    std::optional<QString> m_error;
    QString m_progress = QStringLiteral("Ready");
};
