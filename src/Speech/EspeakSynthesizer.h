#pragma once
// The system speech synthesizer on espeak-ng. Speech is made on a thread of its own in small
// blocks and played as it comes through the shared speech output, so the first words are heard
// while the rest is still being made; the making stays only a few seconds ahead of what is
// heard, so a long text is read in flat memory. Word events of the synthesis are reported when the
// playback reaches them. espeak-ng has no quality levels: every voice is "standard".

#include "Speech/SpeechSynthesizer.h"

#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <vector>

class AudioOutput;
class Clock;

class EspeakSynthesizer : public SpeechSynthesizer {
    Q_OBJECT
public:
    /// Where a word starts in the audio and in the utterance's text (UTF-16 units).
    struct WordMark {
        qint64 sample = 0;
        qsizetype start = 0;
        qsizetype length = 0;
    };
    /// Receives each block of samples with the words that start in it; false stops synthesis.
    using BlockHandler = std::function<bool(const std::vector<float>& samples, const std::vector<WordMark>& words)>;
    /// Receives each block of espeak-ng's own 16-bit samples as it makes them; false stops synthesis.
    using Pcm16Handler = std::function<bool(const qint16* samples, size_t count)>;

    /// `output` plays the speech (the shared speech output when none); `clock` paces the word
    /// reports.
    explicit EspeakSynthesizer(AudioOutput* output = nullptr, Clock* clock = nullptr, QObject* parent = nullptr);
    ~EspeakSynthesizer() override;

    /// The rate of espeak-ng's output (22050 Hz), or an error text when it cannot start.
    static std::expected<int, QString> outputRate();
    /// Synthesizes `utterance` on the calling thread, block by block; another synthesis waits.
    /// Returns the number of samples made, or an error text.
    static std::expected<qint64, QString> synthesize(const Utterance& utterance, const BlockHandler& handler);
    /// The same, handing over the 16-bit samples as espeak-ng makes them (no word marks): what a
    /// file of 16-bit PCM holds, without a float copy of every block and back.
    static std::expected<qint64, QString> synthesizePcm16(const Utterance& utterance, const Pcm16Handler& handler);
    /// The text in IPA phonemes as the voice `voice` ("en-us", "en") pronounces it, clause by
    /// clause joined with spaces; an error text when espeak-ng cannot start.
    static std::expected<QString, QString> phonemize(const QString& text, const QString& voice);
    /// espeak-ng's words-per-minute at rate multiplier 1.
    static constexpr int defaultWordsPerMinute = 175;

    QList<SystemVoice> installedVoices() const override { return listVoices(); }
    /// espeak-ng's voices in its own order (the MBROLA voices, which need another program, left out).
    static QList<SystemVoice> listVoices();
    void speak(UtteranceId id, const Utterance& utterance) override;
    void pause() override;
    void resume() override;
    void stop() override;

private:
    struct Job;
    void runWorker();
    /// Makes and queues `job` piece by piece, a bounded distance ahead of its playback; the
    /// samples made, or espeak-ng's error.
    std::expected<qint64, QString> speakPieces(Job& job);
    void poll();
    void onDrained(UtteranceId id);
    void endCurrent();

    AudioOutput& m_output;
    Clock& m_clock;
    struct Worker;
    std::unique_ptr<Worker> m_worker;
    std::shared_ptr<Job> m_current;
    quint64 m_pollTimer = 0;
    bool m_paused = false;
};
