#pragma once
// What bounds one parse. Every parser reads its file within these limits, so no file, however
// small or crafted, holds a worker for long or fills the memory: the caller can stop the parse
// (an import the user cancels), it stops by itself past its time limit, and the text it keeps,
// the bytes it reads whole and the bytes it unpacks from an archive are capped. Each parser
// checks `interrupted` as it goes and ends with the error it returns.

#include "Documents/Model/DocumentModel.h"

#include <chrono>
#include <optional>
#include <stop_token>

class ParseLimits {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::seconds kTimeLimit{120};
    /// UTF-16 units of text one document may hold (about 32 million characters).
    static constexpr qint64 kMaxTextLength = 32LL * 1024 * 1024;
    /// Bytes of a file that is read into memory whole (text, Markdown, HTML, RTF).
    static constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;
    /// Bytes unpacked from all entries of one archive (EPUB, DOCX) together.
    static constexpr qint64 kMaxArchiveBytes = 512LL * 1024 * 1024;
    /// Bytes a parser's own structures (the Markdown tree) may take.
    static constexpr qint64 kMaxParserMemory = 512LL * 1024 * 1024;

    explicit ParseLimits(std::stop_token stop = {}, Clock::duration timeLimit = kTimeLimit);

    /// The error to end with when the parse was cancelled or ran past its time limit.
    std::optional<DocumentError> interrupted() const;
    /// Counts `length` more UTF-16 units of kept text; the error once the text is too long.
    std::optional<DocumentError> takeText(qint64 length);
    /// Counts `bytes` more unpacked from an archive; the error once they are too many.
    std::optional<DocumentError> takeArchiveBytes(qint64 bytes);
    qint64 textTaken() const { return m_text; }

    qint64 maxTextLength = kMaxTextLength;
    qint64 maxFileBytes = kMaxFileBytes;
    qint64 maxArchiveBytes = kMaxArchiveBytes;
    qint64 maxParserMemory = kMaxParserMemory;

    static DocumentError cancelled();
    static DocumentError tooSlow(Clock::duration limit);
    static DocumentError textTooLong(qint64 limit);
    static DocumentError empty();

private:
    std::stop_token m_stop;
    Clock::time_point m_deadline;
    Clock::duration m_timeLimit;
    qint64 m_text = 0;
    qint64 m_archive = 0;
};
