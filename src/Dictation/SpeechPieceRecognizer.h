#pragma once
// One small interface for recognisers that turn audio into timed pieces of text: live
// subtitles hand it chunks of samples, the subtitle generator whole files. Two engines serve it:
// Parakeet (sentence pieces from its token timings) and the system recognizer (pocketsphinx
// word times; a pause of half a second or more between words ends a piece). The automatic kind
// uses Parakeet when its model is on disk and pocketsphinx otherwise (or when Parakeet fails to
// load), as dictation does; its name says which one serves. Completions run on the main thread.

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
    /// A model load's progress (0 to 1) and the engine's status text (may be empty).
    using LoadProgress = std::function<void(double fraction, const QString& status)>;
    enum class Kind { parakeet, system, automatic };

    virtual ~SpeechPieceRecognizer() = default;
    /// The engine that recognises ("Parakeet", "pocketsphinx").
    virtual QString name() const = 0;
    /// True when recognition can start without loading a model first.
    virtual bool isReady() const = 0;
    /// Loads what the recogniser needs; the error text says why it cannot. `progress` (main
    /// thread) follows the model load, when there is one.
    virtual void prepare(std::function<void(std::expected<void, QString>)> done, LoadProgress progress = {}) = 0;
    /// Recognises 16 kHz mono samples; times count from the first sample.
    virtual void recognizeSamples(std::vector<float> samples, Completion done) = 0;
    /// Recognises a whole audio file; times count from its start.
    virtual void recognizeFile(const QString& path, Completion done) = 0;

    /// The recogniser of that kind on the shared engines. `parakeetOnDisk` (automatic kind
    /// only): whether Parakeet's model is there; default: its file in the models folder.
    static std::shared_ptr<SpeechPieceRecognizer> make(Kind kind, std::function<bool()> parakeetOnDisk = {});
    /// Words grouped into pieces: a gap of at least `pause` seconds ends one.
    static Pieces piecesFromWords(const QList<TimedWord>& words, double pause = 0.5);
    /// The text of all pieces, joined with single spaces.
    static QString joinedText(const Pieces& pieces);
};
