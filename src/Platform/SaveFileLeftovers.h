#pragma once
// Files written whole go through a temporary file beside the target ("<name>.XXXXXX": six
// letters or digits) that is renamed over it. A process killed between the two leaves that
// temporary file behind, holding a stale copy of the user's data; a store calls this at start
// to remove the ones of its own files.

#include <QString>
#include <functional>

namespace SaveFileLeftovers {
/// Removes every "<name>.XXXXXX" in `folder` whose <name> `ownsName` accepts (a suffix of six
/// lower-case letters is taken for a word, not a temporary file); how many went.
int remove(const QString& folder, const std::function<bool(const QString& name)>& ownsName);
/// The same for the one file `path`.
int removeFor(const QString& path);
}
