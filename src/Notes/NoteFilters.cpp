#include "Notes/NoteFilters.h"

#include <QLocale>
#include <QSet>
#include <algorithm>
#include <memory>
#include <mutex>

#include <unicode/ucol.h>
#include <unicode/usearch.h>

namespace {
/// One primary-strength collator of the user's locale, made on first use.
UCollator* primaryCollator()
{
    static thread_local std::unique_ptr<UCollator, void (*)(UCollator*)> collator{nullptr, &ucol_close};
    static thread_local QString madeFor;
    const QString locale = QLocale().name();
    if (!collator || madeFor != locale) {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* made = ucol_open(locale.toUtf8().constData(), &status);
        if (U_FAILURE(status)) {
            status = U_ZERO_ERROR;
            made = ucol_open("", &status);
        }
        if (U_FAILURE(status))
            return nullptr;
        ucol_setStrength(made, UCOL_PRIMARY);
        collator.reset(made);
        madeFor = locale;
    }
    return collator.get();
}
}

namespace NoteFilters {

bool contains(const QString& text, const QString& query)
{
    if (query.isEmpty() || text.isEmpty())
        return false;
    UCollator* collator = primaryCollator();
    if (!collator)
        return text.contains(query, Qt::CaseInsensitive);
    UErrorCode status = U_ZERO_ERROR;
    UStringSearch* search = usearch_openFromCollator(reinterpret_cast<const UChar*>(query.utf16()), int32_t(query.size()),
                                                     reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), collator, nullptr, &status);
    if (U_FAILURE(status))
        return false;
    const int32_t at = usearch_first(search, &status);
    usearch_close(search);
    return U_SUCCESS(status) && at != USEARCH_DONE;
}

std::vector<Meeting> filtered(const std::vector<Meeting>& notes, const std::optional<QString>& tag, const QString& search)
{
    std::vector<Meeting> kept;
    for (const Meeting& note : notes) {
        if (tag && !note.tags.contains(*tag))
            continue;
        if (!search.isEmpty()) {
            const bool found = contains(note.title, search) || contains(note.transcriptText, search) || contains(note.notes, search)
                || std::any_of(note.tags.begin(), note.tags.end(), [&](const QString& t) { return contains(t, search); });
            if (!found)
                continue;
        }
        kept.push_back(note);
    }
    return kept;
}

QStringList allTags(const std::vector<Meeting>& notes)
{
    QSet<QString> seen;
    QStringList tags;
    for (const Meeting& note : notes)
        for (const QString& tag : note.tags)
            if (!seen.contains(tag)) {
                seen.insert(tag);
                tags << tag;
            }
    std::sort(tags.begin(), tags.end(), [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    return tags;
}

std::optional<QString> toggled(const std::optional<QString>& selected, const QString& tag)
{
    if (selected && *selected == tag)
        return std::nullopt;
    return tag;
}

}
