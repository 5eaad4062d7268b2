#pragma once
// The cleaning every raw model answer passes before it reaches the screen: reasoning blocks and
// chat markers removed, one line (unless multi-line is on), control characters cut, an echoed
// head repaired, the word budget applied, and answers that echo, copy, glue junk onto the open
// word or repeat a short unit dropped with exactly one recorded reason and one log line.
// Also the filter on-screen text passes before it enters a prompt.

#include <QString>
#include <optional>

class SuggestionCleaner {
public:
    enum class SuppressionReason {
        none,
        emptyAfterClean,
        controlOrReplacementChars,
        echoedEntireSuggestion,
        echoesAfterCursorText,
        repetitive,
        verbatimOnScreenCopy,
        verbatimAfterCursorCopy,
        midWordJunkCloser,
        implausible,
        midLineSuppressed,
    };
    static QString rawValue(SuppressionReason reason);
    static std::optional<SuppressionReason> reasonFromRawValue(const QString& raw);

    /// The settings a cleaning reads ("autoCompleteMultiLine", "autoCompleteMaxWords").
    struct Options {
        bool multiLine = false;
        int maxWords = 4;
    };

    static constexpr int rawCharCap = 200;

    /// The suggestion to show, or "" with `lastSuppressionReason` set.
    QString cleanSuggestion(const QString& raw, const QString& before, const QString& notes, const QString& after,
                            const Options& options);
    /// Records `reason` and logs its line.
    void suppress(SuppressionReason reason, const QString& detail);
    SuppressionReason lastSuppressionReason() const { return m_lastSuppressionReason; }

    static std::optional<QString> filterOnScreenText(const QString& text, const QString& before);
    /// Index (in scalars) of the first control or replacement scalar, if any.
    static std::optional<int> firstControlCharacterIndex(const QString& text);

private:
    SuppressionReason m_lastSuppressionReason = SuppressionReason::none;
};
