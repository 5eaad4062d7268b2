#pragma once
// The state and work of the image generator panel: the prompt, the style, and a picture for it.
// No on-device image generator exists on this system, so generating always draws a placeholder
// picture in the chosen style, says so in its progress line, and the picture can still be
// inserted. Prompts are user text and never reach the log.

#include <QImage>
#include <QObject>
#include <QString>
#include <optional>

class Clock;

enum class ImageStyle { animation, illustration, sketch, realistic };

namespace ImageStyles {
/// "Animation", "Illustration", "Sketch", "Realistic" (the label shown).
QString rawValue(ImageStyle style);
std::optional<ImageStyle> fromRawValue(const QString& raw);
QList<ImageStyle> allCases();
}

class ImageGeneratorViewModel : public QObject {
    Q_OBJECT
public:
    explicit ImageGeneratorViewModel(Clock* clock = nullptr, QObject* parent = nullptr);

    QString prompt;
    ImageStyle selectedStyle = ImageStyle::illustration;
    bool isGenerating() const { return m_isGenerating; }
    const std::optional<QImage>& generatedImage() const { return m_image; }
    const std::optional<QString>& errorMessage() const { return m_error; }
    QString generationProgress() const { return m_progress; }
    /// Whether an on-device image generator can refine the picture (never on this system).
    static bool playgroundAvailable() { return false; }

    /// Draws the placeholder for the prompt after 0.3 s; an empty prompt is refused.
    void generate();
    /// The placeholder picture, 512 by 512.
    static QImage drawPlaceholder(const QString& prompt, ImageStyle style);

signals:
    void changed();

private:
    void setProgress(const QString& progress);
    Clock& m_clock;
    bool m_isGenerating = false;
    std::optional<QImage> m_image;
    std::optional<QString> m_error;
    QString m_progress = QStringLiteral("Ready");
};
