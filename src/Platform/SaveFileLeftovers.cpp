#include "Platform/SaveFileLeftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// Six random letters and digits. A suffix of lower-case letters only reads as a word a person
// chose ("backup", "before") and is left alone.
bool isTemporarySuffix(QStringView suffix)
{
    if (suffix.size() != 6)
        return false;
    bool word = true;
    for (QChar c : suffix) {
        const bool lower = c >= QLatin1Char('a') && c <= QLatin1Char('z');
        if (!(lower || c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))) || c.unicode() > 127)
            return false;
        word = word && lower;
    }
    return !word;
}
}

int SaveFileLeftovers::remove(const QString& folder, const std::function<bool(const QString& name)>& ownsName)
{
    const QDir dir(folder);
    int removed = 0;
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const qsizetype dot = entry.lastIndexOf(QLatin1Char('.'));
        if (dot <= 0 || !isTemporarySuffix(QStringView(entry).mid(dot + 1)) || !ownsName(entry.left(dot)))
            continue;
        if (QFile::remove(dir.filePath(entry)))
            ++removed;
    }
    return removed;
}

int SaveFileLeftovers::removeFor(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    return remove(info.absolutePath(), [&](const QString& candidate) { return candidate == name; });
}
