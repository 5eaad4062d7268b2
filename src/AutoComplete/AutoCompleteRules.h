#pragma once
// The engine's decisions that need no outside state: the adaptive debounce, the gate on the
// captured text, the acceptance-echo test, and the continuation cache.

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

class Clock;

namespace AutoCompleteRules {

/// Delay before a request: the base delay `b`, down to min(b, 0.05) s when the model answered
/// in under 0.25 s, half-way between for 0.25-0.6 s.
double debounceDelay(double base, std::optional<double> lastGenerationLatency);

/// The gate's verdict on a captured text.
struct GateResult {
    enum class Stop { none, noContext, tooShort, fragmented };
    Stop stop = Stop::none;
    int words = 0;
    int needed = 0;
    double density = 0;
    int multiCharWords = 0;
    /// The gate's log line for a stop (no user text in it).
    QString logLine() const;
};
GateResult gate(const std::optional<QString>& text, bool fromAccessibility);

/// An answer that only repeats what was just accepted (within 1.2 s).
bool isAcceptanceEcho(const QString& suggestion, const QString& lastAcceptedText,
                      std::optional<double> secondsSinceAcceptance);

/// The last few answers by the text they continued, so typing into an earlier answer after
/// it was dismissed gets its rest back without a model call. 8 entries, 90 s.
class ContinuationCache {
public:
    explicit ContinuationCache(Clock& clock);
    void store(const QString& context, const QString& suggestion, quint64 epoch);
    /// The rest of an earlier answer that `text` has typed into, for the current epoch.
    std::optional<QString> continuation(const QString& text, quint64 currentEpoch);
    int size() const { return int(m_entries.size()); }
    QStringList contexts() const;

private:
    struct Entry {
        QString context;
        QString suggestion;
        QDateTime at;
        quint64 epoch = 0;
    };
    Clock& m_clock;
    std::vector<Entry> m_entries;
};
}
