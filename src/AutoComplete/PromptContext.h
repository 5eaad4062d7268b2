#pragma once
// What a prompt carries besides the user's text: labelled context blocks (writer, field,
// instructions, activity, on-screen text, clipboard, known names), the text before the caret
// and the text after it. The pure rules used to build them live here; the builder that asks
// the sources is PromptContextBuilder.

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

struct PromptContext {
    QString notes;
    QString before;
    QString after;
    bool operator==(const PromptContext&) const = default;
};

/// The kind of app the user types in, by its identifier.
enum class AppKind { code, mail, chat, other };

/// Five lists of names the user writes about (people, organizations, places, e-mails, dates).
struct PromptEntityLists {
    QStringList people, organizations, places, emails, dates;
    bool isEmpty() const
    {
        return people.isEmpty() && organizations.isEmpty() && places.isEmpty() && emails.isEmpty() && dates.isEmpty();
    }
    bool operator==(const PromptEntityLists&) const = default;
};

namespace PromptContextRules {
AppKind appKind(const std::optional<QString>& bundleId);

/// "typing in …", "composing an email in …" or "replying to an email in …".
QString activityLine(const QString& appName, const QString& label, const QString& lowercasedBundleId,
                     const std::optional<QString>& screenText);
/// The page label of a browser address: host, or host + "/" + first path component (<= 40).
std::optional<QString> labelForUrl(const QString& url);
/// A window title between double quotes when it is 1..80 characters after trimming.
std::optional<QString> labelForWindowTitle(const QString& title);

QSet<QString> significantTokens(const QString& text, int minimumLength);
std::optional<QString> relevantClipboard(const QString& clipboard, const QString& typed);
PromptEntityLists mentionedEntities(const PromptEntityLists& learned, const QString& typed,
                                    const std::optional<QString>& screenText);
/// Extracted then mentioned, first spelling of each lowercased entry, at most `limit` each.
PromptEntityLists mergeEntities(const PromptEntityLists& extracted, const PromptEntityLists& mentioned, int limit = 5);
QString knownNamesLine(const PromptEntityLists& lists);
}
