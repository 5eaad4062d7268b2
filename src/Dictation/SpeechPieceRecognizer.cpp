#include "Dictation/SpeechPieceRecognizer.h"

#include "Dictation/ParakeetSTTEngine.h"
#include "Dictation/SpeechAudio.h"
#include "Dictation/SpeechWork.h"
#include "Dictation/SystemSpeechRecognizer.h"

#include <QFileInfo>

namespace {
class ParakeetPieces : public SpeechPieceRecognizer {
public:
    QString name() const override { return QStringLiteral("Parakeet"); }
    bool isReady() const override { return ParakeetSTTEngine::shared().isLoaded(); }
    void prepare(std::function<void(std::expected<void, QString>)> done) override
    {
        auto& engine = ParakeetSTTEngine::shared();
        engine.loadModel(ParakeetSTTEngine::ParakeetModelVersion::v3, {}, [done](ParakeetSTTEngine::Result<void> r) {
            if (r)
                done({});
            else
                done(std::unexpected(r.error().description()));
        });
    }
    void recognizeSamples(std::vector<float> samples, Completion done) override
    {
        const double seconds = double(samples.size()) / SpeechAudio::sampleRate;
        ParakeetSTTEngine::shared().transcribeSamples(std::move(samples), SpeechAudio::sampleRate,
                                                      ParakeetSTTEngine::AudioSourceType::system,
                                                      [done, seconds](ParakeetSTTEngine::Result<QString> r) {
            if (!r) {
                done(std::unexpected(r.error().description()));
                return;
            }
            Pieces pieces;
            if (!r->trimmed().isEmpty())
                pieces.append({r->trimmed(), 0, seconds, {}});
            done(pieces);
        });
    }
    void recognizeFile(const QString& path, Completion done) override
    {
        ParakeetSTTEngine::shared().transcribeWithSegments(path, [done](ParakeetSTTEngine::Result<QList<TimedSegment>> r) {
            if (r)
                done(*r);
            else
                done(std::unexpected(r.error().description()));
        });
    }
};

class SystemPieces : public SpeechPieceRecognizer {
public:
    QString name() const override { return QStringLiteral("System"); }
    bool isReady() const override { return SystemSpeechRecognizer::shared().isAvailable(); }
    void prepare(std::function<void(std::expected<void, QString>)> done) override
    {
        if (isReady())
            done({});
        else
            done(std::unexpected(SystemSpeechRecognizer::description(SystemSpeechRecognizer::Error::notAvailable)));
    }
    void recognizeSamples(std::vector<float> samples, Completion done) override
    {
        run([samples = std::move(samples)]() -> std::expected<std::vector<float>, QString> { return samples; }, std::move(done));
    }
    void recognizeFile(const QString& path, Completion done) override
    {
        run([path]() -> std::expected<std::vector<float>, QString> {
            auto decoded = SpeechAudio::readFile(path);
            if (!decoded)
                return std::unexpected(decoded.error());
            return std::move(decoded->samples);
        }, std::move(done));
    }

private:
    template <class Read>
    void run(Read read, Completion done)
    {
        using Outcome = std::expected<Pieces, QString>;
        SpeechWork::run<Outcome>(&SystemSpeechRecognizer::shared(), [read = std::move(read)]() -> Outcome {
            auto samples = read();
            if (!samples)
                return std::unexpected(samples.error());
            auto words = SystemSpeechRecognizer::shared().recognizeWords(*samples);
            if (!words)
                return std::unexpected(SystemSpeechRecognizer::description(words.error()));
            return piecesFromWords(*words);
        }, std::move(done));
    }
};
}

std::shared_ptr<SpeechPieceRecognizer> SpeechPieceRecognizer::make(Kind kind)
{
    if (kind == Kind::system)
        return std::make_shared<SystemPieces>();
    return std::make_shared<ParakeetPieces>();
}

SpeechPieceRecognizer::Pieces SpeechPieceRecognizer::piecesFromWords(const QList<TimedWord>& words, double pause)
{
    Pieces pieces;
    for (const TimedWord& word : words) {
        if (word.word.trimmed().isEmpty())
            continue;
        if (pieces.isEmpty() || word.startTime - pieces.last().end >= pause) {
            pieces.append({word.word.trimmed(), word.startTime, word.endTime, {word}});
            continue;
        }
        TimedSegment& piece = pieces.last();
        piece.text += QLatin1Char(' ') + word.word.trimmed();
        piece.end = word.endTime;
        piece.words.append(word);
    }
    return pieces;
}

QString SpeechPieceRecognizer::joinedText(const Pieces& pieces)
{
    QStringList texts;
    for (const TimedSegment& piece : pieces)
        if (!piece.text.trimmed().isEmpty())
            texts << piece.text.trimmed();
    return texts.join(QLatin1Char(' '));
}
