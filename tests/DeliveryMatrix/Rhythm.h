#pragma once
// The rhythm rows' shapes, on X11 and on Wayland: when the next dictation's press comes in the
// last one's way into the field, the app's reports that tell where it is on that way, and what a
// field holds after two dictations in a row.

#include <QByteArray>
#include <QString>

#include "AppProcess/RunningApp.h"
#include "Speech.h"

// A namespace of its own: the matrix's files are built as one.
namespace RhythmRows {

/// When the next press comes.
enum class Moment {
    recognising, ///< right after the last dictation's stop, while its speech is recognised
    typing,      ///< once its text has started to be typed
    pasting,     ///< once it is recognised, while its text is pasted
};

/// How often the app has reported `what` so far.
inline int reports(RunningApp& app, const char* what)
{
    app.output += app.process.readAll();
    return int(app.output.count(what));
}

/// Where the app's `n`th report of `what` (from 1) starts in its output, or -1.
inline qsizetype reportAt(RunningApp& app, const char* what, int n)
{
    app.output += app.process.readAll();
    qsizetype at = -1;
    for (int i = 0; i < n; ++i)
        if ((at = app.output.indexOf(what, at + 1)) < 0)
            return -1;
    return at;
}

/// The app's counts of its reports before a row, to tell its moments by.
struct Marks {
    int listening, recognised, typing, delivered, recording;
    static Marks of(RunningApp& app)
    {
        return {reports(app, "[Dictation] Listening\n"), reports(app, "[Dictation] Recognised in "), reports(app, "[TextInjection] Typing "),
                deliveries(app), reports(app, "[Dictation] First samples ")};
    }
    /// Whether the second dictation was recording before the first was reported delivered: a
    /// row about a press before the first dictation was in tests nothing otherwise. (The
    /// recorder's first samples, not the "Listening" the main thread reports: on a loaded
    /// machine that can come after a delivery the press came well before.)
    bool secondPressBeforeFirstIn(RunningApp& app) const
    {
        qsizetype secondRecording = -1;
        TestSupport::waitFor([&] { return (secondRecording = reportAt(app, "[Dictation] First samples ", recording + 2)) >= 0; }, 30s);
        const qsizetype firstDelivered = reportAt(app, "[Dictation] Delivered ", delivered + 1);
        return firstDelivered < 0 || (secondRecording >= 0 && secondRecording < firstDelivered);
    }
};

/// Waits for `moment` of the dictation after `marks` (false, past `deadline`, when it never came).
inline bool reached(RunningApp& app, Moment moment, const Marks& marks, std::chrono::milliseconds deadline = 90s)
{
    switch (moment) {
    case Moment::recognising: return true;
    case Moment::typing:
        // The app's own report, not the field: a field read over accessibility can take longer
        // than the whole of a short text's typing.
        return TestSupport::waitFor([&] { return reports(app, "[TextInjection] Typing ") > marks.typing || deliveries(app) > marks.delivered; }, deadline);
    case Moment::pasting:
        return TestSupport::waitFor([&] { return reports(app, "[Dictation] Recognised in ") > marks.recognised; }, deadline);
    }
    return false;
}

/// What one field holds after `first` and then `second` went in: the second joins the first by
/// the spacing rule (after a sentence's end its first letter is a capital, else it follows the
/// text before).
inline QString joined(const QString& before, QString after)
{
    after[0] = before.endsWith(QLatin1Char('.')) ? after[0].toUpper() : after[0].toLower();
    return before + QLatin1Char(' ') + after;
}
inline QString joined(const Speech& first, const Speech& second) { return joined(QString::fromUtf8(first.written), QString::fromUtf8(second.written)); }

} // namespace RhythmRows
