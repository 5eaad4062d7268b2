#pragma once
// The headline figures of a benchmark: ours against the reference, their ratio and its goal.
// Each `record` prints one line and, when bench/run-all names a file in QUORVEL_BENCH_RESULTS,
// appends the figure there as one JSON object per line; run-all ends with the table of every
// figure and writes them all to bench-results.json. A bench whose two sides did not produce the
// same result records nothing and fails (`sameOrFail`).
// Header only (a folder without sources builds no benchmark).

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <vector>

#include "BenchStats.h"

namespace BenchResult {

/// Which way the ratio must go to meet its goal.
enum class Goal { atMost, atLeast };

struct Figure {
    QString name;      ///< e.g. "read_aloud cold"
    double ours = 0;
    double reference = 0;
    QString unit;      ///< of `ours` and `reference` ("ms", "tok/s", ...)
    double ratio = 0;  ///< as the goal reads it (usually ours / reference)
    double goal = 0;
    Goal direction = Goal::atMost;
    QString compared;  ///< what each side did, in a few words
    /// A count whose goal is none at all (wake-ups, libraries): a ratio of 0 meets it.
    bool zeroAllowed = false;
    /// For a ratio taken turn by turn (the median of each turn's ratio): the ratio of the two
    /// sides' medians, shown beside it; 0 otherwise.
    double ratioOfMedians = 0;

    bool met() const
    {
        return std::isfinite(ratio) && (ratio > 0 || (zeroAllowed && ratio == 0)) && (direction == Goal::atMost ? ratio <= goal : ratio >= goal);
    }
    Figure withUnit(const QString& other) const
    {
        Figure f = *this;
        f.unit = other;
        return f;
    }
};

/// Prints the figure and appends it to the results file. Returns whether its goal is met.
inline bool record(const Figure& f)
{
    const char* sign = f.direction == Goal::atMost ? "<=" : ">=";
    std::printf("RESULT %s: ours %.3f %s, reference %.3f %s, ratio %.3f (goal %s %.2f) %s\n  compared: %s\n", qPrintable(f.name), f.ours,
                qPrintable(f.unit), f.reference, qPrintable(f.unit), f.ratio, sign, f.goal, f.met() ? "MET" : "MISSED",
                qPrintable(f.compared));
    if (f.ratioOfMedians > 0)
        std::printf("  the ratio is the median of each turn's ratio; the ratio of the two sides' medians was %.3f\n", f.ratioOfMedians);
    std::fflush(stdout);
    const QString path = qEnvironmentVariable("QUORVEL_BENCH_RESULTS");
    if (path.isEmpty())
        return f.met();
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot append to %s\n", qPrintable(path));
        return f.met();
    }
    QJsonObject o{{"name", f.name},   {"ours", f.ours},   {"reference", f.reference}, {"unit", f.unit},
                  {"ratio", f.ratio}, {"goal", f.goal},   {"goalIs", f.direction == Goal::atMost ? "at most" : "at least"},
                  {"met", f.met()},   {"compared", f.compared}};
    if (f.ratioOfMedians > 0)
        o.insert(QStringLiteral("ratioOfMedians"), f.ratioOfMedians);
    file.write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
    return f.met();
}

/// The ratio ours / reference of a time (lower is better).
inline Figure time(const QString& name, double oursMs, double referenceMs, double goal, const QString& compared)
{
    return {name, oursMs, referenceMs, QStringLiteral("ms"), referenceMs > 0 ? oursMs / referenceMs : 0, goal, Goal::atMost, compared};
}

/// The ratio ours / reference of a rate (higher is better).
inline Figure rate(const QString& name, double ours, double reference, const QString& unit, double goal, const QString& compared)
{
    return {name, ours, reference, unit, reference > 0 ? ours / reference : 0, goal, Goal::atLeast, compared};
}

/// A speed-up: the reference's time over ours (higher is better).
inline Figure speedUp(const QString& name, double oursMs, double referenceMs, double goal, const QString& compared)
{
    return {name, oursMs, referenceMs, QStringLiteral("ms"), oursMs > 0 ? referenceMs / oursMs : 0, goal, Goal::atLeast, compared};
}

/// The figures of sides that took turns, compared turn by turn: `ours[i]` and `reference[i]` are
/// the two sides of turn i. The headline ratio is the median of the turns' ratios (it holds where
/// the two medians, taken at different moments, swing); `ours` and `reference` are each side's
/// median, and their ratio is printed beside the headline. A bench whose sides ran a different
/// number of turns gets a ratio of 0, which misses every goal.
inline Figure pairedTime(const QString& name, const std::vector<double>& oursMs, const std::vector<double>& referenceMs, double goal,
                         const QString& compared)
{
    Figure f = time(name, BenchStats::median(oursMs), BenchStats::median(referenceMs), goal, compared);
    f.ratioOfMedians = f.ratio;
    f.ratio = BenchStats::pairedRatio(oursMs, referenceMs);
    return f;
}

/// A rate compared turn by turn, as `pairedTime`.
inline Figure pairedRate(const QString& name, const std::vector<double>& ours, const std::vector<double>& reference, const QString& unit,
                         double goal, const QString& compared)
{
    Figure f = rate(name, BenchStats::median(ours), BenchStats::median(reference), unit, goal, compared);
    f.ratioOfMedians = f.ratio;
    f.ratio = BenchStats::pairedRatio(ours, reference);
    return f;
}

/// A speed-up compared turn by turn (each turn's reference time over ours), as `pairedTime`.
inline Figure pairedSpeedUp(const QString& name, const std::vector<double>& oursMs, const std::vector<double>& referenceMs, double goal,
                            const QString& compared)
{
    Figure f = speedUp(name, BenchStats::median(oursMs), BenchStats::median(referenceMs), goal, compared);
    f.ratioOfMedians = f.ratio;
    f.ratio = BenchStats::pairedRatio(referenceMs, oursMs);
    return f;
}

/// Whether two recordings of 16-bit samples hold the same sound: the same samples, each at most
/// `tolerance` steps apart, once the silence at their ends is dropped (espeak-ng's tool ends its
/// file with a pause the library's callers do not get).
template <class Samples>
bool sameSound(const Samples& a, const Samples& b, int tolerance = 0)
{
    auto end = [](const Samples& s) {
        size_t n = s.size();
        while (n > 0 && s[n - 1] == 0)
            --n;
        return n;
    };
    const size_t n = end(a);
    if (n == 0 || n != end(b))
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > tolerance)
            return false;
    return true;
}

/// A result as printed: control characters written as escapes, so that two texts that differ
/// only in white space show where.
inline QString printable(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c.category() == QChar::Other_Control)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

/// False, with both sides' results printed, when they differ: the comparison would not be of
/// the same work, and the bench must fail rather than report it.
inline bool sameOrFail(const char* bench, bool same, const QString& ours, const QString& reference)
{
    if (same)
        return true;
    std::fprintf(stderr, "%s: the two sides did not produce the same result, so their times are not compared\n  ours:      %s\n  reference: %s\n",
                 bench, qPrintable(printable(ours).left(400)), qPrintable(printable(reference).left(400)));
    return false;
}

}
