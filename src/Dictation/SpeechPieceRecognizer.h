#pragma once
// One small interface for recognisers that turn audio into timed pieces of text: live
// subtitles hand it chunks of samples, the subtitle generator whole files. Two engines serve it:
// Parakeet (sentence pieces from its token timings) and the system recognizer (pocketsphinx
// word times; a pause of half a second or more between words ends a piece). Completions run on
// the main thread.

#include "Dictation/TimedSegment.h"

#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <vector>

class SpeechPieceRecognizer {
public:
    using Pieces = QList<TimedSegment>;
    using Completion = std::function<void(std::expected<Pieces, QString>)>;
    enum class Kind { parakeet, system };

    virtual ~SpeechPieceRecognizer() = default;
    virtual QString name() const = 0;
    /// True when recognition can start without loading a model first.
    virtual bool isReady() const = 0;
    /// Loads what the recogniser needs; the error text says why it cannot.
    virtual void prepare(std::function<void(std::expected<void, QString>)> done) = 0;
    /// Recognises 16 kHz mono samples; times count from the first sample.
    virtual void recognizeSamples(std::vector<float> samples, Completion done) = 0;
    /// Recognises a whole audio file; times count from its start.
    virtual void recognizeFile(const QString& path, Completion done) = 0;

    /// The recogniser of that kind on the shared engines.
    static std::shared_ptr<SpeechPieceRecognizer> make(Kind kind);
    /// Words grouped into pieces: a gap of at least `pause` seconds ends one.
    static Pieces piecesFromWords(const QList<TimedWord>& words, double pause = 0.5);
    /// The text of all pieces, joined with single spaces.
    static QString joinedText(const Pieces& pieces);
};
