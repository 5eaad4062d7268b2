#include "TextProcessing/DictionaryManager.h"
#include "Platform/Clock.h"

#include "Base/DebugConsole.h"
#include "Platform/AppPaths.h"
#include "Platform/CloudKeyValueStore.h"
#include "Platform/SharedRegistry.h"
#include "TextProcessing/DictionaryFormats.h"
#include "TextProcessing/DictionarySyncManager.h"


const QList<DictionaryEntry>& DictionarySyncTraits::records(const DictionaryManager& owner) { return owner.entries(); }
void DictionarySyncTraits::replaceAndWrite(DictionaryManager& owner, const QList<DictionaryEntry>& merged) { owner.replaceEntries(merged); }

DictionaryManager::DictionaryManager(QString storagePath, CloudKeyValueStore* store, Clock& clock, DebugConsole& debug, QObject* parent)
    : QObject(parent),
      m_list(std::move(storagePath), clock, debug,
             {QStringLiteral("dictionary.json"), QStringLiteral("started an empty dictionary"), QStringLiteral("entry"), QStringLiteral("entries")})
{
    m_list.load();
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

void DictionaryManager::addEntry(const DictionaryEntry& record)
{
    m_list.add(record);
    emit entriesChanged();
    m_sync->pushToCloud();
}

void DictionaryManager::updateEntry(const DictionaryEntry& record)
{
    if (!m_list.update(record))
        return;
    emit entriesChanged();
    m_sync->pushToCloud();
}

void DictionaryManager::deleteEntry(const DictionaryEntry& record)
{
    m_list.remove(record.id);
    emit entriesChanged();
    m_sync->recordDeletion(record.id);
    m_sync->pushToCloud();
}

QString DictionaryManager::applyCorrections(const QString& text) const
{
    QString result = text;
    for (const auto& entry : m_list.records())
        if (entry.isEnabled && !entry.originalText.isEmpty())
            result = DictionaryFormats::replacePhrase(result, entry.originalText, entry.correctedText);
    return result;
}

void DictionaryManager::replaceEntries(const QList<DictionaryEntry>& records)
{
    m_list.replace(records);
    emit entriesChanged();
}

#include "moc_DictionaryManager.cpp"
