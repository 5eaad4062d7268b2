#include "Study/StudyAnswers.h"

#include "Study/Records/RecordJson.h"

using RecordJson::Reader;

std::optional<QuizPayload> QuizPayload::fromJson(const QJsonObject& object)
{
    Reader r(object);
    QuizPayload p;
    p.questions = r.objects<Q>(QStringLiteral("questions"), [](const QJsonObject& o) -> std::optional<Q> {
        Reader q(o);
        Q out{q.string(QStringLiteral("prompt")), q.strings(QStringLiteral("options")), q.integer(QStringLiteral("correctIndex")),
              q.string(QStringLiteral("explanation"))};
        return q.ok() ? std::optional<Q>(out) : std::nullopt;
    });
    return r.ok() ? std::optional<QuizPayload>(p) : std::nullopt;
}

std::optional<FlashcardsPayload> FlashcardsPayload::fromJson(const QJsonObject& object)
{
    Reader r(object);
    FlashcardsPayload p;
    p.cards = r.objects<C>(QStringLiteral("cards"), [](const QJsonObject& o) -> std::optional<C> {
        Reader c(o);
        C out{c.string(QStringLiteral("front")), c.string(QStringLiteral("back")), c.optionalString(QStringLiteral("tag"))};
        return c.ok() ? std::optional<C>(out) : std::nullopt;
    });
    return r.ok() ? std::optional<FlashcardsPayload>(p) : std::nullopt;
}

std::optional<MindMapPayload::N> MindMapPayload::N::fromJson(const QJsonObject& object)
{
    Reader r(object);
    N node;
    node.label = r.string(QStringLiteral("label"));
    node.children = r.objects<N>(QStringLiteral("children"), &N::fromJson);
    return r.ok() ? std::optional<N>(node) : std::nullopt;
}

std::optional<MindMapPayload> MindMapPayload::fromJson(const QJsonObject& object)
{
    Reader r(object);
    std::optional<N> root = N::fromJson(r.object(QStringLiteral("root")));
    if (!r.ok() || !root)
        return std::nullopt;
    return MindMapPayload{std::move(*root)};
}

double RawBlock::estimatedHeight() const
{
    const QString kind = type.value_or(QStringLiteral("text"));
    // An absent list counts as two entries, an empty one as none.
    auto entries = [](const auto& list) { return list ? double(list->size()) : 2.0; };
    if (kind == QLatin1String("numberedList"))
        return std::max(80.0, 24 * entries(items) + 20);
    if (kind == QLatin1String("comparison"))
        return std::max(100.0, 28 * entries(rows) + 40);
    if (kind == QLatin1String("timeline"))
        return std::max(100.0, 32 * entries(steps) + 20);
    if (kind == QLatin1String("qa"))
        return std::max(120.0, 60 * entries(pairs) + 20);
    if (kind == QLatin1String("metric"))
        return 90;
    return 80;
}

namespace {
/// An optional list of objects whose members are all required strings.
template <class T, class Make>
std::optional<QList<T>> stringRecords(Reader& r, const QString& key, const QStringList& members, Make make)
{
    const std::optional<QJsonArray> list = r.optionalArray(key);
    if (!list)
        return std::nullopt;
    return r.objectsOf<T>(*list, [&](const QJsonObject& o) -> std::optional<T> {
        Reader e(o);
        QStringList values;
        for (const QString& m : members)
            values << e.string(m);
        return e.ok() ? std::optional<T>(make(values)) : std::nullopt;
    });
}
}

std::optional<RawBlock> RawBlock::fromJson(const QJsonObject& object)
{
    Reader r(object);
    RawBlock b;
    b.type = r.optionalString(QStringLiteral("type"));
    b.content = r.optionalString(QStringLiteral("content"));
    b.items = r.optionalStrings(QStringLiteral("items"));
    b.labelA = r.optionalString(QStringLiteral("labelA"));
    b.labelB = r.optionalString(QStringLiteral("labelB"));
    b.rows = stringRecords<CompRow>(r, QStringLiteral("rows"), {QStringLiteral("aspect"), QStringLiteral("a"), QStringLiteral("b")},
                                    [](const QStringList& v) { return CompRow{v[0], v[1], v[2]}; });
    b.steps = stringRecords<TStep>(r, QStringLiteral("steps"), {QStringLiteral("label"), QStringLiteral("detail")},
                                   [](const QStringList& v) { return TStep{v[0], v[1]}; });
    b.pairs = stringRecords<QAPair>(r, QStringLiteral("pairs"), {QStringLiteral("question"), QStringLiteral("answer")},
                                    [](const QStringList& v) { return QAPair{v[0], v[1]}; });
    b.label = r.optionalString(QStringLiteral("label"));
    b.value = r.optionalString(QStringLiteral("value"));
    b.unit = r.optionalString(QStringLiteral("unit"));
    b.score = r.optionalNumber(QStringLiteral("score"));
    b.maxScore = r.optionalNumber(QStringLiteral("maxScore"));
    b.style = r.optionalString(QStringLiteral("style"));
    b.text = r.optionalString(QStringLiteral("text"));
    return r.ok() ? std::optional<RawBlock>(b) : std::nullopt;
}

std::optional<CanvasPayload> CanvasPayload::fromJson(const QJsonObject& object)
{
    Reader r(object);
    CanvasPayload p;
    p.canvasTitle = r.optionalString(QStringLiteral("canvasTitle"));
    p.shells = r.objects<Shell>(QStringLiteral("shells"), [](const QJsonObject& o) -> std::optional<Shell> {
        Reader s(o);
        Shell shell;
        shell.title = s.string(QStringLiteral("title"));
        shell.blocks = s.objects<RawBlock>(QStringLiteral("blocks"), &RawBlock::fromJson);
        return s.ok() ? std::optional<Shell>(shell) : std::nullopt;
    });
    return r.ok() ? std::optional<CanvasPayload>(p) : std::nullopt;
}

std::optional<ShellResult> ShellResult::fromJson(const QJsonObject& object)
{
    Reader r(object);
    ShellResult s;
    s.title = r.string(QStringLiteral("title"));
    s.blocks = r.objects<BlockDraft>(QStringLiteral("blocks"), [](const QJsonObject& o) -> std::optional<BlockDraft> {
        Reader d(o);
        BlockDraft draft{d.string(QStringLiteral("content"))};
        return d.ok() ? std::optional<BlockDraft>(draft) : std::nullopt;
    });
    return r.ok() ? std::optional<ShellResult>(s) : std::nullopt;
}
