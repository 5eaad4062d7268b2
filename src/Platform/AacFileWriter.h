#pragma once
// Writes interleaved float audio as AAC in an MPEG-4 (.m4a) file through FFmpeg's native AAC
// encoder. Not thread-safe: one writer is used under its owner's lock. The file is created
// owner-only (0600). `finish` flushes the encoder and writes the index; without it the file is
// unplayable, so the destructor finishes a writer that was not finished.

#include <QString>
#include <expected>
#include <memory>

class AacFileWriter {
public:
    static std::expected<std::unique_ptr<AacFileWriter>, QString> create(const QString& path, int sampleRate = 48000,
                                                                        int channels = 2, int bitRate = 192000);
    ~AacFileWriter();
    AacFileWriter(const AacFileWriter&) = delete;
    AacFileWriter& operator=(const AacFileWriter&) = delete;

    /// Appends `frames` interleaved frames of the writer's channel count.
    std::expected<void, QString> write(const float* interleaved, size_t frames);
    std::expected<void, QString> finish();
    qint64 framesWritten() const;

private:
    AacFileWriter();
    struct Impl;
    std::unique_ptr<Impl> d;
};
