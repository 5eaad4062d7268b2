#pragma once
// The notes list's filters: by one tag (exact) and by a search text that ignores case and
// accents the way the user's language compares letters (ICU string search at primary
// strength: "MEETING" finds "Team meeting", "cafe" finds "Café"), and the tags offered as chips.

#include "Store/Meeting.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace NoteFilters {
/// Whether `query` occurs in `text`, ignoring case and accents. An empty query is not searched
/// for (false).
bool contains(const QString& text, const QString& query);
/// The notes with `tag` (when set) that match `search` (when not empty) in their title,
/// transcript, notes or one of their tags; the order stays.
std::vector<Meeting> filtered(const std::vector<Meeting>& notes, const std::optional<QString>& tag, const QString& search);
/// Every tag of every note once, sorted by code points ("A" before "a").
QStringList allTags(const std::vector<Meeting>& notes);
/// The chip's action: the same tag again clears the filter, another selects that tag.
std::optional<QString> toggled(const std::optional<QString>& selected, const QString& tag);
}
