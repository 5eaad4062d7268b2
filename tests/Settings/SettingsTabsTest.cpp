// The tabs of the first half: language families and the reset on a model change, diarization
// options, transcription defaults, tags, storage status, the About and Feedback values, and
// summary prompts saved into the SQLite record store.

#include "Store/CustomSummaryPrompt.h"
#include "Store/ModelContainer.h"
#include "UI/Settings/AboutSettingsTab.h"
#include "UI/Settings/CloudSyncMonitor.h"
#include "Platform/CloudKeyValueStore.h"
#include "UI/Settings/CustomPromptsSettingsTab.h"
#include "UI/Settings/DiarizationSettingsTab.h"
#include "UI/Settings/FeedbackSettingsTab.h"
#include "UI/Settings/LanguageSettingsTab.h"
#include "UI/Kit/PhoneAppSection.h"
#include "UI/Settings/StorageSettingsTab.h"
#include "UI/Settings/TagsSettingsTab.h"
#include "UI/Settings/TranscriptionsSettingsTab.h"
#include "UI/Kit/BuildInfo.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Kit/SettingsTable.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include "SettingsWorld.h"

using Language = LanguageSettingsPlaceholder;

TEST(LanguageSettings, FamiliesListsAndNotes)
{
    const struct {
        const char* model;
        const char* family;
        int rows;
        const char* first;
    } cases[] = {
        {"parakeet-tdt-v3", "parakeet", 26, "auto"},       {"nemotron-streaming-ml-2240", "nemotron-ml", 9, "auto"},
        {"nemotron-streaming-en-560", "nemotron", 1, "en"}, {"whisper-large-v3-turbo", "whisper", 101, "auto"},
        {"parakeet-whisper-hybrid", "parakeet", 26, "auto"}, {"", "parakeet", 26, "auto"},
        {"Whisper-small", "parakeet", 26, "auto"},
    };
    for (const auto& c : cases) {
        const QString family = Language::engineFamily(c.model);
        EXPECT_EQ(family, c.family) << c.model;
        EXPECT_EQ(Language::supportedLanguages(family).size(), c.rows) << c.model;
        EXPECT_EQ(Language::supportedLanguages(family).first().first, c.first) << c.model;
    }
    const auto& whisper = Language::supportedLanguages("whisper");
    QStringList codes;
    for (const auto& l : whisper)
        codes << l.first;
    QStringList sorted = codes.mid(1);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(codes.mid(1), sorted);
    EXPECT_TRUE(whisper.contains(Language::Language{"yue", "Cantonese"}));
    EXPECT_TRUE(whisper.contains(Language::Language{"ht", "Haitian Creole"}));
    EXPECT_EQ(Language::engineDescription("parakeet"), "Parakeet V3 supports 25 European languages");
    EXPECT_EQ(Language::engineDescription("whisper"), "Whisper supports 99+ languages");
}

TEST(LanguageSettings, ValidationKeepsListedLanguagesAndResetsToTheListsFirstRow)
{
    const struct {
        const char* model;
        const char* current;
        const char* kept;
    } cases[] = {
        {"parakeet-tdt-v3", "ja", "auto"},          {"nemotron-streaming-ml-2240", "ja", "ja"}, {"nemotron-streaming-en-560", "en", "en"},
        {"nemotron-streaming-en-560", "fr", "en"},  {"whisper-small", "en-US", "auto"},        {"whisper-small", "haw", "haw"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Language::validatedLanguage(c.model, c.current), c.kept) << c.model << " " << c.current;
}

TEST(LanguageSettings, AModelChangeWhileShownResetsALanguageTheFamilyLacks)
{
    SettingsWorld w;
    SettingsStore& s = w.world.store();
    s.setString("selectedSTTModel", "whisper-small");
    s.setString("selectedLanguage", "ja");
    w.open();
    auto* tab = w.show<Language>(SettingsTab::language);
    auto* picker = tab->findChild<QComboBox*>("selectedLanguage");
    EXPECT_EQ(picker->count(), 101);
    EXPECT_EQ(picker->currentData().toString(), "ja");
    s.setString("selectedSTTModel", "nemotron-streaming-ml-2240");
    EXPECT_EQ(s.stringOr("selectedLanguage", ""), "ja");
    w.state->modelSelection().setSelectedSTTModel("parakeet-tdt-v3");
    EXPECT_EQ(s.stringOr("selectedLanguage", ""), "auto");
    EXPECT_EQ(picker->currentText(), "Auto-detect");
    EXPECT_EQ(tab->findChild<QLabel*>("engineDescription")->text(), "Parakeet V3 supports 25 European languages");
    // English-only: the list has no "auto", so the reset is to English, which the picker shows.
    s.setString("selectedLanguage", "fr");
    s.setString("selectedSTTModel", "nemotron-streaming-en-560");
    EXPECT_EQ(s.stringOr("selectedLanguage", ""), "en");
    EXPECT_EQ(picker->currentText(), "English");
}

TEST(DiarizationSettings, OptionsFollowTheSwitchAndStoreIntegers)
{
    SettingsWorld w;
    w.open();
    auto* tab = w.show<DiarizationSettingsPlaceholder>(SettingsTab::diarization);
    auto* speakers = tab->findChild<QComboBox*>("diarizationMaxSpeakers");
    ASSERT_TRUE(speakers);
    EXPECT_FALSE(speakers->isVisibleTo(tab));
    EXPECT_EQ(speakers->count(), 10);
    EXPECT_EQ(speakers->itemText(0), "Auto-detect");
    EXPECT_EQ(speakers->itemText(1), "2 speakers");
    w.state->meetingState().setEnableDiarization(true);
    EXPECT_TRUE(speakers->isVisibleTo(tab));
    EXPECT_EQ(speakers->currentText(), "Auto-detect");
    speakers->setCurrentIndex(3);
    emit speakers->activated(3);
    EXPECT_EQ(w.world.store().intValue("diarizationMaxSpeakers"), 4);
    w.world.store().setInt("diarizationMaxSpeakers", 12);
    EXPECT_EQ(speakers->currentIndex(), -1);
    EXPECT_EQ(w.world.store().intValue("diarizationMaxSpeakers"), 12);
}

TEST(TranscriptionsSettings, FreshDefaultsAndAnUnknownTitleSelectsNothing)
{
    SettingsWorld w;
    w.open();
    auto* tab = w.show<TranscriptionsSettingsPlaceholder>(SettingsTab::transcriptions);
    EXPECT_EQ(tab->findChild<QComboBox*>("defaultTranscriptionTitle")->currentText(), "Auto (date + time)");
    const struct {
        const char* key;
        bool on;
    } toggles[] = {{"autoTagEnabled", true}, {"paragraphBreaks", true}, {"showTimestamps", false}, {"showSpeakerLabels", true}};
    for (const auto& t : toggles)
        EXPECT_EQ(tab->findChild<QCheckBox*>(t.key)->isChecked(), t.on) << t.key;
    // No transcription is tagged by its content yet: that switch can't be used, and says why.
    auto* autoTag = tab->findChild<QCheckBox*>("autoTagEnabled");
    EXPECT_FALSE(autoTag->isEnabled());
    EXPECT_EQ(autoTag->toolTip(), TagsSettingsPlaceholder::autoTaggingCaption());
    // It keeps the stored value but is drawn off, exactly as a disabled switch that is off.
    ASSERT_TRUE(autoTag->isChecked());
    auto drawn = [](bool checked, bool enabled) {
        ToggleSwitch box(QStringLiteral("Auto-tag new transcriptions"));
        box.resize(320, 28);
        box.setChecked(checked);
        box.setEnabled(enabled);
        QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        box.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    EXPECT_EQ(drawn(true, false), drawn(false, false)) << "a switch that can't be used is drawn on";
    EXPECT_NE(drawn(true, true), drawn(false, true));
    w.world.store().setString("defaultTranscriptionTitle", "weekly");
    EXPECT_EQ(tab->findChild<QComboBox*>("defaultTranscriptionTitle")->currentIndex(), -1);
}

TEST(TagsSettings, AddStoresATrimmedTagOnceAndTheListShowsIt)
{
    EXPECT_EQ(TagsSettingsPlaceholder::withTag({}, "  work "), QStringList({"work"}));
    EXPECT_EQ(TagsSettingsPlaceholder::withTag({"Work"}, "work"), QStringList({"Work"}));
    EXPECT_EQ(TagsSettingsPlaceholder::withTag({"a"}, "   "), QStringList({"a"}));
    SettingsWorld w;
    w.open();
    auto* tab = w.show<TagsSettingsPlaceholder>(SettingsTab::tags);
    // The list stays on this computer (it is no key of the sync file), and the tab says so.
    const QStringList texts = labelTexts(tab);
    EXPECT_TRUE(texts.contains("Tags help you organize transcriptions. The tags you add here are offered when you tag a note in the "
                               "Notes tab; they are kept on this computer and do not sync to your other computers."));
    // Nothing tags by content: the tab says so instead of sending the user to a switch.
    EXPECT_TRUE(texts.contains(TagsSettingsPlaceholder::autoTaggingCaption()));
    for (const QString& t : texts)
        EXPECT_FALSE(t.contains("automatically tag", Qt::CaseInsensitive)) << t.toStdString();
    EXPECT_FALSE(CloudSyncMonitor::appKeys().contains(Settings::transcriptionTags.key));
    EXPECT_FALSE(tab->addButton()->isEnabled());
    tab->field()->setText(" ");
    EXPECT_TRUE(tab->addButton()->isEnabled());
    tab->field()->setText("Project X ");
    tab->addButton()->click();
    SettingsWorld::settleEvents();
    EXPECT_TRUE(tab->field()->text().isEmpty());
    EXPECT_EQ(w.world.store().stringListValue("transcriptionTags"), QStringList({"Project X"}));
    EXPECT_TRUE(tab->findChild<QWidget*>("tag:Project X"));
    // Back on the tab later, the tag is still listed.
    auto* again = w.show<TagsSettingsPlaceholder>(SettingsTab::tags);
    EXPECT_TRUE(again->field()->text().isEmpty());
    EXPECT_TRUE(labelTexts(again).contains("Project X"));
}

TEST(StorageSettings, StatusTextColourAndRelativeTimes)
{
    using S = StorageSettingsTab;
    const struct {
        bool enabled;
        bool running;
        std::optional<QString> error;
        const char* text;
        S::StatusColour colour;
    } cases[] = {
        {false, true, std::nullopt, "Disabled", S::StatusColour::secondary},
        {true, true, std::nullopt, "Active", S::StatusColour::green},
        {true, true, QString("the sync file can't be read"), "Error: the sync file can't be read", S::StatusColour::red},
        {true, false, std::nullopt, "Starts when Quorvel restarts", S::StatusColour::orange},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S::syncStatusText(c.enabled, c.running, c.error), c.text);
        EXPECT_EQ(S::syncStatusColor(c.enabled, c.running, c.error.has_value()), c.colour) << c.text;
    }
    const QDateTime now(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(S::relativeTime(std::nullopt, now), "Never");
    EXPECT_EQ(S::relativeTime(now.addSecs(-180), now), "3 minutes ago");
    EXPECT_EQ(S::relativeTime(now.addSecs(-3600), now), "1 hour ago");
    EXPECT_EQ(S::relativeTime(now.addDays(-2), now), "2 days ago");
}

TEST(StorageSettings, AFreshInstallShowsTheSharedFileSyncActiveAndItsFileCanBeChosen)
{
    SettingsWorld w;
    w.open();
    auto* tab = w.show<StorageSettingsTab>(SettingsTab::storage);
    auto text = [&](const char* name) { return tab->findChild<QLabel*>(name)->text(); };
    auto shown = [&](const char* name) { return tab->findChild<QLabel*>(name)->isVisibleTo(tab); };
    // The sync that runs here (the shared file) is what the tab shows: active, no error.
    EXPECT_EQ(text("syncStatus"), "Active");
    EXPECT_FALSE(shown("syncError"));
    EXPECT_FALSE(shown("restartNote"));
    EXPECT_EQ(tab->findChild<QLabel*>("syncFile")->toolTip(), CloudKeyValueStore::defaultFilePath());
    EXPECT_TRUE(tab->checkButton()->isEnabled());
    for (const QString& t : labelTexts(tab))
        EXPECT_FALSE(t.contains("Error") || t.contains("cloud account", Qt::CaseInsensitive)) << t.toStdString();
    // The phone app's section is there; this build sets no store link, and it says so.
    auto* phone = tab->findChild<QWidget*>("phoneAppSection");
    ASSERT_NE(phone, nullptr);
    EXPECT_TRUE(phone->isVisibleTo(tab));
    EXPECT_TRUE(shown("noStoreLink"));
    EXPECT_EQ(text("noStoreLink"), IPhoneAppLink::noStoreLinkText());

    // Another file: kept for the next start, which the tab says; a cancelled choice changes nothing.
    w.chosenSyncFile.clear();
    tab->chooseFileButton()->click();
    EXPECT_FALSE(w.world.store().contains("cloudKeyValueStorePath"));
    w.chosenSyncFile = TestSupport::homeFolder() + "/Shared/quorvel-sync.json";
    tab->chooseFileButton()->click();
    EXPECT_EQ(w.world.store().stringValue("cloudKeyValueStorePath"), w.chosenSyncFile);
    EXPECT_EQ(tab->findChild<QLabel*>("syncFile")->toolTip(), w.chosenSyncFile);
    EXPECT_EQ(text("syncStatus"), "Starts when Quorvel restarts");
    EXPECT_TRUE(shown("restartNote"));
    EXPECT_FALSE(tab->checkButton()->isEnabled());
    EXPECT_FALSE(tab->checkButton()->toolTip().isEmpty());
    // Choosing the default file again takes the setting away.
    w.chosenSyncFile = CloudKeyValueStore::defaultFilePath();
    tab->chooseFileButton()->click();
    EXPECT_FALSE(w.world.store().contains("cloudKeyValueStorePath"));
    EXPECT_EQ(text("syncStatus"), "Active");
}

TEST(StorageSettings, RetentionPickerAndCheckButtonFollowTheSettings)
{
    SettingsWorld w;
    w.world.store().setInt("recordingRetentionDays", 0);
    w.open();
    auto* tab = w.show<StorageSettingsTab>(SettingsTab::storage);
    auto* days = tab->findChild<QComboBox*>("recordingRetentionDays");
    EXPECT_EQ(days->currentText(), "Forever");
    days->setCurrentIndex(4);
    emit days->activated(4);
    EXPECT_EQ(w.world.store().intValue("recordingRetentionDays"), 30);
    EXPECT_TRUE(tab->checkButton()->isEnabled());
    w.world.store().setBool("cloudKeyValueStoreAvailable", false);
    EXPECT_FALSE(tab->checkButton()->isEnabled());
    EXPECT_EQ(tab->checkButton()->toolTip(), "Sync is off.");
    EXPECT_EQ(tab->findChild<QLabel*>("syncStatus")->text(), "Disabled");
    EXPECT_TRUE(tab->findChild<QLabel*>("restartNote")->isVisibleTo(tab)); // this run still syncs
    button(tab, "Reveal")->click();
    ASSERT_EQ(w.revealed.size(), 1);
    EXPECT_TRUE(w.revealed.first().startsWith(TestSupport::homeFolder()));
}

TEST(FeedbackAndAbout, VersionFallbacksMachineNameAndCredits)
{
    BuildInfo info;
    EXPECT_EQ(FeedbackSettingsPlaceholder::appVersion(info), "1.0");
    info.version = "2.3.1";
    EXPECT_EQ(FeedbackSettingsPlaceholder::appVersion(info), "2.3.1");
    struct utsname name {};
    ASSERT_EQ(uname(&name), 0);
    EXPECT_EQ(FeedbackSettingsPlaceholder::machineName(), QString::fromUtf8(name.machine));
    const QStringList credits = AboutSettingsPlaceholder::credits().split('\n');
    ASSERT_EQ(credits.size(), 4);
    EXPECT_TRUE(credits[0].contains("whisper.cpp"));
    EXPECT_TRUE(credits[1].contains("llama.cpp"));
}

namespace {
struct PromptStore {
    SettingsStore flags;
    std::unique_ptr<ModelContainer> container;
    PromptStore()
    {
        ModelContainer::Options o;
        o.storePath = TestSupport::homeFolder() + "/prompts.store";
        o.settings = &flags;
        o.secondsSince1970 = [] { return qint64(1); };
        container = std::move(ModelContainer::build(o).value());
    }
    QList<CustomSummaryPrompt> all()
    {
        QList<CustomSummaryPrompt> out;
        const auto rows = container->mainContext().fetch<CustomSummaryPrompt>();
        for (const CustomSummaryPrompt& p : rows.value())
            out << p;
        return out;
    }
};
}

TEST(CustomPromptsSettings, ASuggestionSavedIntoSQLiteKeepsItsIconAndClearsTheForm)
{
    PromptStore db;
    SettingsWorld w;
    auto context = w.context();
    context.withRecordStore = [&db](std::function<void(RecordStore&)> work) { work(db.container->mainContext()); };
    CustomPromptsSettingsPlaceholder tab(context);
    EXPECT_FALSE(tab.saveButton()->isVisibleTo(&tab));
    tab.applySuggestion(CustomPromptsSettingsPlaceholder::suggestions().first());
    EXPECT_EQ(tab.nameField()->text(), "Diary Reflection");
    EXPECT_TRUE(tab.saveButton()->isVisibleTo(&tab));
    tab.savePrompt();
    EXPECT_TRUE(tab.nameField()->text().isEmpty());
    EXPECT_TRUE(tab.textField()->toPlainText().isEmpty());
    EXPECT_EQ(tab.newPromptIcon(), "heart.text.clipboard");
    tab.nameField()->setText("  ");
    tab.textField()->setPlainText("  ");
    tab.savePrompt();
    const QList<CustomSummaryPrompt> saved = db.all();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].name, "Diary Reflection");
    EXPECT_EQ(saved[0].icon, "heart.text.clipboard");
    EXPECT_TRUE(saved[0].prompt.startsWith("Summarize this as a personal diary entry."));
    EXPECT_EQ(saved[0].sortOrder, 0);
    EXPECT_EQ(saved[1].name, "  ");
    EXPECT_EQ(saved[1].icon, "heart.text.clipboard");
}

TEST(CustomPromptsSettings, AFailedSaveKeepsTheFormAndSaysWhy)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/broken.store";
    auto db = ModelContainer::openStoreFile(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->execute("DROP TABLE " + Database::quoted(CustomSummaryPrompt::recordSchema().entity)));
    RecordStore store(**db);
    SettingsWorld w;
    auto context = w.context();
    context.withRecordStore = [&store](std::function<void(RecordStore&)> work) { work(store); };
    CustomPromptsSettingsPlaceholder tab(context);
    tab.nameField()->setText("Standup");
    tab.textField()->setPlainText("List blockers first.");
    tab.savePrompt();
    EXPECT_EQ(tab.nameField()->text(), "Standup");
    EXPECT_EQ(tab.textField()->toPlainText(), "List blockers first.");
    EXPECT_TRUE(tab.status()->text().startsWith("The prompt could not be saved")) << tab.status()->text().toStdString();
}
