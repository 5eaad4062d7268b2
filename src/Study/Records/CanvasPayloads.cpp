#include "Study/Records/CanvasPayloads.h"

#include "Study/Records/RecordJson.h"

using RecordJson::Reader;

namespace {
/// The elements of `list` made into lines by `line` (with their 1-based position), joined.
template <class T, class Line>
QString numberedLines(const QList<T>& list, Line line, const QString& separator = QStringLiteral("\n"))
{
    QStringList lines;
    for (qsizetype i = 0; i < list.size(); ++i)
        lines << line(i + 1, list[i]);
    return lines.join(separator);
}
}

// ---- numbered list --------------------------------------------------------------------------

QString NumberedListPayload::plainText() const
{
    return numberedLines(items, [](qsizetype n, const QString& item) { return QStringLiteral("%1. %2").arg(n).arg(item); });
}

QJsonObject NumberedListPayload::toJson() const { return {{QStringLiteral("items"), RecordJson::stringArray(items)}}; }

std::optional<NumberedListPayload> NumberedListPayload::fromJson(const QJsonObject& object)
{
    Reader r(object);
    NumberedListPayload p{r.strings(QStringLiteral("items"))};
    if (!r.ok())
        return std::nullopt;
    return p;
}

// ---- comparison -------------------------------------------------------------------------------

QString ComparisonPayload::plainText() const
{
    const QString header = labelA + QStringLiteral(" vs ") + labelB + QLatin1Char('\n');
    return header + numberedLines(rows, [](qsizetype, const Row& row) {
               return QStringLiteral("\u2022 ") + row.aspect + QStringLiteral(": ") + row.a + QStringLiteral(" | ") + row.b;
           });
}

QJsonObject ComparisonPayload::toJson() const
{
    QJsonArray list;
    for (const Row& row : rows)
        list.append(QJsonObject{{QStringLiteral("aspect"), row.aspect}, {QStringLiteral("a"), row.a}, {QStringLiteral("b"), row.b}});
    return {{QStringLiteral("labelA"), labelA}, {QStringLiteral("labelB"), labelB}, {QStringLiteral("rows"), list}};
}

std::optional<ComparisonPayload> ComparisonPayload::fromJson(const QJsonObject& object)
{
    Reader r(object);
    ComparisonPayload p;
    p.labelA = r.string(QStringLiteral("labelA"));
    p.labelB = r.string(QStringLiteral("labelB"));
    p.rows = r.objects<Row>(QStringLiteral("rows"), [](const QJsonObject& o) -> std::optional<Row> {
        Reader row(o);
        Row out{row.string(QStringLiteral("aspect")), row.string(QStringLiteral("a")), row.string(QStringLiteral("b"))};
        return row.ok() ? std::optional<Row>(out) : std::nullopt;
    });
    if (!r.ok())
        return std::nullopt;
    return p;
}

// ---- timeline ---------------------------------------------------------------------------------

QString TimelinePayload::plainText() const
{
    return numberedLines(steps, [](qsizetype n, const Step& step) { return QStringLiteral("%1. ").arg(n) + step.label + QStringLiteral(": ") + step.detail; });
}

QJsonObject TimelinePayload::toJson() const
{
    QJsonArray list;
    for (const Step& step : steps)
        list.append(QJsonObject{{QStringLiteral("label"), step.label}, {QStringLiteral("detail"), step.detail}});
    return {{QStringLiteral("steps"), list}};
}

std::optional<TimelinePayload> TimelinePayload::fromJson(const QJsonObject& object)
{
    Reader r(object);
    TimelinePayload p;
    p.steps = r.objects<Step>(QStringLiteral("steps"), [](const QJsonObject& o) -> std::optional<Step> {
        Reader step(o);
        Step out{step.string(QStringLiteral("label")), step.string(QStringLiteral("detail"))};
        return step.ok() ? std::optional<Step>(out) : std::nullopt;
    });
    if (!r.ok())
        return std::nullopt;
    return p;
}

// ---- questions and answers --------------------------------------------------------------------

QString QAPayload::plainText() const
{
    return numberedLines(
        pairs, [](qsizetype, const Pair& pair) { return QStringLiteral("Q: ") + pair.question + QStringLiteral("\nA: ") + pair.answer; },
        QStringLiteral("\n\n"));
}

QJsonObject QAPayload::toJson() const
{
    QJsonArray list;
    for (const Pair& pair : pairs)
        list.append(QJsonObject{{QStringLiteral("question"), pair.question}, {QStringLiteral("answer"), pair.answer}});
    return {{QStringLiteral("pairs"), list}};
}

std::optional<QAPayload> QAPayload::fromJson(const QJsonObject& object)
{
    Reader r(object);
    QAPayload p;
    p.pairs = r.objects<Pair>(QStringLiteral("pairs"), [](const QJsonObject& o) -> std::optional<Pair> {
        Reader pair(o);
        Pair out{pair.string(QStringLiteral("question")), pair.string(QStringLiteral("answer"))};
        return pair.ok() ? std::optional<Pair>(out) : std::nullopt;
    });
    if (!r.ok())
        return std::nullopt;
    return p;
}

// ---- metric and callout -----------------------------------------------------------------------

QJsonObject MetricPayload::toJson() const
{
    QJsonObject o{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
    if (unit)
        o.insert(QStringLiteral("unit"), *unit);
    if (score)
        o.insert(QStringLiteral("score"), *score);
    if (maxScore)
        o.insert(QStringLiteral("maxScore"), *maxScore);
    return o;
}

std::optional<MetricPayload> MetricPayload::fromJson(const QJsonObject& object)
{
    Reader r(object);
    MetricPayload p{r.string(QStringLiteral("label")), r.string(QStringLiteral("value")), r.optionalString(QStringLiteral("unit")),
                    r.optionalNumber(QStringLiteral("score")), r.optionalNumber(QStringLiteral("maxScore"))};
    if (!r.ok())
        return std::nullopt;
    return p;
}

QJsonObject CalloutPayload::toJson() const { return {{QStringLiteral("style"), style}, {QStringLiteral("text"), text}}; }

std::optional<CalloutPayload> CalloutPayload::fromJson(const QJsonObject& object)
{
    Reader r(object);
    CalloutPayload p{r.string(QStringLiteral("style")), r.string(QStringLiteral("text"))};
    if (!r.ok())
        return std::nullopt;
    return p;
}
