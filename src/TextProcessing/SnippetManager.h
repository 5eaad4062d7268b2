#pragma once
// The snippets: saved texts inserted by speaking their voice trigger, kept in "snippets.json" in
// the data folder (older files with "triggerPhrase"/"expansion" are read) and synced to the
// user's other computers (`syncManager`). Main thread only.
//
// The file is written whole (temporary file, then rename) after every change. Reading skips
// records that do not decode instead of dropping the whole list; the original file is then kept
// aside, and a file that is not a JSON array at all is moved aside, so no snippet is ever lost by
// writing the list back.

#include <QObject>
#include <memory>

class Clock;
#include "TextProcessing/Snippet.h"
#include "TextProcessing/PersonalRecordList.h"

class CloudKeyValueStore;
class DebugConsole;
class SnippetSyncManager;

class SnippetManager : public QObject {
    Q_OBJECT
public:
    /// `store` null: no sync. The sync manager is created (and its first merge run) here.
    SnippetManager(QString storagePath, CloudKeyValueStore* store, Clock& clock, DebugConsole& debug, QObject* parent = nullptr);
    ~SnippetManager() override;
    /// `<data folder>/snippets.json` over the default key-value store.
    static SnippetManager& shared();

    const QList<Snippet>& snippets() const { return m_list.records(); }
    QString storageURL() const { return m_list.path(); }
    SnippetSyncManager& syncManager() { return *m_sync; }

    /// Appends a copy stamped now (no check for an existing id), writes, pushes.
    void addSnippet(const Snippet& snippet);
    /// Replaces the first snippet with the same id by a copy stamped now, writes, pushes;
    /// nothing when the id is not in the list.
    void updateSnippet(const Snippet& snippet);
    /// Removes every snippet with the snippet's id, records the deletion for sync (also when
    /// nothing was removed), writes, pushes.
    void deleteSnippet(const Snippet& snippet);

    /// Replaces each enabled snippet's voice trigger by its content, in list order; content
    /// inserted by one snippet is searched by the later ones.
    QString expandVoiceTriggers(const QString& text) const;

    /// The list a sync merge produced: replaces `snippets` and writes the file.
    void replaceSnippets(const QList<Snippet>& snippets);

signals:
    void snippetsChanged();

private:
    PersonalRecordList<Snippet> m_list;
    std::unique_ptr<SnippetSyncManager> m_sync;
};
