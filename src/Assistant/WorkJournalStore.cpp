#include "Assistant/WorkJournalStore.h"

#include "Base/DebugConsole.h"
#include "Assistant/AssistantFiles.h"
#include "Platform/PrivateFile.h"
#include "Platform/SaveFileLeftovers.h"
#include "Platform/SharedRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <utility>

namespace {

const QString summariesFile = QStringLiteral("summaries.journal");

void warn(const QString& message)
{
    DebugConsole::shared().log(message, DebugConsole::LogEntry::LogLevel::warning, QStringLiteral("Assistant"));
}

void sortByTime(QList<WorkJournalSample>& list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const WorkJournalSample& a, const WorkJournalSample& b) { return a.timestamp < b.timestamp; });
}

void upsertInto(QList<WorkJournalSummary>& list, const WorkJournalSummary& summary)
{
    list.removeIf([&](const WorkJournalSummary& s) { return s.kind == summary.kind && s.periodStart == summary.periodStart; });
    list.append(summary);
    std::stable_sort(list.begin(), list.end(),
                     [](const WorkJournalSummary& a, const WorkJournalSummary& b) { return a.periodStart < b.periodStart; });
}

}

WorkJournalStore::WorkJournalStore(QString directory, std::shared_ptr<WorkJournalKeyProviding> keyProvider, QTimeZone timeZone,
                                   QObject* parent)
    : QObject(parent), m_directory(std::move(directory)), m_keys(std::move(keyProvider)), m_zone(std::move(timeZone))
{
    // Writes cut short by a crash leave sealed temporary copies of the journal files behind.
    SaveFileLeftovers::remove(m_directory, [](const QString& name) { return name.endsWith(QLatin1String(".journal")); });
    QPointer<WorkJournalStore> self(this);
    m_keys->whenSettled([self](std::optional<WorkJournalCryptoError> failure) {
        if (self)
            self->keySettled(failure);
    });
}

bool WorkJournalStore::keyComing(const WorkJournalCryptoError& error) { return error.kind == WorkJournalCryptoError::Case::waiting; }

std::expected<QByteArray, WorkJournalCryptoError> WorkJournalStore::key()
{
    auto key = m_keys->key();
    m_waitingForKey = !key && keyComing(key.error());
    return key;
}

void WorkJournalStore::keySettled(std::optional<WorkJournalCryptoError> failure)
{
    const bool kept = !m_unsavedDays.isEmpty() || !m_unsavedSummaries.isEmpty() || !m_unwritten.isEmpty();
    if (failure) {
        m_waitingForKey = false;
        if (kept) {
            const QString why = description(*failure) + QStringLiteral(" What was recorded is kept until the key can be had.");
            setLastError(QStringLiteral("Could not save the work journal: ") + why);
            warn(QStringLiteral("Work journal: write failed: ") + why);
        }
        return;
    }
    // The key is there: what waited for it is written, and the files are read again.
    for (const QString& day : m_unsavedDays.keys())
        daySamples(day);
    if (!m_unsavedSummaries.isEmpty())
        loadSummaries();
    for (const QString& name : QStringList(m_unwritten.values())) {
        if (!m_unwritten.contains(name))
            continue;
        if (name == summariesFile) {
            if (m_summariesCache)
                writeSealed(WorkJournalCoding::encodeSummaries(*m_summariesCache), name);
        } else if (const QString day = name.mid(8, name.size() - 16); m_dayCache.contains(day)) {
            writeSealed(WorkJournalCoding::encodeSamples(m_dayCache.value(day)), name);
        }
    }
    bump();
}

WorkJournalStore& WorkJournalStore::shared()
{
    return SharedRegistry::get<WorkJournalStore>([] {
        return std::make_unique<WorkJournalStore>(QDir(AssistantFiles::assistantDirectoryURL()).filePath(QStringLiteral("WorkJournal")),
                                                  std::make_shared<BackgroundJournalKeyProvider>(std::make_shared<KeychainJournalKeyProvider>()));
    });
}

QString WorkJournalStore::dayKey(const QDateTime& date) const
{
    const QDate d = date.toTimeZone(m_zone).date();
    return QStringLiteral("%1-%2-%3")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString WorkJournalStore::dayFileName(const QString& key) { return QStringLiteral("samples-") + key + QStringLiteral(".journal"); }

QStringList WorkJournalStore::storedDayKeys() const
{
    QStringList keys;
    const QStringList names = QDir(m_directory).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (name.startsWith(QLatin1String("samples-")) && name.endsWith(QLatin1String(".journal")) && name.size() >= 16)
            keys << name.mid(8, name.size() - 16);
    std::sort(keys.begin(), keys.end());
    return keys;
}

WorkJournalStore::Read WorkJournalStore::readFile(const QString& fileName, QByteArray& plaintext)
{
    plaintext.clear();
    const QString path = QDir(m_directory).filePath(fileName);
    QFile file(path);
    if (!file.exists())
        return Read::ok; // nothing stored yet: an empty list
    const auto key = this->key();
    if (!key) {
        // The key may come at the next try; the file stays as it is until then.
        if (!keyComing(key.error()))
            warn(QStringLiteral("Work journal: could not open %1: %2").arg(fileName, description(key.error())));
        return Read::notNow;
    }
    // Files of an earlier version are sealed again with their names first.
    if (!bindEarlierFiles() || !file.open(QIODevice::ReadOnly)) {
        warn(QStringLiteral("Work journal: could not open %1: %2").arg(fileName, file.errorString()));
        return Read::notNow;
    }
    const QByteArray box = file.readAll();
    file.close();
    const auto opened = WorkJournalCrypto::open(*key, box, associatedData(fileName));
    if (!opened) {
        setAside(fileName, WorkJournalCrypto::description(opened.error()));
        return Read::ok;
    }
    plaintext = *opened;
    return Read::ok;
}

QByteArray WorkJournalStore::associatedData(const QString& fileName) { return "quorvel-work-journal:" + fileName.toUtf8(); }

bool WorkJournalStore::bindEarlierFiles()
{
    if (m_bound)
        return true;
    const QDir dir(m_directory);
    if (!dir.exists())
        return true; // nothing stored: the marker comes with the first file
    if (QFileInfo::exists(dir.filePath(QLatin1String(formatMarker)))) {
        m_bound = true;
        return true;
    }
    const auto key = this->key();
    if (!key)
        return false;
    int resealed = 0;
    for (const QString& name : dir.entryList({QStringLiteral("*.journal")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return false; // tried again at the next use
        const QByteArray box = file.readAll();
        file.close();
        if (WorkJournalCrypto::open(*key, box, associatedData(name)))
            continue;
        const auto earlier = WorkJournalCrypto::open(*key, box);
        if (!earlier)
            continue; // damaged: set aside when it is read
        const auto sealed = WorkJournalCrypto::seal(*key, *earlier, std::nullopt, associatedData(name));
        if (!sealed || !PrivateFile::write(dir.filePath(name), *sealed))
            return false;
        ++resealed;
    }
    if (!PrivateFile::write(dir.filePath(QLatin1String(formatMarker)), "2\n"))
        return false;
    if (resealed > 0)
        DebugConsole::shared().log(QStringLiteral("Work journal: %1 file(s) of an earlier version sealed again with their names").arg(resealed),
                                   DebugConsole::LogEntry::LogLevel::info, QStringLiteral("Assistant"));
    m_bound = true;
    return true;
}

void WorkJournalStore::setAside(const QString& fileName, const QString& why)
{
    const QDir dir(m_directory);
    QString target = fileName + QStringLiteral(".unreadable");
    for (int n = 2; QFileInfo::exists(dir.filePath(target)); ++n)
        target = fileName + QStringLiteral(".unreadable-%1").arg(n);
    if (QFile::rename(dir.filePath(fileName), dir.filePath(target)))
        warn(QStringLiteral("Work journal: could not open %1: %2; it was moved aside as %3").arg(fileName, why, target));
    else
        warn(QStringLiteral("Work journal: could not open %1: %2").arg(fileName, why));
}

std::optional<QList<WorkJournalSample>> WorkJournalStore::daySamples(const QString& key)
{
    if (auto cached = m_dayCache.constFind(key); cached != m_dayCache.constEnd())
        return *cached;
    const QString name = dayFileName(key);
    QByteArray json;
    if (readFile(name, json) == Read::notNow)
        return std::nullopt;
    QList<WorkJournalSample> list;
    if (!json.isEmpty()) {
        if (auto decoded = WorkJournalCoding::decodeSamples(json))
            list = *decoded;
        else
            setAside(name, QStringLiteral("the content does not decode"));
    }
    m_dayCache.insert(key, list);
    if (m_unsavedDays.contains(key)) {
        // Samples taken while the file could not be opened join it now.
        list += m_unsavedDays.take(key);
        m_dayCache.insert(key, list);
        writeSealed(WorkJournalCoding::encodeSamples(list), name);
    }
    return list;
}

std::optional<QList<WorkJournalSummary>> WorkJournalStore::loadSummaries()
{
    if (m_summariesCache)
        return m_summariesCache;
    QByteArray json;
    if (readFile(summariesFile, json) == Read::notNow)
        return std::nullopt;
    QList<WorkJournalSummary> list;
    if (!json.isEmpty()) {
        if (auto decoded = WorkJournalCoding::decodeSummaries(json))
            list = *decoded;
        else
            setAside(summariesFile, QStringLiteral("the content does not decode"));
    }
    m_summariesCache = list;
    if (!m_unsavedSummaries.isEmpty()) {
        for (const WorkJournalSummary& s : std::exchange(m_unsavedSummaries, {}))
            upsertInto(list, s);
        m_summariesCache = list;
        writeSealed(WorkJournalCoding::encodeSummaries(list), summariesFile);
    }
    return list;
}

void WorkJournalStore::append(const WorkJournalSample& sample)
{
    const QString key = dayKey(sample.timestamp);
    if (auto list = daySamples(key)) {
        list->append(sample);
        m_dayCache.insert(key, *list);
        writeSealed(WorkJournalCoding::encodeSamples(*list), dayFileName(key));
    } else {
        m_unsavedDays[key].append(sample);
        if (!m_waitingForKey) {
            const QString why = QStringLiteral("%1 could not be opened; the sample is kept until it can be").arg(dayFileName(key));
            setLastError(QStringLiteral("Could not save the work journal: ") + why);
            warn(QStringLiteral("Work journal: write failed: ") + why);
        }
    }
    bump();
}

QList<WorkJournalSample> WorkJournalStore::samples(const QDateTime& from, const QDateTime& to)
{
    QList<WorkJournalSample> all;
    QDate day = from.toTimeZone(m_zone).date();
    for (QDateTime d = day.startOfDay(m_zone); d.isValid() && d < to; day = day.addDays(1), d = day.startOfDay(m_zone)) {
        const QString key = dayKey(d);
        all += daySamples(key).value_or(m_unsavedDays.value(key));
    }
    all.removeIf([&](const WorkJournalSample& s) { return s.timestamp < from || s.timestamp >= to; });
    sortByTime(all);
    return all;
}

QList<WorkJournalSample> WorkJournalStore::allSamples()
{
    // The days on disk, and those whose first samples wait for the key to be written.
    QStringList days = storedDayKeys();
    for (const QString& day : m_unsavedDays.keys())
        days << day;
    for (const QString& name : m_unwritten)
        if (name != summariesFile)
            days << name.mid(8, name.size() - 16);
    days.removeDuplicates();
    QList<WorkJournalSample> all;
    for (const QString& key : days)
        all += daySamples(key).value_or(m_unsavedDays.value(key));
    sortByTime(all);
    return all;
}

QList<WorkJournalSummary> WorkJournalStore::summaries()
{
    if (auto list = loadSummaries())
        return *list;
    return m_unsavedSummaries;
}

std::optional<WorkJournalSummary> WorkJournalStore::summary(WorkJournalSummaryKind kind, const QDateTime& periodStart)
{
    for (const WorkJournalSummary& s : summaries())
        if (s.kind == kind && s.periodStart == periodStart)
            return s;
    return std::nullopt;
}

void WorkJournalStore::upsertSummary(const WorkJournalSummary& summary)
{
    if (auto list = loadSummaries()) {
        upsertInto(*list, summary);
        m_summariesCache = *list;
        writeSealed(WorkJournalCoding::encodeSummaries(*list), summariesFile);
    } else {
        upsertInto(m_unsavedSummaries, summary);
        if (!m_waitingForKey) {
            const QString why = QStringLiteral("%1 could not be opened; the summary is kept until it can be").arg(summariesFile);
            setLastError(QStringLiteral("Could not save the work journal: ") + why);
            warn(QStringLiteral("Work journal: write failed: ") + why);
        }
    }
    bump();
}

void WorkJournalStore::pruneSamples(const QDateTime& now)
{
    const QDateTime cutoff = now.addSecs(-retentionSeconds);
    bool changed = false;
    for (const QString& key : storedDayKeys()) {
        const auto list = daySamples(key);
        if (!list)
            continue; // not readable now: left for a later prune
        QList<WorkJournalSample> kept = *list;
        kept.removeIf([&](const WorkJournalSample& s) { return s.timestamp < cutoff; });
        if (kept.size() == list->size())
            continue;
        changed = true;
        if (!kept.isEmpty()) {
            m_dayCache.insert(key, kept);
            writeSealed(WorkJournalCoding::encodeSamples(kept), dayFileName(key));
        } else {
            QFile::remove(QDir(m_directory).filePath(dayFileName(key)));
            m_dayCache.remove(key);
        }
    }
    if (changed)
        bump();
}

void WorkJournalStore::deleteAll()
{
    m_dayCache.clear();
    m_summariesCache = QList<WorkJournalSummary>{};
    m_unsavedDays.clear();
    m_unsavedSummaries.clear();
    m_unwritten.clear();
    QDir(m_directory).removeRecursively();
    m_bound = false;
    m_keys->deleteKey();
    setLastError(std::nullopt);
    bump();
}

bool WorkJournalStore::writeSealed(const QByteArray& plaintext, const QString& fileName)
{
    const auto fail = [&](const QString& why) {
        setLastError(QStringLiteral("Could not save the work journal: ") + why);
        warn(QStringLiteral("Work journal: write failed: ") + why);
        return false;
    };
    const auto key = this->key();
    if (!key) {
        // What was to be written stays in memory (the cache) and is written once the key comes.
        m_unwritten.insert(fileName);
        if (keyComing(key.error()))
            return false;
        return fail(description(key.error()));
    }
    const auto sealed = WorkJournalCrypto::seal(*key, plaintext, nonceSource ? std::optional<QByteArray>(nonceSource()) : std::nullopt,
                                                associatedData(fileName));
    if (!sealed)
        return fail(WorkJournalCrypto::description(sealed.error()));
    if (auto made = AssistantFiles::ensurePrivateDirectory(m_directory); !made)
        return fail(made.error());
    if (auto written = PrivateFile::write(QDir(m_directory).filePath(fileName), *sealed); !written)
        return fail(written.error());
    // The first file of a new folder brings the marker: nothing of an earlier version is there.
    m_unwritten.remove(fileName);
    if (!bindEarlierFiles())
        return fail(QStringLiteral("files of an earlier version could not be sealed again"));
    setLastError(std::nullopt);
    return true;
}

void WorkJournalStore::setLastError(const std::optional<QString>& error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

void WorkJournalStore::bump()
{
    ++m_revision;
    emit revisionChanged(m_revision);
}

#include "moc_WorkJournalStore.cpp"
