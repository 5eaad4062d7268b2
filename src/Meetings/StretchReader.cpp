#include "Meetings/StretchReader.h"

#include "Platform/AudioDecoder.h"

#include <algorithm>

namespace {
constexpr size_t kBlock = size_t(StretchReader::kSampleRate); // a second at a time
}

StretchReader::StretchReader(QString path) : m_path(std::move(path)) {}
StretchReader::~StretchReader() = default;

std::expected<std::unique_ptr<StretchReader>, QString> StretchReader::open(const QString& path)
{
    std::unique_ptr<StretchReader> reader(new StretchReader(path));
    if (auto started = reader->start(); !started)
        return std::unexpected(started.error());
    const auto first = reader->take(kBlock);
    if (!first)
        return std::unexpected(first.error());
    if (*first == 0)
        return std::unexpected(noAudioText());
    return reader;
}

std::expected<void, QString> StretchReader::start()
{
    // Mono at 16 kHz, as the whole decoding for the recognizers makes it.
    auto stream = AudioDecoder::Stream::open(m_path, kSampleRate, 1);
    if (!stream)
        return std::unexpected(stream.error());
    m_stream = std::move(*stream);
    m_position = 0;
    m_kept.clear();
    m_ended = false;
    m_error.clear();
    return {};
}

std::expected<size_t, QString> StretchReader::take(size_t count)
{
    if (!m_error.isEmpty())
        return std::unexpected(m_error);
    if (m_ended || count == 0)
        return 0;
    const size_t had = m_kept.size();
    m_kept.resize(had + count);
    const size_t got = m_stream->read(m_kept.data() + had, count);
    m_kept.resize(had + got);
    m_position += got;
    if (got < count) {
        m_ended = true;
        m_error = m_stream->error();
        if (!m_error.isEmpty())
            return std::unexpected(m_error);
    }
    return got;
}

void StretchReader::trim()
{
    if (m_kept.size() > 2 * kKeptSamples)
        m_kept.erase(m_kept.begin(), m_kept.end() - std::ptrdiff_t(kKeptSamples));
}

std::expected<std::vector<float>, QString> StretchReader::read(size_t from, size_t to, std::stop_token stop)
{
    if (to <= from)
        return std::vector<float>{};
    if (from < m_position - m_kept.size()) {
        // Further back than what is kept: read from the start again, to the same samples.
        if (auto started = start(); !started)
            return std::unexpected(started.error());
    }
    std::vector<float> out;
    out.reserve(to - from);
    const auto keep = [&](size_t keptFrom) {
        // Kept samples [keptFrom, end) that lie in [from, to).
        const size_t keptStart = m_position - m_kept.size();
        const size_t a = std::max(from, keptFrom), b = std::min(to, m_position);
        if (a < b)
            out.insert(out.end(), m_kept.begin() + std::ptrdiff_t(a - keptStart), m_kept.begin() + std::ptrdiff_t(b - keptStart));
    };
    keep(m_position - m_kept.size());
    while (m_position < to && !m_ended) {
        if (stop.stop_requested())
            return std::unexpected(QStringLiteral("Cancelled"));
        const size_t before = m_position;
        if (auto got = take(std::min(kBlock, to - m_position)); !got)
            return std::unexpected(got.error());
        keep(before);
        trim();
    }
    if (!m_error.isEmpty())
        return std::unexpected(m_error);
    return out;
}

std::expected<double, QString> StretchReader::durationSeconds(const QString& path)
{
    auto stream = AudioDecoder::Stream::open(path, kSampleRate, 1);
    if (!stream)
        return std::unexpected(stream.error());
    if (const double stated = (*stream)->durationSeconds(); stated > 0)
        return stated;
    std::vector<float> block(kBlock * 10);
    size_t samples = 0;
    while (const size_t n = (*stream)->read(block.data(), block.size()))
        samples += n;
    if (const QString error = (*stream)->error(); !error.isEmpty())
        return std::unexpected(error);
    return double(samples) / kSampleRate;
}
