#include "TextProcessing/SnippetManager.h"
#include "Platform/Clock.h"

#include "Base/DebugConsole.h"
#include "Platform/AppPaths.h"
#include "Platform/CloudKeyValueStore.h"
#include "Platform/SharedRegistry.h"
#include "TextProcessing/DictionaryFormats.h"
#include "TextProcessing/SnippetSyncManager.h"


const QList<Snippet>& SnippetSyncTraits::records(const SnippetManager& owner) { return owner.snippets(); }
void SnippetSyncTraits::replaceAndWrite(SnippetManager& owner, const QList<Snippet>& merged) { owner.replaceSnippets(merged); }

SnippetManager::SnippetManager(QString storagePath, CloudKeyValueStore* store, Clock& clock, DebugConsole& debug, QObject* parent)
    : QObject(parent),
      m_list(std::move(storagePath), clock, debug,
             {QStringLiteral("snippets.json"), QStringLiteral("started with no snippets"), QStringLiteral("snippet"), QStringLiteral("snippets")})
{
    m_list.load();
    m_sync = std::make_unique<SnippetSyncManager>(*this, store);
}

SnippetManager::~SnippetManager() = default;

SnippetManager& SnippetManager::shared()
{
    return SharedRegistry::get<SnippetManager>([] {
        return std::make_unique<SnippetManager>(AppPaths::dataFolder() + QStringLiteral("/snippets.json"),
                                                   CloudKeyValueStore::defaultStore(), Clock::shared(), DebugConsole::shared());
    });
}

void SnippetManager::addSnippet(const Snippet& record)
{
    m_list.add(record);
    emit snippetsChanged();
    m_sync->pushToCloud();
}

void SnippetManager::updateSnippet(const Snippet& record)
{
    if (!m_list.update(record))
        return;
    emit snippetsChanged();
    m_sync->pushToCloud();
}

void SnippetManager::deleteSnippet(const Snippet& record)
{
    m_list.remove(record.id);
    emit snippetsChanged();
    m_sync->recordDeletion(record.id);
    m_sync->pushToCloud();
}

QString SnippetManager::expandVoiceTriggers(const QString& text) const
{
    QString result = text;
    for (const auto& snippet : m_list.records())
        if (snippet.isEnabled && !snippet.voiceTrigger.isEmpty())
            result = DictionaryFormats::replacePhrase(result, snippet.voiceTrigger, snippet.content);
    return result;
}

void SnippetManager::replaceSnippets(const QList<Snippet>& records)
{
    m_list.replace(records);
    emit snippetsChanged();
}

#include "moc_SnippetManager.cpp"
