#include "Platform/IcuRegex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <cstdlib>

namespace {
icu::UnicodeString toIcu(const QString& s)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
}

QString fromIcu(const icu::UnicodeString& s)
{
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

IcuRegex::Match makeMatch(icu::RegexMatcher& m, const QString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    IcuRegex::Match match;
    const int32_t count = m.groupCount();
    match.start = m.start(status);
    match.length = m.end(status) - match.start;
    for (int32_t g = 0; g <= count; ++g) {
        UErrorCode st = U_ZERO_ERROR;
        const int32_t s = m.start(g, st);
        const int32_t e = m.end(g, st);
        if (U_FAILURE(st) || s < 0) {
            match.groups << QString();
            match.ranges.emplace_back(-1, 0);
        } else {
            match.groups << text.mid(s, e - s);
            match.ranges.emplace_back(s, e - s);
        }
    }
    return match;
}
}

std::expected<IcuRegex, QString> IcuRegex::compile(const QString& pattern, unsigned flags)
{
    uint32_t icuFlags = 0;
    if (flags & CaseInsensitive) icuFlags |= UREGEX_CASE_INSENSITIVE;
    if (flags & Multiline) icuFlags |= UREGEX_MULTILINE;
    if (flags & DotAll) icuFlags |= UREGEX_DOTALL;
    if (flags & Comments) icuFlags |= UREGEX_COMMENTS;
    if (flags & UnicodeWordBoundaries) icuFlags |= UREGEX_UWORD;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::shared_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(toIcu(pattern), icuFlags, parseError, status));
    if (U_FAILURE(status) || !compiled)
        return std::unexpected(QStringLiteral("%1 at offset %2 in pattern %3")
                                   .arg(QString::fromLatin1(u_errorName(status)))
                                   .arg(parseError.offset)
                                   .arg(pattern));
    return IcuRegex(std::move(compiled), pattern);
}

IcuRegex IcuRegex::must(const QString& pattern, unsigned flags)
{
    auto re = compile(pattern, flags);
    if (!re) {
        std::fprintf(stderr, "Invalid built-in regular expression: %s\n", qPrintable(re.error()));
        std::abort();
    }
    return *re;
}

bool IcuRegex::matches(const QString& text) const
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = toIcu(text);
    std::unique_ptr<icu::RegexMatcher> m(m_compiled->matcher(input, status));
    return U_SUCCESS(status) && m->matches(status) && U_SUCCESS(status);
}

bool IcuRegex::contains(const QString& text) const { return firstMatch(text).has_value(); }

std::optional<IcuRegex::Match> IcuRegex::firstMatch(const QString& text, qsizetype from) const
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = toIcu(text);
    std::unique_ptr<icu::RegexMatcher> m(m_compiled->matcher(input, status));
    if (U_FAILURE(status) || from > text.size())
        return std::nullopt;
    if (!m->find(int64_t(from), status) || U_FAILURE(status))
        return std::nullopt;
    return makeMatch(*m, text);
}

std::vector<IcuRegex::Match> IcuRegex::allMatches(const QString& text) const
{
    std::vector<Match> result;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = toIcu(text);
    std::unique_ptr<icu::RegexMatcher> m(m_compiled->matcher(input, status));
    if (U_FAILURE(status))
        return result;
    while (m->find() ) {
        result.push_back(makeMatch(*m, text));
    }
    return result;
}

QString IcuRegex::replaceAll(const QString& text, const QString& replacement) const
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = toIcu(text);
    std::unique_ptr<icu::RegexMatcher> m(m_compiled->matcher(input, status));
    if (U_FAILURE(status))
        return text;
    icu::UnicodeString out = m->replaceAll(toIcu(replacement), status);
    return U_SUCCESS(status) ? fromIcu(out) : text;
}

QString IcuRegex::replaceFirst(const QString& text, const QString& replacement) const
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = toIcu(text);
    std::unique_ptr<icu::RegexMatcher> m(m_compiled->matcher(input, status));
    if (U_FAILURE(status))
        return text;
    icu::UnicodeString out = m->replaceFirst(toIcu(replacement), status);
    return U_SUCCESS(status) ? fromIcu(out) : text;
}

QString IcuRegex::replaceAll(const QString& text, const std::function<QString(const Match&)>& with) const
{
    QString out;
    qsizetype last = 0;
    for (const Match& match : allMatches(text)) {
        out += QStringView(text).mid(last, match.start - last);
        out += with(match);
        last = match.start + match.length;
    }
    out += QStringView(text).mid(last);
    return out;
}

QStringList IcuRegex::split(const QString& text) const
{
    QStringList parts;
    qsizetype last = 0;
    for (const Match& match : allMatches(text)) {
        parts << text.mid(last, match.start - last);
        last = match.start + match.length;
    }
    parts << text.mid(last);
    return parts;
}

QString IcuRegex::escape(const QString& literal)
{
    // \Q...\E quotes everything except a literal "\E", which is split out.
    QString quoted = literal;
    quoted.replace(QStringLiteral("\\E"), QStringLiteral("\\E\\\\E\\Q"));
    return QStringLiteral("\\Q") + quoted + QStringLiteral("\\E");
}
