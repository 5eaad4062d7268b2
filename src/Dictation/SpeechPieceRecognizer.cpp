#include "Dictation/SpeechPieceRecognizer.h"

#include "Dictation/ParakeetSTTEngine.h"
#include "Dictation/SpeechAudio.h"
#include "Dictation/SpeechWork.h"
#include "Dictation/SystemSpeechRecognizer.h"

#include <QFileInfo>
#include <QObject>

namespace {
class ParakeetPieces : public SpeechPieceRecognizer {
public:
    QString name() const override { return QStringLiteral("Parakeet"); }
    bool isReady() const override { return ParakeetSTTEngine::shared().isLoaded(); }
    void prepare(std::function<void(std::expected<void, QString>)> done, LoadProgress progress) override
    {
        auto& engine = ParakeetSTTEngine::shared();
        // The engine's published progress and status, followed while this load runs.
        auto* watch = new QObject(&engine);
        if (progress) {
            const auto forward = [&engine, progress] { progress(engine.loadingProgress(), engine.loadingStatus()); };
            QObject::connect(&engine, &ParakeetSTTEngine::loadingProgressChanged, watch, forward);
            QObject::connect(&engine, &ParakeetSTTEngine::loadingStatusChanged, watch, forward);
        }
        engine.loadModel(ParakeetSTTEngine::ParakeetModelVersion::v3, {}, [done, watch](ParakeetSTTEngine::Result<void> r) {
            delete watch;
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
    QString name() const override { return QStringLiteral("pocketsphinx"); }
    bool isReady() const override { return SystemSpeechRecognizer::shared().isAvailable(); }
    void prepare(std::function<void(std::expected<void, QString>)> done, LoadProgress) override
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

/// Parakeet while its model is on disk and loads; pocketsphinx otherwise. The choice is made
/// at each preparation, so a model downloaded meanwhile serves the next session.
class AutomaticPieces : public SpeechPieceRecognizer, public std::enable_shared_from_this<AutomaticPieces> {
public:
    explicit AutomaticPieces(std::function<bool()> parakeetOnDisk) : m_parakeetOnDisk(std::move(parakeetOnDisk)) {}
    QString name() const override { return current().name(); }
    bool isReady() const override
    {
        if (m_parakeet.isReady())
            return true; // a loaded Parakeet serves whatever was chosen before
        return m_prepared && current().isReady();
    }
    void prepare(std::function<void(std::expected<void, QString>)> done, LoadProgress progress) override
    {
        m_prepared = false;
        m_chosen = true;
        m_useParakeet = m_parakeet.isReady() || m_parakeetOnDisk();
        if (!m_useParakeet)
            return prepareSystem(std::move(done));
        m_parakeet.prepare([weak = weak_from_this(), done](std::expected<void, QString> ready) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (ready) {
                self->m_prepared = true;
                return done({});
            }
            // A model that does not load: the system recognizer still gives subtitles.
            self->m_useParakeet = false;
            self->prepareSystem(done, ready.error());
        }, std::move(progress));
    }
    void recognizeSamples(std::vector<float> samples, Completion done) override
    {
        current().recognizeSamples(std::move(samples), std::move(done));
    }
    void recognizeFile(const QString& path, Completion done) override { current().recognizeFile(path, std::move(done)); }

private:
    /// The engine in use; before the first preparation, the one it would choose.
    const SpeechPieceRecognizer& current() const
    {
        const bool parakeet = m_parakeet.isReady() || (m_chosen ? m_useParakeet : m_parakeetOnDisk());
        if (parakeet)
            return m_parakeet;
        return m_system;
    }
    SpeechPieceRecognizer& current() { return const_cast<SpeechPieceRecognizer&>(std::as_const(*this).current()); }
    void prepareSystem(std::function<void(std::expected<void, QString>)> done, const QString& parakeetFailure = QString())
    {
        m_system.prepare([weak = weak_from_this(), done, parakeetFailure](std::expected<void, QString> ready) {
            if (const auto self = weak.lock())
                self->m_prepared = bool(ready);
            if (!ready && !parakeetFailure.isEmpty())
                return done(std::unexpected(parakeetFailure + QStringLiteral("; ") + ready.error()));
            done(ready);
        }, {});
    }

    std::function<bool()> m_parakeetOnDisk;
    ParakeetPieces m_parakeet;
    SystemPieces m_system;
    bool m_chosen = false;
    bool m_useParakeet = false;
    bool m_prepared = false;
};
}

std::shared_ptr<SpeechPieceRecognizer> SpeechPieceRecognizer::make(Kind kind, std::function<bool()> parakeetOnDisk)
{
    switch (kind) {
    case Kind::system:
        return std::make_shared<SystemPieces>();
    case Kind::parakeet:
        return std::make_shared<ParakeetPieces>();
    case Kind::automatic:
        break;
    }
    if (!parakeetOnDisk)
        parakeetOnDisk = [] {
            return QFileInfo::exists(ParakeetSTTEngine::modelFilePath(ParakeetSTTEngine::ParakeetModelVersion::v3));
        };
    return std::make_shared<AutomaticPieces>(std::move(parakeetOnDisk));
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
