#pragma once
// The system speech recognizer: pocketsphinx with Debian's US-English acoustic model,
// language model and dictionary (packages pocketsphinx-en-us, libpocketsphinx). It needs no
// download, so it is the last fallback of dictation when "useAppleSpeechFallback" is on.
// English only; it reports itself unavailable when the model files are missing.

#include "Dictation/TimedSegment.h"

#include <QObject>
#include <expected>
#include <functional>
#include <memory>
#include <vector>
#include <mutex>

class SystemSpeechRecognizer : public QObject {
    Q_OBJECT
public:
    /// libraryMissing: pocketsphinx's libraries are not installed (the description names the package).
    enum class Error { notAvailable, audioLoadFailed, recognitionFailed, libraryMissing };
    static QString description(Error error);
    using Completion = std::function<void(std::expected<QString, Error>)>;

    explicit SystemSpeechRecognizer(QString modelFolder = QString(), QObject* parent = nullptr);
    ~SystemSpeechRecognizer() override;
    static SystemSpeechRecognizer& shared();

    /// True when the model files are on disk.
    bool isAvailable() const;
    QString modelFolder() const { return m_modelFolder; }

    /// Recognises an audio file (any rate; converted to 16 kHz mono).
    void transcribe(const QString& audioPath, Completion completion);
    /// Recognises mono samples at `sampleRate`.
    void transcribeSamples(std::vector<float> samples, int sampleRate, Completion completion);

    /// The blocking recognition both use (any thread). 16 kHz mono input.
    std::expected<QString, Error> recognize(const std::vector<float>& samples) const;
    /// As `recognize`, giving each word with its start and end (seconds from the first sample);
    /// silences, fillers and noise markers are left out.
    std::expected<QList<TimedWord>, Error> recognizeWords(const std::vector<float>& samples) const;

private:
    QString m_modelFolder;
    /// The model's two decoders: shared with the recognitions running on workers, so a
    /// recognizer destroyed while one runs (the app quitting mid-transcription) leaves it its
    /// decoder; the last of them frees it.
    struct Decoders;
    std::shared_ptr<Decoders> m_decoders;
};
