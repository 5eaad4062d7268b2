// The Voice Design tab offscreen, on real files in the data folder: the form's rule for a new
// voice, creating on this system (kept, not selected) and where designed voices speak
// (selected), edits and deletions that survive a fresh app state, the card and the edit sheet,
// and the writes and removals that fail: the tab says so, lists what is on disk and keeps what
// was typed.

#include "Platform/JsonCodec.h"
#include "Platform/TextUnits.h"
#include "State/AppState.h"
#include "UI/MainWindow/DesignedVoiceCard.h"
#include "UI/MainWindow/VoiceDesignView.h"
#include "Base/Theme.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "VoiceTabsTestSupport.h"

namespace {
QString voiceFile(const AppState& state, const QUuid& id) { return state.voiceLibrary().designedVoicesFolder() + "/" + JsonCodec::uuidText(id) + ".json"; }

struct DesignWorld {
    AppStateWorld world;
    AppState* state = nullptr;
    std::unique_ptr<VoiceDesignView> view;
    DesignWorld() { state = &world.make(); }
    VoiceDesignView& open(VoiceSupport support = VoiceSupport::system())
    {
        view = std::make_unique<VoiceDesignView>(state->voiceLibrary(), support);
        return *view;
    }
    void type(const QString& name, const QString& description)
    {
        view->nameField()->setText(name);
        view->descriptionField()->setPlainText(description);
    }
};
}

TEST(VoiceDesignRules, ANewVoiceTakesTrimmedTextsAndNamesItselfAfterItsDescription)
{
    const QDateTime now(QDate(2026, 5, 1), QTime(9, 30), Qt::UTC);
    const QUuid id = QUuid::createUuid();
    const QString emoji = QString("👋🏽").repeated(40); // 40 graphemes of two code points each
    struct Case {
        QString name;
        QString description;
        std::optional<QString> expectedName;
        QString expectedDescription;
    };
    const Case cases[] = {
        {"  Narrator ", "  A deep, slow voice.\n", "Narrator", "A deep, slow voice."},
        {"", "A calm voice", "A calm voice", "A calm voice"},
        {" \n", "A thirty-year-old woman with a warm, calm tone.", "A thirty-year-old woman with a", "A thirty-year-old woman with a warm, calm tone."},
        {"", emoji, QString("👋🏽").repeated(30), emoji},
        {"Named", " \n\t ", std::nullopt, {}},
        {"Named", "", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description.toStdString());
        const auto voice = VoiceDesignView::makeDesignedVoice(c.name, c.description, now, id);
        ASSERT_EQ(voice.has_value(), c.expectedName.has_value());
        if (!voice)
            continue;
        EXPECT_EQ(voice->name, *c.expectedName);
        EXPECT_EQ(voice->description, c.expectedDescription);
        EXPECT_EQ(voice->id, id);
        EXPECT_EQ(voice->createdAt, now);
    }
    EXPECT_EQ(TextUnits::graphemeCount(VoiceDesignView::makeDesignedVoice("", emoji, now, id)->name), 30);
}

TEST(VoiceDesignView, TheHintAndTheCreateButtonFollowTheDescription)
{
    DesignWorld w;
    VoiceDesignView& view = w.open();
    EXPECT_FALSE(view.hint()->isHidden());
    EXPECT_FALSE(view.createButton()->isEnabled());
    EXPECT_FALSE(view.createButton()->toolTip().isEmpty());
    // Only spaces: the hint goes, the button stays disabled.
    view.descriptionField()->setPlainText("   \n ");
    EXPECT_TRUE(view.hint()->isHidden());
    EXPECT_FALSE(view.createButton()->isEnabled());
    view.descriptionField()->setPlainText("A bright voice");
    EXPECT_TRUE(view.createButton()->isEnabled());
    EXPECT_FALSE(view.emptyState()->isHidden());
    EXPECT_TRUE(view.infoBanner()->text().contains("Speaking with designed voices is not available on Linux."));
}

TEST(VoiceDesignView, CreatingKeepsTheVoiceWithoutTakingTheReadAloudVoiceHere)
{
    DesignWorld w;
    const VoiceOption before = VoiceOption::kokoro("af_heart", "Heart (US)");
    w.state->voiceLibrary().setSelectedVoice(before);
    VoiceDesignView& view = w.open();
    w.type(" Calm Guide ", " A calm guide with a low voice. ");
    QTest::mouseClick(view.createButton(), Qt::LeftButton);
    drain();
    ASSERT_EQ(w.state->voiceLibrary().designedVoices().size(), 1);
    const DesignedVoice made = w.state->voiceLibrary().designedVoices()[0];
    EXPECT_EQ(made.name, QString("Calm Guide"));
    EXPECT_EQ(made.description, QString("A calm guide with a low voice."));
    EXPECT_TRUE(QFile::exists(voiceFile(*w.state, made.id)));
    // The read-aloud voice (and so the hotkey) goes on as it was.
    EXPECT_EQ(w.state->voiceLibrary().selectedVoice(), std::optional(before));
    EXPECT_TRUE(view.nameField()->text().isEmpty());
    EXPECT_TRUE(view.descriptionField()->toPlainText().isEmpty());
    EXPECT_FALSE(view.hint()->isHidden());
    EXPECT_TRUE(view.emptyState()->isHidden());
    EXPECT_EQ(view.countLabel()->text(), QString("1"));
    ASSERT_EQ(view.cards().size(), 1);
    EXPECT_FALSE(view.cards()[0]->isSelected());
    EXPECT_TRUE(view.failureNotice()->isHidden());
    // "Use" cannot make it the reading voice either (it would read nothing): off, saying why.
    QPushButton* use = view.cards()[0]->useButton();
    EXPECT_FALSE(use->isEnabled());
    EXPECT_EQ(use->toolTip(), QString("Speaking with designed voices is not available on Linux."));
    view.useVoice(made);
    EXPECT_EQ(w.state->voiceLibrary().selectedVoice(), std::optional(before));
}

TEST(VoiceDesignView, WhereDesignedVoicesSpeakTheNewVoiceIsSelectedAndMarkedActive)
{
    DesignWorld w;
    VoiceDesignView& view = w.open(VoiceSupport::everything());
    EXPECT_FALSE(view.infoBanner()->text().contains("Linux"));
    w.type("First", "The first voice");
    view.createVoice();
    w.type("", "The second voice");
    view.createVoice();
    drain();
    ASSERT_EQ(w.state->voiceLibrary().designedVoices().size(), 2);
    const DesignedVoice second = w.state->voiceLibrary().designedVoices()[1];
    EXPECT_EQ(w.state->voiceLibrary().selectedVoice()->id(), VoiceOption::designed(second).id());
    EXPECT_EQ(w.state->voiceLibrary().selectedVoiceId(), VoiceOption::designed(second).id());
    ASSERT_EQ(view.cards().size(), 2);
    // The new card is last and carries the mark; the mark follows the id.
    EXPECT_FALSE(view.cards()[0]->isSelected());
    EXPECT_TRUE(view.cards()[1]->isSelected());
    EXPECT_FALSE(view.cards()[1]->badge()->isHidden());
    EXPECT_TRUE(view.cards()[0]->badge()->isHidden());
    view.cards()[0]->useButton()->click();
    drain();
    EXPECT_TRUE(view.cards()[0]->isSelected());
    EXPECT_EQ(view.countLabel()->text(), QString("2"));
}

TEST(VoiceDesignView, EditsAndDeletionsSurviveAFreshAppState)
{
    DesignWorld w;
    VoiceDesignView& view = w.open(VoiceSupport::everything());
    w.type("Keep", "A voice that stays");
    view.createVoice();
    w.type("Change", "A voice to edit");
    view.createVoice();
    w.type("Drop", "A voice to delete");
    view.createVoice();
    drain();
    ASSERT_EQ(view.cards().size(), 3);

    // Edit the selected voice: the list and the selected voice both read the new texts.
    view.cards()[1]->useButton()->click();
    drain();
    view.cards()[1]->editButton()->click();
    drain();
    VoiceEditSheet* sheet = view.editSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->nameField()->text(), QString("Change"));
    EXPECT_EQ(sheet->descriptionField()->toPlainText(), QString("A voice to edit"));
    sheet->nameField()->setText("  Changed ");
    sheet->descriptionField()->setPlainText(" An edited voice \n");
    sheet->saveButton()->click();
    drain();
    EXPECT_EQ(view.editSheet(), nullptr);
    EXPECT_FALSE(view.editingVoice().has_value());
    EXPECT_EQ(w.state->voiceLibrary().designedVoices()[1].name, QString("Changed"));
    EXPECT_EQ(w.state->voiceLibrary().selectedVoice()->designedVoice()->description, QString("An edited voice"));

    // Delete the selected voice: it goes, and nothing is selected any more.
    view.cards()[1]->useButton()->click();
    drain();
    const QUuid changedId = w.state->voiceLibrary().designedVoices()[1].id;
    view.cards()[2]->useButton()->click();
    drain();
    const QUuid droppedId = w.state->voiceLibrary().designedVoices()[2].id;
    view.cards()[2]->deleteButton()->click();
    drain();
    EXPECT_FALSE(w.state->voiceLibrary().selectedVoice().has_value());
    EXPECT_EQ(w.state->voiceLibrary().designedVoices().size(), 2);
    EXPECT_FALSE(QFile::exists(voiceFile(*w.state, droppedId)));

    // A fresh state reads what the tab left on disk.
    AppStateWorld again;
    AppState& next = again.make();
    ASSERT_EQ(next.voiceLibrary().designedVoices().size(), 2);
    QStringList names;
    for (const DesignedVoice& v : next.voiceLibrary().designedVoices())
        names << v.name + "|" + v.description;
    names.sort();
    EXPECT_EQ(names, QStringList({"Changed|An edited voice", "Keep|A voice that stays"}));
    EXPECT_TRUE(std::any_of(next.voiceLibrary().designedVoices().begin(), next.voiceLibrary().designedVoices().end(), [&](const DesignedVoice& v) { return v.id == changedId; }));
}

TEST(VoiceDesignView, AVoiceThatCannotBeWrittenIsReportedAndWhatWasTypedStays)
{
    DesignWorld w;
    // The voices' folder path runs through a regular file.
    QDir().mkpath(QFileInfo(w.state->voiceLibrary().designedVoicesFolder()).path());
    {
        QFile blocker(w.state->voiceLibrary().designedVoicesFolder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a folder");
    }
    VoiceDesignView& view = w.open();
    w.type("Lost?", "A voice that cannot be kept");
    view.createButton()->click();
    drain();
    EXPECT_TRUE(w.state->voiceLibrary().designedVoices().isEmpty());
    EXPECT_TRUE(view.cards().isEmpty());
    EXPECT_FALSE(view.emptyState()->isHidden());
    EXPECT_FALSE(view.failureNotice()->isHidden());
    EXPECT_TRUE(view.failureNotice()->text().startsWith("The voice could not be saved: ")) << view.failureNotice()->text().toStdString();
    EXPECT_EQ(view.nameField()->text(), QString("Lost?"));
    EXPECT_EQ(view.descriptionField()->toPlainText(), QString("A voice that cannot be kept"));
}

TEST(VoiceDesignView, AVoiceWhoseFileStaysOrCannotBeRewrittenStaysAsItIsOnDisk)
{
    DesignWorld w;
    VoiceDesignView& view = w.open(VoiceSupport::everything());
    w.type("Stubborn", "A voice whose file cannot go");
    view.createVoice();
    drain();
    ASSERT_EQ(w.state->voiceLibrary().designedVoices().size(), 1);
    const DesignedVoice voice = w.state->voiceLibrary().designedVoices()[0];
    // Its file becomes a folder with something in it: it can be neither removed nor replaced.
    const QString file = voiceFile(*w.state, voice.id);
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file + "/inside"));

    view.cards()[0]->deleteButton()->click();
    drain();
    EXPECT_EQ(w.state->voiceLibrary().designedVoices().size(), 1);
    ASSERT_EQ(view.cards().size(), 1);
    EXPECT_TRUE(view.failureNotice()->text().startsWith("The voice could not be deleted: ")) << view.failureNotice()->text().toStdString();
    EXPECT_TRUE(w.state->voiceLibrary().selectedVoice().has_value()); // still there, still selected

    view.cards()[0]->editButton()->click();
    drain();
    VoiceEditSheet* sheet = view.editSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->nameField()->setText("Renamed");
    sheet->saveButton()->click();
    drain();
    ASSERT_EQ(view.editSheet(), sheet); // the sheet stays open with what was typed
    EXPECT_FALSE(sheet->failureLabel()->isHidden());
    EXPECT_TRUE(sheet->failureLabel()->text().startsWith("The changes could not be saved: "));
    EXPECT_EQ(sheet->nameField()->text(), QString("Renamed"));
    EXPECT_EQ(w.state->voiceLibrary().designedVoices()[0].name, QString("Stubborn"));
    EXPECT_EQ(w.state->voiceLibrary().selectedVoice()->name(), QString("Stubborn"));
    sheet->cancelButton()->click();
    drain();
    EXPECT_EQ(view.editSheet(), nullptr);
}

TEST(VoiceDesignView, TheSheetSavesOnlyTwoTrimmedTextsAndItsCloseButtonIsACancel)
{
    const DesignedVoice voice{QUuid::createUuid(), "Name", "Description", QDateTime::currentDateTimeUtc()};
    QList<QStringList> saved;
    int cancelled = 0;
    VoiceEditSheet sheet(voice, "Name", "Description", [&](const QString& n, const QString& d) { saved << QStringList{n, d}; }, [&] { ++cancelled; });
    EXPECT_EQ(sheet.width(), 440);
    EXPECT_GE(sheet.minimumHeight(), 420);
    EXPECT_TRUE(sheet.saveButton()->isEnabled());
    for (const auto& [name, description] : QList<std::pair<QString, QString>>{{" ", "Text"}, {"Name", "\n \n"}}) {
        sheet.nameField()->setText(name);
        sheet.descriptionField()->setPlainText(description);
        EXPECT_FALSE(sheet.saveButton()->isEnabled());
        EXPECT_FALSE(sheet.saveButton()->toolTip().isEmpty());
        sheet.save();
    }
    EXPECT_TRUE(saved.isEmpty());
    sheet.nameField()->setText("\tNew name ");
    sheet.descriptionField()->setPlainText("\n New description \n");
    sheet.saveButton()->click();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0], QStringList({"New name", "New description"}));
    sheet.closeButton()->click();
    sheet.cancelButton()->click();
    EXPECT_EQ(cancelled, 2);
    EXPECT_EQ(saved.size(), 1);
}

TEST(VoiceDesignView, ACardCutsItsTextsAndShowsItsMarkOnlyWhenSelected)
{
    const DesignedVoice voice{QUuid::createUuid(), QString("A very long voice name ").repeated(6),
                              QString("A long description of a voice that goes on and on. ").repeated(12),
                              QDateTime(QDate(2026, 2, 3), QTime(23, 59), Qt::UTC)};
    int used = 0;
    DesignedVoiceCard selected(voice, true, [&] { ++used; }, {}, {});
    DesignedVoiceCard plain(voice, false, {}, {}, {});
    EXPECT_FALSE(selected.badge()->isHidden());
    EXPECT_EQ(selected.badge()->text(), QString("Active"));
    EXPECT_TRUE(plain.badge()->isHidden());
    selected.useButton()->click();
    EXPECT_EQ(used, 1);
    plain.editButton()->click(); // no action given: nothing happens

    // Two lines at most, the second ending in an ellipsis; the date has no time.
    const QFont font = Theme::font(12, QFont::Medium);
    const QString cut = LineLimitedLabel::limited(voice.description, font, 240, 2);
    EXPECT_LT(cut.size(), voice.description.size());
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    LineLimitedLabel label(2);
    label.setFont(font);
    label.setFullText(voice.description);
    EXPECT_EQ(label.heightForWidth(240), 2 * QFontMetrics(font).lineSpacing());
    EXPECT_EQ(LineLimitedLabel::limited("Short.", font, 240, 2), QString("Short."));
    const QString date = DesignedVoiceCard::dateText(voice.createdAt, QLocale("en_US"));
    EXPECT_FALSE(date.contains(':')) << date.toStdString();
    EXPECT_FALSE(date.isEmpty());
}
