#pragma once
// Our cache-aware streaming transducer on ONNX Runtime, for the Nemotron streaming exports
// (NeMo FastConformer RNN-T with cache support). It stands where the speech toolkit's streaming
// manager stands: reset, process a buffer of samples, finish with the final text, a callback for
// partial text.
//
// Model folder, as the public NeMo streaming export ships it (each graph may keep its weights
// in "<graph>.data" beside it):
//   encoder.onnx  inputs audio_signal [B,128,T], length, cache_last_channel, cache_last_time,
//                 cache_last_channel_len; outputs outputs [B,D,T'], encoded_lengths and the
//                 three *_next caches
//   decoder.onnx  the prediction network: targets [B,1], target_length, input_states_1/2
//                 -> outputs [B,H,1], prednet_lengths, output_states_1/2
//   joint.onnx    encoder_outputs [B,D,1], decoder_outputs [B,H,1] -> outputs [B,1,1,V]
//   vocab.txt     SentencePiece pieces, one a line; the blank is the joint's last output.
// Front end: 16 kHz, pre-emphasis 0.97, 128-bin log-mel (n_fft 512, window 400 Hann, hop 160),
// fixed chunks (8,960 samples unless the model's metadata "chunk_samples" or its fixed input
// length says otherwise) with the last 9 mel frames of the previous chunk in front, greedy
// decoding with at most 10 symbols per encoder step. Shapes come from the model's own inputs.
//
// Thread-safe: every call takes the transducer's lock, so callers may use any thread.

#include <QList>
#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class NemotronTransducer {
public:
    struct Config {
        int threads;                ///< 0: one for each core the process may use
        bool basicOptimizationOnly; ///< the fallback configuration
    };
    ~NemotronTransducer();

    static std::expected<std::shared_ptr<NemotronTransducer>, QString> load(const QString& folder, const Config& config = Config{0, false});
    /// True when the folder has the files `load` reads.
    static bool looksComplete(const QString& folder);

    void reset();
    /// Feeds mono samples at `sampleRate` (converted to 16 kHz); runs every full chunk.
    std::expected<void, QString> process(const std::vector<float>& samples, double sampleRate = 16000);
    /// Runs what is left (padded with silence) and returns the text of everything since reset.
    std::expected<QString, QString> finish();
    /// Called (on the calling thread of process/finish) with the text so far when it grows.
    void setPartialCallback(std::function<void(const QString&)> callback);

    int chunkSamples() const { return m_chunkSamples; }
    /// Sample counts of the process calls since load (for diagnostics and tests).
    QList<int> processedBatchSizes() const;

private:
    NemotronTransducer();
    struct Impl;
    std::unique_ptr<Impl> d;
    int m_chunkSamples = 8960;
    mutable std::mutex m_lock;
};
