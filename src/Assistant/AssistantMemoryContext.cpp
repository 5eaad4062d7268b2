#include "Assistant/AssistantMemoryContext.h"

#include "Platform/TextUnits.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace AssistantMemoryContext {

QSet<QString> keywords(const std::optional<QString>& text)
{
    const QString lowered = text.value_or(QString()).toLower();
    QSet<QString> out;
    QString part;
    auto finish = [&] {
        if (TextUnits::graphemeCount(part) > 2)
            out.insert(part);
        part.clear();
    };
    for (qsizetype i = 0; i < lowered.size();) {
        const char32_t cp = lowered.at(i).isHighSurrogate() && i + 1 < lowered.size()
                                ? QChar::surrogateToUcs4(lowered.at(i), lowered.at(i + 1))
                                : char32_t(lowered.at(i).unicode());
        const qsizetype width = cp > 0xFFFF ? 2 : 1;
        if (QChar::isLetterOrNumber(cp) || QChar::isMark(cp))
            part += lowered.mid(i, width);
        else
            finish();
        i += width;
    }
    finish();
    return out;
}

QList<Item> matchingItems(const UserEntityProfile::Bundles& bundles, const std::optional<QString>& query,
                          const std::optional<QString>& bundleId, int limit, const QDateTime& now)
{
    const QSet<QString> words = keywords(query);
    QHash<QString, Item> table;
    for (auto it = bundles.begin(); it != bundles.end(); ++it) {
        for (const UserEntityProfile::EntityRecord& record : it.value().records) {
            const double ageDays = std::max(0.0, double(record.lastSeen.msecsTo(now)) / 1000.0 / 86400.0);
            double weight = std::pow(2.0, -ageDays / 30.0) * double(record.count);
            if (bundleId && *bundleId == it.key())
                weight *= 1.5;
            const QString lowered = record.value.toLower();
            if (std::any_of(words.begin(), words.end(), [&](const QString& w) { return lowered.contains(w); }))
                weight += 100.0;
            const QString kind = UserEntityProfile::EntityRecord::rawValue(record.kind);
            const QString key = kind + QLatin1Char('|') + lowered;
            auto found = table.find(key);
            if (found != table.end())
                found->weight += weight;
            else
                table.insert(key, Item{kind, record.value, weight});
        }
    }
    QList<Item> items = table.values();
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.weight != b.weight ? a.weight > b.weight : a.value < b.value;
    });
    if (items.size() > std::max(0, limit))
        items.resize(std::max(0, limit));
    return items;
}

QString formatLines(const QList<Item>& items)
{
    QStringList lines;
    for (const Item& i : items)
        lines << QStringLiteral("- ") + i.kind + QStringLiteral(": ") + i.value;
    return lines.join(QLatin1Char('\n'));
}

QList<AssistantReadHit> hitsFor(const QList<Item>& items)
{
    QList<AssistantReadHit> out;
    for (const Item& i : items) {
        QString title = i.kind;
        if (!title.isEmpty())
            title[0] = title[0].toUpper();
        out.append({i.kind + QLatin1Char('|') + i.value, title, i.value, std::nullopt});
    }
    return out;
}

QList<AssistantReadHit> readHits(const std::optional<QString>& query)
{
    return hitsFor(matchingItems(UserEntityProfile::shared().bundles(), query, std::nullopt, 12,
                                 QDateTime::currentDateTimeUtc()));
}

QList<AssistantReadHit> filterHits(const QList<AssistantReadHit>& hits, const std::optional<QString>& query)
{
    const QSet<QString> words = keywords(query);
    if (words.isEmpty())
        return {};
    QList<AssistantReadHit> out;
    for (const AssistantReadHit& hit : hits) {
        const QString searched = (hit.snippet + QLatin1Char(' ') + hit.title).toLower();
        if (std::any_of(words.begin(), words.end(), [&](const QString& w) { return searched.contains(w); }))
            out.append(hit);
    }
    return out;
}

}
