#pragma once
// The Dictionary tab: the user's spoken-word corrections, searched, added through their sheet,
// edited in place, switched on or off and deleted, all through the shared `DictionaryManager`
// (which saves them, syncs them and applies them to every dictation). While the dictionary is
// empty a banner explains it with five examples, until it is closed for this showing.

#include "TextProcessing/DictionaryEntry.h"
#include "UI/Kit/ListScreenWidgets.h"

#include <QPointer>

class AddDictionaryEntrySheet;
class DictionaryManager;
class ToggleSwitch;

class DictionaryEntryRow : public InlineEditRow {
    Q_OBJECT
public:
    DictionaryEntryRow(const DictionaryEntry& entry, std::function<void(const DictionaryEntry&)> onUpdate, std::function<void()> onDelete,
                       QWidget* parent = nullptr);

    const DictionaryEntry& entry() const { return m_entry; }
    /// Shows the stored entry; an open edit keeps what was typed.
    void setEntry(const DictionaryEntry& entry);

    /// The entry an inline save makes: the spoken form lower-cased then trimmed, the written
    /// form trimmed (spaces and tabs; line breaks stay); id and switch kept; nothing refused.
    static DictionaryEntry edited(const DictionaryEntry& entry, const QString& original, const QString& corrected);

    ToggleSwitch* toggle() const { return m_toggle; }
    QLineEdit* originalField() const { return m_originalField; }
    QLineEdit* correctedField() const { return m_correctedField; }
    ElidedLabel* originalLabel() const { return m_original; }
    ElidedLabel* correctedLabel() const { return m_corrected; }

private:
    QWidget* fillEditor() override;
    void commitEditor() override;
    void showRecord() override;

    DictionaryEntry m_entry;
    std::function<void(const DictionaryEntry&)> m_onUpdate;
    ToggleSwitch* m_toggle = nullptr;
    ElidedLabel* m_original = nullptr;
    ElidedLabel* m_corrected = nullptr;
    QLineEdit* m_originalField = nullptr;
    QLineEdit* m_correctedField = nullptr;
};

class DictionaryView : public RecordListScreen {
    Q_OBJECT
public:
    /// `manager` default the shared store.
    explicit DictionaryView(DictionaryManager* manager = nullptr, QWidget* parent = nullptr);

    /// The entries whose spoken or written form contains `searchText` (ignoring case; used as
    /// typed), in store order; all of them for an empty text.
    static QList<DictionaryEntry> filteredEntries(const QList<DictionaryEntry>& entries, const QString& searchText);

    DictionaryEntryRow* row(const QUuid& id) const { return qobject_cast<DictionaryEntryRow*>(rowWidget(id)); }
    QList<DictionaryEntryRow*> rows() const;
    void showAddSheet();
    AddDictionaryEntrySheet* addSheet() const;

private:
    void refresh() override;

    DictionaryManager& m_manager;
    QPointer<AddDictionaryEntrySheet> m_sheet;
};
