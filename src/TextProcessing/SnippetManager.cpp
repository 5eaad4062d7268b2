#include "TextProcessing/SnippetManager.h"

#include "App/DebugConsole.h"
#include "Platform/AppPaths.h"
#include "Platform/CloudKeyValueStore.h"
#include "Platform/SharedRegistry.h"
#include "TextProcessing/DictionaryFormats.h"
#include "TextProcessing/SnippetSyncManager.h"

#include <QFileInfo>

const QList<Snippet>& SnippetSyncTraits::records(const SnippetManager& owner) { return owner.snippets(); }
void SnippetSyncTraits::replaceAndWrite(SnippetManager& owner, const QList<Snippet>& merged) { owner.replaceSnippets(merged); }

SnippetManager::SnippetManager(QString storagePath, CloudKeyValueStore* store, Clock& clock, DebugConsole& debug, QObject* parent)
    : QObject(parent), m_path(std::move(storagePath)), m_clock(clock), m_debug(debug)
{
    (void)AppPaths::ensureFolder(QFileInfo(m_path).absolutePath());
    load();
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

void SnippetManager::load()
{
    const QDateTime readingTime = DictionaryFormats::stamp(m_clock);
    QList<Snippet> loaded;
    const auto file = DictionaryFormats::readListFile(m_path, [&](const QJsonValue& value) {
        auto entry = Snippet::fromJson(value, readingTime);
        if (entry)
            loaded << *entry;
        return entry.has_value();
    }, readingTime.toSecsSinceEpoch());
    m_snippets = loaded;
    const QString category = QStringLiteral("Personalization");
    if (file.unreadable) {
        m_debug.log(QStringLiteral("snippets.json could not be read; kept it as %1 and started with no snippets").arg(file.keptAside),
                    DebugConsole::LogLevel::warning, category);
    } else if (file.skipped > 0) {
        m_debug.log(QStringLiteral("Skipped %1 unreadable snippet%2 in snippets.json (kept %3); the original is kept as %4")
                        .arg(file.skipped).arg(file.skipped == 1 ? QString() : QStringLiteral("s"))
                        .arg(loaded.size()).arg(file.keptAside),
                    DebugConsole::LogLevel::warning, category);
        writeFile();
    }
}

void SnippetManager::writeFile()
{
    QJsonArray records;
    for (const auto& entry : m_snippets)
        records.append(entry.toJson());
    if (auto error = DictionaryFormats::writeListFile(m_path, records))
        m_debug.log(*error, DebugConsole::LogLevel::warning, QStringLiteral("Personalization"));
}

void SnippetManager::addSnippet(const Snippet& entry)
{
    Snippet copy = entry;
    copy.lastModified = DictionaryFormats::stamp(m_clock);
    m_snippets.append(copy);
    emit snippetsChanged();
    writeFile();
    m_sync->pushToCloud();
}

void SnippetManager::updateSnippet(const Snippet& entry)
{
    for (auto& existing : m_snippets) {
        if (existing.id != entry.id)
            continue;
        existing = entry;
        existing.lastModified = DictionaryFormats::stamp(m_clock);
        emit snippetsChanged();
        writeFile();
        m_sync->pushToCloud();
        return;
    }
}

void SnippetManager::deleteSnippet(const Snippet& entry)
{
    const QUuid id = entry.id;
    m_snippets.removeIf([&](const Snippet& e) { return e.id == id; });
    emit snippetsChanged();
    m_sync->recordDeletion(id);
    writeFile();
    m_sync->pushToCloud();
}

QString SnippetManager::expandVoiceTriggers(const QString& text) const
{
    QString result = text;
    for (const auto& snippet : m_snippets)
        if (snippet.isEnabled && !snippet.voiceTrigger.isEmpty())
            result = DictionaryFormats::replacePhrase(result, snippet.voiceTrigger, snippet.content);
    return result;
}

void SnippetManager::replaceSnippets(const QList<Snippet>& entries)
{
    m_snippets = entries;
    emit snippetsChanged();
    writeFile();
}
