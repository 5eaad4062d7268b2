#include "Documents/Parsing/ParseLimits.h"

ParseLimits::ParseLimits(std::stop_token stop, Clock::duration timeLimit)
    : m_stop(std::move(stop)), m_deadline(Clock::now() + timeLimit), m_timeLimit(timeLimit)
{
}

std::optional<DocumentError> ParseLimits::interrupted() const
{
    if (m_stop.stop_requested())
        return cancelled();
    if (Clock::now() > m_deadline)
        return tooSlow(m_timeLimit);
    return std::nullopt;
}

std::optional<DocumentError> ParseLimits::takeText(qint64 length)
{
    m_text += length;
    if (m_text > maxTextLength)
        return textTooLong(maxTextLength);
    return std::nullopt;
}

std::optional<DocumentError> ParseLimits::takeArchiveBytes(qint64 bytes)
{
    m_archive += bytes;
    if (m_archive > maxArchiveBytes)
        return DocumentError::parseError(QStringLiteral("The archive unpacks to more than %1 MB").arg(maxArchiveBytes / (1024 * 1024)));
    return std::nullopt;
}

DocumentError ParseLimits::cancelled() { return DocumentError::cancelled(); }

DocumentError ParseLimits::tooSlow(Clock::duration limit)
{
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    return DocumentError::parseError(QStringLiteral("Reading the file took longer than %1 seconds, so it was stopped").arg(seconds));
}

DocumentError ParseLimits::textTooLong(qint64 limit)
{
    return DocumentError::parseError(
        QStringLiteral("The document holds more than %1 million characters of text, more than can be imported").arg(limit / (1024 * 1024)));
}

DocumentError ParseLimits::empty() { return DocumentError::parseError(QStringLiteral("The file is empty")); }
