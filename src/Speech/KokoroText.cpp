// Kokoro's text clean-up and chunking: markup out, some punctuation turned into pauses or
// words, white space normalised, then chunks of at most 500 characters cut at the most natural
// boundary that fits (paragraph, sentence, clause, word).

#include "Speech/KokoroTTSEngine.h"

#include "Base/DebugConsole.h"
#include "Platform/IcuRegex.h"
#include "Platform/TextUnits.h"

#include <memory>
#include <unicode/brkiter.h>

namespace {
qsizetype len(const QString& s) { return TextUnits::graphemeCount(s); }

// Trims white space and line breaks at both ends.
QString trim(const QString& s) { return s.trimmed(); }

bool isHorizontalSpace(QChar c) { return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QChar(0x2028) && c != QChar(0x2029); }

QString trimHorizontal(const QString& s)
{
    qsizetype start = 0, end = s.size();
    while (start < end && isHorizontalSpace(s.at(start)))
        ++start;
    while (end > start && isHorizontalSpace(s.at(end - 1)))
        --end;
    return s.mid(start, end - start);
}

QString replacePattern(const QString& text, const QString& pattern, const QString& replacement, unsigned flags = IcuRegex::NoFlags)
{
    const auto regex = IcuRegex::compile(pattern, flags);
    return regex ? regex->replaceAll(text, replacement) : text;
}

QStringList sentences(const QString& paragraph)
{
    QStringList out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createSentenceInstance(icu::Locale::getEnglish(), status));
    if (U_FAILURE(status))
        return {paragraph};
    const icu::UnicodeString text(reinterpret_cast<const UChar*>(paragraph.utf16()), int32_t(paragraph.size()));
    it->setText(text);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        const QString sentence = trim(paragraph.mid(start, end - start));
        if (!sentence.isEmpty())
            out << sentence;
    }
    return out;
}
}

QString KokoroTTSEngine::cleanTextForSpeech(const QString& input)
{
    QString text = input;
    text.replace(QStringLiteral("**"), QString());
    text.replace(QStringLiteral("__"), QString());
    text = replacePattern(text, QStringLiteral(R"((?<!\d)\*(?!\d))"), QString());
    text = replacePattern(text, QStringLiteral(R"(\[([^\]]+)\]\([^)]+\))"), QStringLiteral("$1"));
    text = replacePattern(text, QStringLiteral(R"(\[([^\]]+)\])"), QStringLiteral("$1"));
    text = replacePattern(text, QStringLiteral(R"(^#{1,6}\s*)"), QString(), IcuRegex::Multiline);
    text.replace(QStringLiteral("```"), QString());
    text.replace(QStringLiteral("`"), QString());
    text = replacePattern(text, QStringLiteral(R"(^[\s]*[-•]\s+)"), QString(), IcuRegex::Multiline);
    text = replacePattern(text, QStringLiteral(R"(^[\s]*\d+\.\s+)"), QString(), IcuRegex::Multiline);
    text = replacePattern(text, QStringLiteral(R"((?<=[a-zA-Z])\.(\d[\d,–\-\s]*\d))"), QStringLiteral("."));
    // Citation numbers after a period go when a new sentence (or nothing) follows them; a
    // decimal number followed by a lower-case word stays. Handled last to first.
    if (const auto citation = IcuRegex::compile(QStringLiteral(R"(\.\s*(\d[\d,–\-\s]*))"))) {
        const auto matches = citation->allMatches(text);
        for (auto m = matches.rbegin(); m != matches.rend(); ++m) {
            const QString rest = trimHorizontal(text.mid(m->start + m->length));
            if (rest.isEmpty() || rest.at(0).isUpper())
                text.replace(m->start, m->length, QStringLiteral(". "));
        }
    }
    text.replace(QChar(0x2013), QLatin1Char(','));
    text.replace(QChar(0x2014), QLatin1Char(','));
    text.replace(QChar(0x223C), QStringLiteral("approximately "));
    text.replace(QLatin1Char('~'), QStringLiteral("approximately "));
    text.replace(QLatin1Char(';'), QLatin1Char(','));
    text = replacePattern(text, QStringLiteral(R"(,\s*,)"), QStringLiteral(","));
    text = replacePattern(text, QStringLiteral(R"(\n{3,})"), QStringLiteral("\n\n"));
    text = replacePattern(text, QStringLiteral(R"((?<!\n)\n(?!\n))"), QStringLiteral(" "));
    text = replacePattern(text, QStringLiteral(R"([^\S\n]{2,})"), QStringLiteral(" "));
    return trim(text);
}

QStringList KokoroTTSEngine::splitByWords(const QString& text)
{
    QStringList pieces;
    QString current;
    QStringList words;
    QString word;
    for (const QChar c : text) {
        if (isHorizontalSpace(c)) {
            if (!word.isEmpty())
                words << word;
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        words << word;
    for (const QString& w : std::as_const(words)) {
        const QString candidate = current.isEmpty() ? w : current + QLatin1Char(' ') + w;
        if (len(candidate) > maxChunkLength) {
            if (!current.isEmpty())
                pieces << trim(current);
            if (len(w) > maxChunkLength) {
                pieces << w;
                current.clear();
            } else {
                current = w;
            }
        } else {
            current = candidate;
        }
    }
    if (!trim(current).isEmpty())
        pieces << trim(current);
    pieces.removeAll(QString());
    return pieces;
}

QStringList KokoroTTSEngine::splitLongSentence(const QString& text)
{
    if (len(text) <= maxChunkLength)
        return {trim(text)};
    const auto clausePattern = IcuRegex::compile(QStringLiteral(R"([^,;:\-—]+[,;:\-—]?\s*)"));
    if (!clausePattern)
        return splitByWords(text);
    QStringList pieces;
    QString current;
    qsizetype lastEnd = 0;
    for (const IcuRegex::Match& m : clausePattern->allMatches(text)) {
        const QString clause = m.group(0);
        lastEnd = m.start + m.length;
        if (len(current) + len(clause) <= maxChunkLength) {
            current += clause;
            continue;
        }
        if (!trim(current).isEmpty())
            pieces << trim(current);
        if (len(clause) > maxChunkLength) {
            QStringList words = splitByWords(clause);
            current = words.isEmpty() ? QString() : words.takeLast();
            pieces << words;
        } else {
            current = clause;
        }
    }
    const QString rest = text.mid(lastEnd);
    if (lastEnd < text.size() && !trim(rest).isEmpty()) {
        if (len(current) + len(rest) > maxChunkLength) {
            if (!trim(current).isEmpty())
                pieces << trim(current);
            pieces << splitByWords(rest);
            current.clear();
        } else {
            current += rest;
        }
    }
    if (!trim(current).isEmpty())
        pieces << trim(current);
    else if (pieces.isEmpty())
        pieces = splitByWords(text);
    pieces.removeAll(QString());
    return pieces;
}

QStringList KokoroTTSEngine::splitIntoChunks(const QString& text)
{
    if (len(text) <= maxChunkLength)
        return {text};
    QStringList chunks;
    for (const QString& rawParagraph : text.split(QStringLiteral("\n\n"))) {
        const QString paragraph = trim(rawParagraph);
        if (paragraph.isEmpty())
            continue;
        if (len(paragraph) <= maxChunkLength) {
            chunks << paragraph;
            continue;
        }
        QStringList found = sentences(paragraph);
        if (found.isEmpty())
            found << paragraph;
        QString current;
        auto pack = [&](const QString& item) {
            if (current.isEmpty())
                current = item;
            else if (len(current) + 1 + len(item) > maxChunkLength) {
                chunks << current;
                current = item;
            } else {
                current += QLatin1Char(' ') + item;
            }
        };
        for (const QString& sentence : std::as_const(found)) {
            if (len(sentence) > maxChunkLength) {
                for (const QString& piece : splitLongSentence(sentence))
                    pack(piece);
            } else {
                pack(sentence);
            }
        }
        if (!current.isEmpty())
            chunks << current;
    }
    if (chunks.isEmpty())
        chunks = splitLongSentence(text);
    QStringList kept;
    for (const QString& c : std::as_const(chunks))
        if (!trim(c).isEmpty())
            kept << c;
    const QString trimmed = trim(text);
    qsizetype total = 0;
    for (const QString& c : std::as_const(kept))
        total += len(c);
    if (total < len(trimmed) / 2 && len(trimmed) > 50)
        DebugConsole::shared().log(QStringLiteral("TTS chunking may have lost text: input %1 chars → chunks %2 chars").arg(len(trimmed)).arg(total),
                                   DebugConsole::LogLevel::warning, QStringLiteral("Kokoro"));
    return kept;
}
