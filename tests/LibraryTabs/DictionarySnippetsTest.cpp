// The Dictionary and Snippets tabs over the real stores: their rules as tables (filters, the
// input normalisation, isValid, hasChanges, the dot-phrase filter, row titles), and the tabs
// adding, editing, switching and deleting through the JSON files and the sync file, following a
// second computer's changes on that sync file, and keeping an open edit while a merge changes
// its entry.

#include "Base/Theme.h"
#include "Platform/Clock.h"
#include "Platform/CloudKeyValueStore.h"
#include "Platform/SettingsStore.h"
#include "System/PermissionInfo.h"
#include "TextProcessing/DictionaryManager.h"
#include "TextProcessing/SnippetManager.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/MainWindow/Dictionary/AddDictionaryEntrySheet.h"
#include "UI/MainWindow/Dictionary/DictionaryView.h"
#include "UI/MainWindow/Snippets/SnippetEditorSheets.h"
#include "UI/MainWindow/Snippets/SnippetsView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "FakeClock.h"
#include "LibraryTestSupport.h"
#include "UI/UITestSupport.h"

using LibraryTest::read;

namespace {
QString syncFile() { return TestSupport::homeFolder() + "/sync/store.json"; }

/// The stores of a computer on the sync file: this one's are the app's shared stores (the
/// setting points their key-value store at the file), another's are made here.
struct Computer {
    std::unique_ptr<CloudKeyValueStore> cloud;
    DictionaryManager* dictionary = nullptr;
    SnippetManager* snippets = nullptr;

    /// This computer.
    Computer()
    {
        SettingsStore::shared().setString("cloudKeyValueStorePath", syncFile());
        dictionary = &DictionaryManager::shared();
        snippets = &SnippetManager::shared();
    }
    /// Another computer, its data in `dataFolder`; its clock runs a minute ahead, so its changes
    /// are the later ones (the stores keep whole seconds).
    explicit Computer(const QString& dataFolder) : m_clock(QDateTime::currentDateTimeUtc().addSecs(60))
    {
        QDir().mkpath(dataFolder);
        cloud = std::make_unique<CloudKeyValueStore>(syncFile());
        m_dictionary = std::make_unique<DictionaryManager>(dataFolder + "/dictionary.json", cloud.get(), m_clock, DebugConsole::shared());
        m_snippets = std::make_unique<SnippetManager>(dataFolder + "/snippets.json", cloud.get(), m_clock, DebugConsole::shared());
        dictionary = m_dictionary.get();
        snippets = m_snippets.get();
    }

private:
    FakeClock m_clock;
    std::unique_ptr<DictionaryManager> m_dictionary;
    std::unique_ptr<SnippetManager> m_snippets;
};

QString dataFolder() { return TestSupport::homeFolder() + "/data/Halcyra"; }

QJsonArray fileRecords(const QString& name) { return QJsonDocument::fromJson(read(dataFolder() + "/" + name)).array(); }

QJsonArray syncedRecords(const QString& key)
{
    const QJsonObject all = QJsonDocument::fromJson(read(syncFile())).object();
    return QJsonDocument::fromJson(all.value(key).toString().toUtf8()).array();
}
}

// ---- the rules ----------------------------------------------------------------------------------

TEST(DictionaryRules, SearchNormalisationAndValidity)
{
    const QList<DictionaryEntry> entries{DictionaryEntry::make("eye phone", "iPhone"), DictionaryEntry::make("acme corp", "Acme Corp"),
                                         DictionaryEntry::make("q3", "Q3 Roadmap")};
    auto found = [&](const QString& text) {
        QStringList out;
        for (const DictionaryEntry& e : DictionaryView::filteredEntries(entries, text))
            out << e.correctedText;
        return out;
    };
    EXPECT_EQ(found(""), QStringList({"iPhone", "Acme Corp", "Q3 Roadmap"}));
    EXPECT_EQ(found("IPHONE"), QStringList{"iPhone"});
    EXPECT_EQ(found("phone"), QStringList{"iPhone"}) << "through either text";
    EXPECT_EQ(found("acme "), QStringList{"Acme Corp"});
    EXPECT_EQ(found("q3 "), QStringList{"Q3 Roadmap"}) << "a trailing space must be in one of the texts";
    EXPECT_EQ(found("phone "), QStringList{}) << "the search text is not trimmed";
    EXPECT_EQ(found(" "), QStringList({"iPhone", "Acme Corp", "Q3 Roadmap"}));

    struct Case {
        QString original, corrected;
        bool valid;
        QString savedOriginal, savedCorrected;
    };
    const Case cases[] = {
        {"", "", false, "", ""},
        {"   ", "Acme", false, "", "Acme"},
        {"acme", " \t ", false, "acme", ""},
        {" Acme", "Acme", true, "acme", "Acme"},
        {"roadmap", "Q3 Roadmap\t", true, "roadmap", "Q3 Roadmap"},
        {"Q3  Roadmap", "Q3  Roadmap", true, "q3  roadmap", "Q3  Roadmap"},
        {"two\nlines", "x", true, "two\nlines", "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddDictionaryEntrySheet::isValid(c.original, c.corrected), c.valid) << c.original.toStdString();
        const DictionaryEntry made = AddDictionaryEntrySheet::makeEntry(c.original, c.corrected);
        EXPECT_EQ(made.originalText, c.savedOriginal);
        EXPECT_EQ(made.correctedText, c.savedCorrected);
        EXPECT_TRUE(made.isEnabled);
        // The inline edit normalises the same way, keeps the id and the switch, refuses nothing.
        DictionaryEntry off = DictionaryEntry::make("x", "y", false);
        const DictionaryEntry edited = DictionaryEntryRow::edited(off, c.original, c.corrected);
        EXPECT_EQ(edited.originalText, c.savedOriginal);
        EXPECT_EQ(edited.correctedText, c.savedCorrected);
        EXPECT_EQ(edited.id, off.id);
        EXPECT_FALSE(edited.isEnabled);
    }
    EXPECT_TRUE(AddDictionaryEntrySheet::showsPreview("   ", "x")) << "the preview tests the texts as typed";
    EXPECT_FALSE(AddDictionaryEntrySheet::showsPreview("a", ""));
    EXPECT_NE(AddDictionaryEntrySheet::makeEntry("a", "b").id, AddDictionaryEntrySheet::makeEntry("a", "b").id);
}

TEST(SnippetRules, FiltersValidityChangesAndTitles)
{
    EXPECT_EQ(SnippetEditorSheet::filterDotPhrase("My.Sig Line"), "mysigline");
    EXPECT_EQ(SnippetEditorSheet::filterDotPhrase("a\tb"), "a\tb") << "tabs stay";
    EXPECT_EQ(Snippet::make("t", "c", SnippetEditorSheet::filterDotPhrase("My.Sig Line"), "").dotPhrase, ".mysigline");
    EXPECT_EQ(Snippet::make("t", "c", "", "").dotPhrase, "") << "never a lone dot";
    EXPECT_EQ(Snippet::make("t", "c", "", "  Add My LinkedIn ").voiceTrigger, "add my linkedin");
    EXPECT_EQ(Snippet::make("t", "\n\n", "", "").content, "\n\n") << "line breaks stay";

    EXPECT_FALSE(SnippetEditorSheet::isValid("   ", "content"));
    EXPECT_FALSE(SnippetEditorSheet::isValid("title", " \t "));
    EXPECT_TRUE(SnippetEditorSheet::isValid("title", "\n\n"));
    EXPECT_TRUE(SnippetEditorSheet::isValid("title", "content")) << "no dot phrase or trigger needed";

    EXPECT_FALSE(SnippetEditorSheet::showsPreview("", "", "content"));
    EXPECT_FALSE(SnippetEditorSheet::showsPreview("sig", "", ""));
    EXPECT_TRUE(SnippetEditorSheet::showsPreview("", "x", "   "));

    const Snippet sig = Snippet::make("Signature", "Best", ".sig", "add my signature");
    struct Case {
        const char* what;
        QString title, dot, trigger, content;
        bool changed;
    };
    const Case cases[] = {
        {"as opened", "Signature", "sig", "add my signature", "Best", false},
        {"a letter more", "Signature!", "sig", "add my signature", "Best", true},
        {"the dot phrase", "Signature", "sigs", "add my signature", "Best", true},
        {"the trigger's case", "Signature", "sig", "Add my signature", "Best", true},
        {"the content", "Signature", "sig", "add my signature", "Best ", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SnippetEditorSheet::hasChanges(sig, c.title, c.dot, c.trigger, c.content), c.changed) << c.what;
    const Snippet noDot = Snippet{QUuid::createUuid(), "T", "C", "", "", true, {}};
    EXPECT_FALSE(SnippetEditorSheet::hasChanges(noDot, "T", "", "", "C")) << "an empty field is no change of an empty phrase";
    const Snippet stored{QUuid::createUuid(), "T", "C", "sig", "", true, {}};
    EXPECT_EQ(SnippetEditorSheet::fieldDotPhrase(stored.dotPhrase), "sig");
    EXPECT_TRUE(SnippetEditorSheet::hasChanges(stored, "T", "sig", "", "C")) << "a stored phrase without its dot: Save at once";
    EXPECT_EQ(SnippetEditorSheet::fieldDotPhrase("..x"), ".x") << "one leading dot only";

    EXPECT_EQ(SnippetRow::rowTitle(Snippet{{}, "Title", "c", ".d", "v", true, {}}), "Title");
    EXPECT_EQ(SnippetRow::rowTitle(Snippet{{}, "", "c", ".d", "v", true, {}}), "v");
    EXPECT_EQ(SnippetRow::rowTitle(Snippet{{}, "", "c", ".d", "", true, {}}), ".d");
    EXPECT_EQ(SnippetRow::rowTitle(Snippet{{}, "", "c", "", "", true, {}}), "");

    const QList<Snippet> all{sig, Snippet::make("Address", "221 Harbour Street", ".addr", "")};
    auto found = [&](const QString& text) {
        QStringList out;
        for (const Snippet& s : SnippetsView::filteredSnippets(all, text))
            out << s.title;
        return out;
    };
    EXPECT_EQ(found(".SIG"), QStringList{"Signature"}) << "the dot phrase with its dot, any case";
    EXPECT_EQ(found(".sig "), QStringList{});
    EXPECT_EQ(found("harbour"), QStringList{"Address"}) << "the content";
    EXPECT_EQ(found("MY SIGNATURE"), QStringList{"Signature"}) << "the voice trigger";
}

// ---- the Dictionary tab ---------------------------------------------------------------------------

// The hints a new user reads promise only what this desktop does: no other platform's products
// in the examples, no typed dot phrase expanding (nothing watches typing for them), and no voice
// cloning behind the microphone (it has no runtime here).
TEST(DictionaryAndSnippetHints, NameOnlyWhatWorksHere)
{
    QStringList examples;
    for (const DictionaryEntry& e : DictionaryEntry::examples())
        examples << e.originalText + " -> " + e.correctedText;
    AddSnippetSheet add([](const Snippet&) {});
    QStringList tip;
    for (QLabel* l : add.tip()->findChildren<QLabel*>())
        tip << l->text();
    const PermissionInfo microphone(PermissionType::microphone);
    const struct {
        const char* what;
        QString text;
        QStringList absent;
        QStringList present;
    } rows[] = {
        {"dictionary examples", examples.join('\n'), {"iPhone", "MacBook", "SwiftUI", "eye phone", "mac book"}, {}},
        {"add snippet tip", tip.join(' '), {"instantly", "Type a dot phrase"}, {"voice trigger"}},
        {"microphone help", microphone.detailedDescription + ' ' + microphone.whyNeeded, {"clon"}, {"dictation", "meeting"}},
    };
    for (const auto& row : rows) {
        EXPECT_FALSE(row.text.trimmed().isEmpty()) << row.what;
        for (const QString& word : row.absent)
            EXPECT_FALSE(row.text.contains(word, Qt::CaseInsensitive)) << row.what << ": " << row.text.toStdString();
        for (const QString& word : row.present)
            EXPECT_TRUE(row.text.contains(word, Qt::CaseInsensitive)) << row.what << ": " << row.text.toStdString();
    }
}

TEST(DictionaryTab, AddEditSwitchAndDeleteReachTheFileAndTheSyncFile)
{
    Computer here;
    DictionaryView view;
    view.resize(900, 600);
    view.show();
    EXPECT_TRUE(view.showsBanner());
    EXPECT_TRUE(view.showsEmptyState());
    QTest::keyClicks(view.searchField()->field(), "zzz");
    EXPECT_TRUE(view.showsEmptyState()) << "an empty store shows the empty state whatever the search";
    EXPECT_FALSE(view.showsNoMatches());
    view.searchField()->field()->clear();

    // Add through the sheet.
    view.addButton()->click();
    AddDictionaryEntrySheet* sheet = view.addSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    EXPECT_FALSE(sheet->preview()->isVisibleTo(sheet));
    QTest::keyClicks(sheet->originalField(), " Acme");
    QTest::keyClicks(sheet->correctedField(), "Acme Inc.\t");
    EXPECT_TRUE(sheet->preview()->isVisibleTo(sheet));
    QTest::keyClick(sheet->correctedField(), Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible()) << "Return neither saves nor closes";
    sheet->saveButton()->click();
    settle();
    EXPECT_EQ(view.addSheet(), nullptr);
    ASSERT_EQ(here.dictionary->entries().size(), 1);
    EXPECT_EQ(here.dictionary->entries()[0].originalText, "acme");
    EXPECT_EQ(here.dictionary->entries()[0].correctedText, "Acme Inc.");
    EXPECT_FALSE(view.showsBanner()) << "an entry exists";
    EXPECT_FALSE(view.showsEmptyState());
    EXPECT_EQ(fileRecords("dictionary.json").size(), 1);
    EXPECT_EQ(syncedRecords("SyncedDictionary_v1").size(), 1);

    // Edit in place; Cancel keeps the entry, Edit refills from it.
    DictionaryEntryRow* row = view.rows().at(0);
    row->setHovered(true);
    EXPECT_TRUE(row->editButton()->isVisible());
    row->editButton()->click();
    row->originalField()->setText("something else");
    row->cancelButton()->click();
    EXPECT_EQ(here.dictionary->entries()[0].originalText, "acme");
    row->editButton()->click();
    EXPECT_EQ(row->originalField()->text(), "acme");
    row->originalField()->setText(" Acme Corp ");
    row->correctedField()->setText(" Acme Corp ");
    row->saveButton()->click();
    settle();
    EXPECT_EQ(here.dictionary->entries()[0].originalText, "acme corp");
    EXPECT_EQ(here.dictionary->entries()[0].correctedText, "Acme Corp");
    EXPECT_EQ(fileRecords("dictionary.json")[0].toObject().value("originalText").toString(), "acme corp");

    // Switch off: dimmed in place, stored.
    row->toggle()->click();
    settle();
    EXPECT_FALSE(here.dictionary->entries()[0].isEnabled);
    EXPECT_FALSE(fileRecords("dictionary.json")[0].toObject().value("isEnabled").toBool());
    EXPECT_EQ(row->correctedLabel()->palette().color(QPalette::WindowText), Theme::themeTextTertiary());
    EXPECT_FALSE(syncedRecords("SyncedDictionary_v1")[0].toObject().value("isEnabled").toBool());

    // No matches while the store holds entries.
    QTest::keyClicks(view.searchField()->field(), "xyz");
    EXPECT_TRUE(view.showsNoMatches());
    view.searchField()->field()->clear();

    // Delete at once; the banner and the empty state come back.
    const QString id = here.dictionary->entries()[0].id.toString(QUuid::WithoutBraces).toUpper();
    view.rows().at(0)->setHovered(true);
    view.rows().at(0)->deleteButton()->click();
    settle();
    EXPECT_TRUE(here.dictionary->entries().isEmpty());
    EXPECT_TRUE(view.showsBanner());
    EXPECT_TRUE(view.showsEmptyState());
    EXPECT_EQ(fileRecords("dictionary.json").size(), 0);
    const QJsonObject sync = QJsonDocument::fromJson(read(syncFile())).object();
    EXPECT_TRUE(sync.value("DeletedDictionaryIDs_v1").toArray().contains(id));

    // A closed banner stays closed for this showing only.
    view.banner()->closeButton()->click();
    EXPECT_FALSE(view.showsBanner());
    EXPECT_TRUE(view.showsEmptyState());
    DictionaryView again;
    EXPECT_TRUE(again.showsBanner());
}

TEST(DictionaryTab, ASecondComputerOnTheSyncFileChangesTheRowsAndAnOpenEditKeepsItsText)
{
    Computer here;
    Computer there(TestSupport::homeFolder() + "/other/Halcyra");
    const DictionaryEntry acme = DictionaryEntry::make("acme", "Acme");
    here.dictionary->addEntry(acme);
    DictionaryView view;
    view.show();
    ASSERT_TRUE(TestSupport::waitFor([&] { return there.cloud->synchronize() && there.dictionary->entries().size() == 1; }));

    // Typing in an open edit...
    DictionaryEntryRow* row = view.row(acme.id);
    ASSERT_NE(row, nullptr);
    row->beginEditing();
    row->correctedField()->setText("ACME typed here");

    // ...while the other computer switches the entry off and adds one.
    DictionaryEntry changed = there.dictionary->entries()[0];
    changed.isEnabled = false;
    there.dictionary->updateEntry(changed);
    there.dictionary->addEntry(DictionaryEntry::make("post gress", "PostgreSQL"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return view.rows().size() == 2; }, std::chrono::seconds(10))) << "the other computer's entry shows";
    ASSERT_TRUE(TestSupport::waitFor([&] { return !here.dictionary->entries()[0].isEnabled; }, std::chrono::seconds(10)));
    EXPECT_EQ(view.row(acme.id), row) << "the same row";
    EXPECT_TRUE(row->isEditing());
    EXPECT_EQ(row->correctedField()->text(), "ACME typed here") << "what was typed stays";
    EXPECT_FALSE(row->toggle()->isChecked()) << "the switch follows the merge";
    EXPECT_EQ(view.rows()[1]->entry().correctedText, "PostgreSQL");
}

// ---- the Snippets tab -----------------------------------------------------------------------------

TEST(SnippetsTab, AddEditSwitchExpandAndDeleteReachTheFileAndTheSyncFile)
{
    Computer here;
    Computer there(TestSupport::homeFolder() + "/other/Halcyra");
    SnippetsView view;
    view.resize(900, 600);
    view.show();
    EXPECT_TRUE(view.showsBanner());
    EXPECT_TRUE(view.showsEmptyState());

    view.addButton()->click();
    AddSnippetSheet* add = view.addSheet();
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->tip()->isVisibleTo(add));
    QTest::keyClicks(add->titleField(), "  Signature ");
    QTest::keyClicks(add->dotPhraseField(), "My.Sig Line");
    EXPECT_EQ(add->dotPhraseField()->text(), "mysigline") << "dots and spaces go as one types";
    QTest::keyClicks(add->voiceTriggerField(), " Add My Signature ");
    EXPECT_FALSE(add->saveButton()->isEnabled());
    EXPECT_FALSE(add->preview()->isVisibleTo(add)) << "no content yet";
    add->contentField()->insertPlainText("Best regards,\nAlex");
    EXPECT_TRUE(add->preview()->isVisibleTo(add));
    EXPECT_TRUE(add->saveButton()->isEnabled());
    add->saveButton()->click();
    settle();
    ASSERT_EQ(here.snippets->snippets().size(), 1);
    const Snippet saved = here.snippets->snippets()[0];
    EXPECT_EQ(saved.title, "Signature");
    EXPECT_EQ(saved.dotPhrase, ".mysigline");
    EXPECT_EQ(saved.voiceTrigger, "add my signature");
    EXPECT_EQ(saved.content, "Best regards,\nAlex");
    EXPECT_EQ(fileRecords("snippets.json").size(), 1);
    EXPECT_EQ(syncedRecords("SyncedSnippets_v1").size(), 1);
    ASSERT_TRUE(TestSupport::waitFor([&] { return there.cloud->synchronize() && there.snippets->snippets().size() == 1; }));

    // The row: chips, collapse and expand, the buttons while hovered.
    SnippetRow* row = view.rows().at(0);
    EXPECT_EQ(row->titleLabel()->fullText(), "Signature");
    EXPECT_TRUE(row->dotPhraseChip()->isVisibleTo(row));
    EXPECT_EQ(row->dotPhraseChip()->text(), ".mysigline");
    EXPECT_EQ(row->contentLabel()->maxLines(), 1);
    EXPECT_FALSE(row->expandButton()->isVisible());
    row->setHovered(true);
    EXPECT_TRUE(row->expandButton()->isVisible());
    row->expandButton()->click();
    EXPECT_TRUE(row->isExpanded());
    EXPECT_EQ(row->contentLabel()->maxLines(), 0);
    EXPECT_EQ(row->contentLabel()->text(), "Best regards,\nAlex");

    // Edit: the dot phrase shows without its dot; Save only once something changed.
    row->editButton()->click();
    EditSnippetSheet* edit = row->editSheet();
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->tip());
    EXPECT_EQ(edit->dotPhraseField()->text(), "mysigline");
    EXPECT_FALSE(edit->saveButton()->isEnabled());
    QTest::keyClicks(edit->titleField(), "!");
    EXPECT_TRUE(edit->saveButton()->isEnabled());
    QTest::keyClick(edit->titleField(), Qt::Key_Backspace);
    EXPECT_FALSE(edit->saveButton()->isEnabled());
    EXPECT_FALSE(edit->saveButton()->toolTip().isEmpty()) << "it says why";
    edit->contentField()->setPlainText("Cheers,\nAlex");
    edit->saveButton()->click();
    settle();
    EXPECT_EQ(here.snippets->snippets()[0].content, "Cheers,\nAlex");
    EXPECT_EQ(here.snippets->snippets()[0].id, saved.id);
    EXPECT_TRUE(row->isExpanded()) << "the row keeps its state";

    // Switching here is stored; the other computer's later switch-off comes back here.
    row->toggle()->click();
    settle();
    EXPECT_FALSE(here.snippets->snippets()[0].isEnabled);
    EXPECT_EQ(row->titleLabel()->palette().color(QPalette::WindowText), Theme::themeTextTertiary()) << "dimmed in its place";
    row->toggle()->click();
    settle();
    EXPECT_TRUE(here.snippets->snippets()[0].isEnabled);
    EXPECT_TRUE(fileRecords("snippets.json")[0].toObject().value("isEnabled").toBool());
    Snippet off = there.snippets->snippets()[0];
    off.isEnabled = false;
    there.snippets->updateSnippet(off);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !here.snippets->snippets()[0].isEnabled; }, std::chrono::seconds(10)));
    EXPECT_FALSE(row->toggle()->isChecked());

    // Delete from a filtered list.
    QTest::keyClicks(view.searchField()->field(), ".MYSIG");
    ASSERT_EQ(view.rows().size(), 1);
    view.rows()[0]->setHovered(true);
    view.rows()[0]->deleteButton()->click();
    settle();
    EXPECT_TRUE(here.snippets->snippets().isEmpty());
    EXPECT_TRUE(view.showsEmptyState());
    EXPECT_TRUE(QJsonDocument::fromJson(read(syncFile())).object().value("DeletedSnippetIDs_v1").toArray().contains(
        saved.id.toString(QUuid::WithoutBraces).toUpper()));
}
