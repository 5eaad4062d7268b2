#include "AutoComplete/AutoCompleteRules.h"

#include "AutoComplete/SuggestionTextChecks.h"
#include "Platform/Clock.h"

#include <QStringList>
#include <algorithm>

using namespace SuggestionTextChecks;

namespace AutoCompleteRules {

double debounceDelay(double base, std::optional<double> latency)
{
    if (!latency)
        return base;
    const double fast = std::min(base, 0.05);
    if (*latency < 0.25)
        return fast;
    if (*latency < 0.6)
        return (base + fast) / 2;
    return base;
}

QString GateResult::logLine() const
{
    switch (stop) {
    case Stop::none: return {};
    case Stop::noContext: return QStringLiteral("Auto-complete: no context captured, skipping");
    case Stop::tooShort:
        return QStringLiteral("Auto-complete: context too short (%1 words, source=%2), need %3+")
            .arg(words)
            .arg(needed == 1 ? QStringLiteral("AX") : QStringLiteral("buffer"))
            .arg(needed);
    case Stop::fragmented:
        return QStringLiteral("Auto-complete: context too fragmented (density=%1, multi-char words=%2), skipping")
            .arg(density, 0, 'f', 2)
            .arg(multiCharWords);
    }
    return {};
}

GateResult gate(const std::optional<QString>& text, bool fromAccessibility)
{
    GateResult r;
    if (!text || text->isEmpty()) {
        r.stop = GateResult::Stop::noContext;
        return r;
    }
    r.words = int(splitWords(*text).size());
    r.needed = fromAccessibility ? 1 : 2;
    if (r.words < r.needed) {
        r.stop = GateResult::Stop::tooShort;
        return r;
    }
    const std::u32string s = scalars(*text);
    const double alnum = double(scalars(alphanumericsOnly(*text)).size());
    r.density = alnum / double(std::max<size_t>(1, s.size()));
    int run = 0;
    for (const char32_t c : s) {
        if (isLetterOrNumber(c)) {
            ++run;
        } else {
            if (run >= 2)
                ++r.multiCharWords;
            run = 0;
        }
    }
    if (run >= 2)
        ++r.multiCharWords;
    if (r.density < 0.2 || r.multiCharWords == 0)
        r.stop = GateResult::Stop::fragmented;
    return r;
}

bool isAcceptanceEcho(const QString& suggestion, const QString& lastAcceptedText, std::optional<double> since)
{
    if (!since || *since >= 1.2 || lastAcceptedText.isEmpty())
        return false;
    const QString t = trimmed(suggestion);
    return t == lastAcceptedText || t.startsWith(lastAcceptedText);
}

ContinuationCache::ContinuationCache(Clock& clock) : m_clock(clock) {}

void ContinuationCache::store(const QString& context, const QString& suggestion, quint64 epoch)
{
    const bool wasFull = m_entries.size() > 7;
    std::erase_if(m_entries, [&](const Entry& e) { return e.context == context; });
    m_entries.push_back({context, suggestion, m_clock.now(), epoch});
    if (wasFull)
        while (m_entries.size() > 8)
            m_entries.erase(m_entries.begin());
}

std::optional<QString> ContinuationCache::continuation(const QString& text, quint64 currentEpoch)
{
    const QDateTime now = m_clock.now();
    std::erase_if(m_entries, [&](const Entry& e) { return e.at.msecsTo(now) > 90000; });
    const std::u32string textScalars = scalars(text);
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        const std::u32string context = scalars(it->context);
        if (it->epoch != currentEpoch || context.size() >= textScalars.size() || !text.startsWith(it->context))
            continue;
        const std::u32string typed = textScalars.substr(context.size());
        std::u32string s = scalars(it->suggestion);
        if (!context.empty() && !s.empty() && isLetterOrNumber(context.back()) && !isWhitespace(s.front())
            && !isPunctuation(s.front()))
            s.insert(s.begin(), U' ');
        if (s.size() > typed.size() && s.compare(0, typed.size(), typed) == 0) {
            const QString rest = fromScalars(s.substr(typed.size()));
            if (trimSpacesAndTabs(rest).size() > 1)
                return rest;
        }
    }
    return std::nullopt;
}

QStringList ContinuationCache::contexts() const
{
    QStringList out;
    for (const Entry& e : m_entries)
        out << e.context;
    return out;
}
}
