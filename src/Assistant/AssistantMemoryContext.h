#pragma once
// The assistant's memory: the entities the learned user profile holds, ranked for a query
// (recent and frequent first, the asking app preferred, a keyword hit far ahead), written as
// prompt lines, offered as read hits and filtered by a query's words. No state.

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "Assistant/AssistantActionRequest.h"
#include "AutoComplete/UserEntityProfile.h"

namespace AssistantMemoryContext {
struct Item {
    QString kind;  ///< "person", "organization", "place", "email", "date"
    QString value; ///< as written
    double weight = 0;
    bool operator==(const Item&) const = default;
};

/// Lowercased parts between non-alphanumeric characters, longer than two characters.
QSet<QString> keywords(const std::optional<QString>& text);
/// The best `limit` items for the query, best first (equal weights by value).
QList<Item> matchingItems(const UserEntityProfile::Bundles& bundles, const std::optional<QString>& query,
                          const std::optional<QString>& bundleId, int limit, const QDateTime& now);
/// "- kind: value" lines joined by line feeds.
QString formatLines(const QList<Item>& items);
/// At most 12 hits from the shared profile, at the current time.
QList<AssistantReadHit> readHits(const std::optional<QString>& query);
/// `items` as read hits ("kind|value", "Kind", value).
QList<AssistantReadHit> hitsFor(const QList<Item>& items);
/// The hits whose snippet and title contain one of the query's keywords; none without keywords.
QList<AssistantReadHit> filterHits(const QList<AssistantReadHit>& hits, const std::optional<QString>& query);
}
