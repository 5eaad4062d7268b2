#include "TextProcessing/DictionaryManager.h"

#include "App/DebugConsole.h"
#include "Platform/AppPaths.h"
#include "Platform/CloudKeyValueStore.h"
#include "Platform/SharedRegistry.h"
#include "TextProcessing/DictionaryFormats.h"
#include "TextProcessing/DictionarySyncManager.h"

#include <QFileInfo>

const QList<DictionaryEntry>& DictionarySyncTraits::records(const DictionaryManager& owner) { return owner.entries(); }
void DictionarySyncTraits::replaceAndWrite(DictionaryManager& owner, const QList<DictionaryEntry>& merged) { owner.replaceEntries(merged); }

DictionaryManager::DictionaryManager(QString storagePath, CloudKeyValueStore* store, Clock& clock, DebugConsole& debug, QObject* parent)
    : QObject(parent), m_path(std::move(storagePath)), m_clock(clock), m_debug(debug)
{
    (void)AppPaths::ensureFolder(QFileInfo(m_path).absolutePath());
    load();
    m_sync = std::make_unique<DictionarySyncManager>(*this, store);
}

DictionaryManager::~DictionaryManager() = default;

DictionaryManager& DictionaryManager::shared()
{
    return SharedRegistry::get<DictionaryManager>([] {
        return std::make_unique<DictionaryManager>(AppPaths::dataFolder() + QStringLiteral("/dictionary.json"),
                                                   CloudKeyValueStore::defaultStore(), Clock::shared(), DebugConsole::shared());
    });
}

void DictionaryManager::load()
{
    const QDateTime readingTime = DictionaryFormats::stamp(m_clock);
    QList<DictionaryEntry> loaded;
    const auto file = DictionaryFormats::readListFile(m_path, [&](const QJsonValue& value) {
        auto entry = DictionaryEntry::fromJson(value, readingTime);
        if (entry)
            loaded << *entry;
        return entry.has_value();
    }, readingTime.toSecsSinceEpoch());
    m_entries = loaded;
    const QString category = QStringLiteral("Personalization");
    if (file.unreadable) {
        m_debug.log(QStringLiteral("dictionary.json could not be read; kept it as %1 and started an empty dictionary").arg(file.keptAside),
                    DebugConsole::LogLevel::warning, category);
    } else if (file.skipped > 0) {
        m_debug.log(QStringLiteral("Skipped %1 unreadable entr%2 in dictionary.json (kept %3 entries); the original is kept as %4")
                        .arg(file.skipped).arg(file.skipped == 1 ? QStringLiteral("y") : QStringLiteral("ies"))
                        .arg(loaded.size()).arg(file.keptAside),
                    DebugConsole::LogLevel::warning, category);
        writeFile();
    }
}

void DictionaryManager::writeFile()
{
    QJsonArray records;
    for (const auto& entry : m_entries)
        records.append(entry.toJson());
    if (auto error = DictionaryFormats::writeListFile(m_path, records))
        m_debug.log(*error, DebugConsole::LogLevel::warning, QStringLiteral("Personalization"));
}

void DictionaryManager::addEntry(const DictionaryEntry& entry)
{
    DictionaryEntry copy = entry;
    copy.lastModified = DictionaryFormats::stamp(m_clock);
    m_entries.append(copy);
    emit entriesChanged();
    writeFile();
    m_sync->pushToCloud();
}

void DictionaryManager::updateEntry(const DictionaryEntry& entry)
{
    for (auto& existing : m_entries) {
        if (existing.id != entry.id)
            continue;
        existing = entry;
        existing.lastModified = DictionaryFormats::stamp(m_clock);
        emit entriesChanged();
        writeFile();
        m_sync->pushToCloud();
        return;
    }
}

void DictionaryManager::deleteEntry(const DictionaryEntry& entry)
{
    const QUuid id = entry.id;
    m_entries.removeIf([&](const DictionaryEntry& e) { return e.id == id; });
    emit entriesChanged();
    m_sync->recordDeletion(id);
    writeFile();
    m_sync->pushToCloud();
}

QString DictionaryManager::applyCorrections(const QString& text) const
{
    QString result = text;
    for (const auto& entry : m_entries)
        if (entry.isEnabled && !entry.originalText.isEmpty())
            result = DictionaryFormats::replacePhrase(result, entry.originalText, entry.correctedText);
    return result;
}

void DictionaryManager::replaceEntries(const QList<DictionaryEntry>& entries)
{
    m_entries = entries;
    emit entriesChanged();
    writeFile();
}
