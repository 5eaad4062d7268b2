#include "Dictation/SystemSpeechRecognizer.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <cmath>

#include "Base/DebugConsole.h"
#include "Dictation/SpeechAudio.h"
#include "Dictation/SpeechWork.h"
#include "Platform/LazyLibrary.h"
#include "Platform/LogText.h"
#include "Platform/SharedRegistry.h"

#include <pocketsphinx.h>

QUORVEL_LAZY_LIBRARY_DECLARE(quorvel_lazy_pocketsphinx);
QUORVEL_LAZY_LIBRARY_DECLARE(quorvel_lazy_sphinxbase);

namespace {
// pocketsphinx's set-up is not safe to run on two threads at once (it sets the library's one log
// file, among others): two decoders made together corrupted the heap. Each recognizer makes its
// two decoders when first asked, on whichever worker thread asks, so every creation of the
// process takes this lock, and so does every release (the last holder may be any worker).
std::mutex g_creation;

struct Decoder {
    std::mutex lock;
    ps_decoder_t* ps = nullptr;
    bool tried = false;
    ~Decoder()
    {
        if (!ps)
            return;
        std::lock_guard creating(g_creation);
        ps_free(ps);
    }
};

void slog(const QString& message, DebugConsole::LogLevel level)
{
    DebugConsole::shared().log(message, level, QStringLiteral("Dictation"));
}

/// pocketsphinx and sphinxbase, loaded (again tried each time until they are there).
std::expected<void, QString> loadLibraries()
{
    return LazyLibrary::loadAll({QUORVEL_LAZY_SONAME(quorvel_lazy_pocketsphinx), QUORVEL_LAZY_SONAME(quorvel_lazy_sphinxbase)});
}
}

QString SystemSpeechRecognizer::description(Error error)
{
    switch (error) {
    case Error::notAvailable:
        return QStringLiteral("The system speech recognizer is not available: its English model is not installed.");
    case Error::audioLoadFailed: return QStringLiteral("The system speech recognizer could not read the audio.");
    case Error::recognitionFailed: return QStringLiteral("The system speech recognizer failed to recognize the audio.");
    case Error::libraryMissing: {
        const auto loaded = loadLibraries();
        return QStringLiteral("The system speech recognizer is not available: %1")
            .arg(loaded ? QStringLiteral("its library could not be loaded.") : loaded.error());
    }
    }
    return {};
}

struct SystemSpeechRecognizer::Decoders {
    explicit Decoders(QString folder) : modelFolder(std::move(folder)) {}
    bool isAvailable() const;
    std::expected<QString, Error> decode(const std::vector<float>& samples, QList<TimedWord>* words);

    const QString modelFolder;
    Decoder plain;  ///< made on first use, one recognition at a time
    Decoder timed;  ///< the same model, counting silent frames too
};

SystemSpeechRecognizer::SystemSpeechRecognizer(QString modelFolder, QObject* parent)
    : QObject(parent), m_modelFolder(modelFolder.isEmpty() ? QStringLiteral(QUORVEL_POCKETSPHINX_MODEL_DIR) : modelFolder),
      m_decoders(std::make_shared<Decoders>(m_modelFolder))
{
}

SystemSpeechRecognizer::~SystemSpeechRecognizer() = default;

SystemSpeechRecognizer& SystemSpeechRecognizer::shared()
{
    return SharedRegistry::get<SystemSpeechRecognizer>();
}

bool SystemSpeechRecognizer::isAvailable() const { return m_decoders->isAvailable(); }

bool SystemSpeechRecognizer::Decoders::isAvailable() const
{
    const QDir dir(modelFolder);
    return QFileInfo(dir.filePath("en-us/mdef")).isFile() && QFileInfo(dir.filePath("en-us.lm.bin")).isFile()
        && QFileInfo(dir.filePath("cmudict-en-us.dict")).isFile();
}

std::expected<QString, SystemSpeechRecognizer::Error> SystemSpeechRecognizer::recognize(const std::vector<float>& samples) const
{
    return m_decoders->decode(samples, nullptr);
}

std::expected<QList<TimedWord>, SystemSpeechRecognizer::Error> SystemSpeechRecognizer::recognizeWords(const std::vector<float>& samples) const
{
    QList<TimedWord> words;
    auto text = m_decoders->decode(samples, &words);
    if (!text)
        return std::unexpected(text.error());
    return words;
}

std::expected<QString, SystemSpeechRecognizer::Error> SystemSpeechRecognizer::Decoders::decode(const std::vector<float>& samples,
                                                                                               QList<TimedWord>* words)
{
    if (!isAvailable())
        return std::unexpected(Error::notAvailable);
    if (auto loaded = loadLibraries(); !loaded) {
        slog(loaded.error(), DebugConsole::LogLevel::error);
        return std::unexpected(Error::libraryMissing);
    }
    const QDir dir(modelFolder);
    const QByteArray hmm = dir.filePath("en-us").toLocal8Bit();
    const QByteArray lm = dir.filePath("en-us.lm.bin").toLocal8Bit();
    const QByteArray dict = dir.filePath("cmudict-en-us.dict").toLocal8Bit();
    // Word times need every frame counted: the timed decoder keeps silent frames, which the
    // plain one drops before decoding.
    Decoder& decoder = words ? timed : plain;
    std::lock_guard locker(decoder.lock);
    if (!decoder.tried) {
        decoder.tried = true;
        std::lock_guard creating(g_creation);
        cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(),
                                       "-dict", dict.constData(), "-logfn", "/dev/null", "-remove_silence", words ? "no" : "yes",
                                       nullptr);
        if (config) {
            decoder.ps = ps_init(config);
            cmd_ln_free_r(config);
        }
    }
    ps_decoder_t* ps = decoder.ps;
    if (!ps)
        return std::unexpected(Error::recognitionFailed);
    std::vector<int16_t> pcm(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        pcm[i] = int16_t(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    QString text;
    bool ok = ps_start_utt(ps) >= 0;
    if (ok) {
        // The whole recording at once: normalisation then uses the whole utterance, which
        // reads the first words better than a live estimate.
        ok = ps_process_raw(ps, pcm.data(), pcm.size(), FALSE, TRUE) >= 0;
        ok = ps_end_utt(ps) >= 0 && ok;
    }
    if (ok) {
        int32 score = 0;
        if (const char* hyp = ps_get_hyp(ps, &score))
            text = QString::fromUtf8(hyp).trimmed();
        if (words) {
            // Frames are 10 ms (the model's default frame rate).
            for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
                QString word = QString::fromUtf8(ps_seg_word(seg));
                if (word.startsWith(QLatin1Char('<')) || word.startsWith(QLatin1Char('[')) || word.startsWith(QLatin1Char('+')))
                    continue;
                if (const qsizetype alt = word.indexOf(QLatin1Char('(')); alt > 0)
                    word.truncate(alt);
                int startFrame = 0, endFrame = 0;
                ps_seg_frames(seg, &startFrame, &endFrame);
                words->append({word, startFrame / 100.0, (endFrame + 1) / 100.0});
            }
        }
    }
    if (!ok)
        return std::unexpected(Error::recognitionFailed);
    return text;
}

void SystemSpeechRecognizer::transcribe(const QString& audioPath, Completion completion)
{
    slog(QStringLiteral("System speech recognizer: transcribing ") + LogText::path(audioPath), DebugConsole::LogLevel::info);
    using Outcome = std::expected<QString, Error>;
    SpeechWork::run<Outcome>(this, [decoders = m_decoders, audioPath]() -> Outcome {
        auto decoded = SpeechAudio::readFile(audioPath);
        if (!decoded)
            return std::unexpected(Error::audioLoadFailed);
        return decoders->decode(decoded->samples, nullptr);
    }, [completion](Outcome r) {
        if (r)
            slog(QStringLiteral("System speech recognizer: %1 characters").arg(r->size()), DebugConsole::LogLevel::success);
        else
            slog(description(r.error()), DebugConsole::LogLevel::error);
        completion(std::move(r));
    });
}

void SystemSpeechRecognizer::transcribeSamples(std::vector<float> samples, int sampleRate, Completion completion)
{
    using Outcome = std::expected<QString, Error>;
    SpeechWork::run<Outcome>(this, [decoders = m_decoders, samples = std::move(samples), sampleRate]() -> Outcome {
        return decoders->decode(sampleRate == SpeechAudio::sampleRate ? samples : SpeechAudio::resampleLinear(samples, sampleRate), nullptr);
    }, [completion](Outcome r) { completion(std::move(r)); });
}

#include "moc_SystemSpeechRecognizer.cpp"
