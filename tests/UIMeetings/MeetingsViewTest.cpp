// The Meetings tab offscreen: the list with its search and empty state, the recent strip, the
// pipeline panels, selection (also of the app's pending meeting) and deletion, imports by dialog
// and by drop (refused with a reason while a meeting is recorded or processed), and a start that
// fails for want of the sound server.

#include "Base/DebugConsole.h"
#include "Meetings/DiarizationEngine.h"
#include "Meetings/MeetingSummarizer.h"
#include "Platform/AppPaths.h"
#include "Platform/WorkPool.h"
#include "UI/Kit/ScreenServices.h"
#include "UI/Meetings/MeetingDetailView.h"
#include "UI/Meetings/MeetingScreenServices.h"
#include "UI/Meetings/MeetingsView.h"
#include "UI/Meetings/MeetingWidgets.h"
#include "UI/Meetings/RecentMeetings.h"

#include "MeetingsScreenWorld.h"

#include <QAccessible>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Pane = MeetingsView::Pane;

namespace {
QStringList titlesOf(const QList<MeetingRecording>& meetings)
{
    QStringList out;
    for (const auto& m : meetings)
        out << m.title;
    return out;
}

}

TEST(MeetingsView, ListSearchRecentStripAndEmptyState)
{
    MeetingsScreenWorld w;
    MeetingsView view(w.services());
    EXPECT_EQ(view.pane(), Pane::idle);
    EXPECT_TRUE(view.emptyListState()->isVisibleTo(&view));
    EXPECT_FALSE(view.recentSection()->isVisibleTo(&view)) << "no meetings: no strip";

    for (int i = 0; i < 7; ++i)
        w.storedMeeting(QStringLiteral("Meeting %1").arg(i), 2, i % 2 == 0);
    MeetingRecording tagged = w.storage->meetings().last();
    tagged.tags = {"Budget"};
    w.storage->updateMeeting(tagged);
    EXPECT_EQ(view.list()->count(), 7);
    EXPECT_FALSE(view.emptyListState()->isVisibleTo(&view));
    EXPECT_TRUE(view.recentSection()->isVisibleTo(&view));
    ASSERT_EQ(view.recentSection()->cards().size(), 5);
    EXPECT_EQ(view.recentSection()->cards().first()->meeting().title, "Meeting 6") << "the newest first";
    EXPECT_EQ(view.recentSection()->cards().first()->accessibleName(), "Open Meeting 6");

    // Search: case-insensitive, by tag too; the strip ignores it; nothing found shows the empty state.
    QTest::keyClicks(view.searchField(), "BUDGET");
    EXPECT_EQ(titlesOf(view.filteredMeetings()), QStringList{"Meeting 0"});
    EXPECT_EQ(view.list()->count(), 1);
    EXPECT_EQ(view.recentSection()->cards().size(), 5);
    view.setSearchText("no such words");
    EXPECT_TRUE(view.emptyListState()->isVisibleTo(&view)) << "nothing found: the empty state, although meetings are stored";
    SymbolButton* clear = nullptr;
    for (auto* b : view.findChildren<SymbolButton*>())
        if (b->accessibleName() == "Clear search")
            clear = b;
    ASSERT_TRUE(clear);
    EXPECT_TRUE(clear->isVisibleTo(&view));
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(view.searchText(), "");
    EXPECT_FALSE(clear->isVisibleTo(&view));
    EXPECT_EQ(view.list()->count(), 7);

    // A card opens its meeting; Escape goes back to the panels.
    QTest::mouseClick(view.recentSection()->cards()[1], Qt::LeftButton);
    EXPECT_EQ(view.pane(), Pane::detail);
    ASSERT_TRUE(view.detailView());
    EXPECT_EQ(view.detailView()->meeting().title, "Meeting 5");
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(view.pane(), Pane::idle);
}

TEST(MeetingsView, SelectionPendingMeetingAndDeletion)
{
    MeetingsScreenWorld w;
    const MeetingRecording first = w.storedMeeting("First");
    const MeetingRecording second = w.storedMeeting("Second");
    // The app asked for "First" before the tab showed: it is selected and the request forgotten.
    w.pending = first.id.toString(QUuid::WithoutBraces);
    MeetingsView view(w.services());
    view.show();
    EXPECT_EQ(view.selectedMeeting(), std::optional<QUuid>(first.id));
    EXPECT_TRUE(w.pending.isEmpty());
    // While the tab shows, a new request selects at once, in the Library's form too (upper case,
    // no braces); an unknown id selects nothing.
    w.setPending(second.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(view.selectedMeeting(), std::optional<QUuid>(second.id));
    w.setPending(QUuid::createUuid().toString());
    EXPECT_EQ(view.selectedMeeting(), std::optional<QUuid>(second.id));
    EXPECT_TRUE(w.pending.isEmpty());

    // Choosing a row selects it; Delete asks first, and deleting the selected one clears it.
    view.list()->item(1)->setSelected(true);
    EXPECT_EQ(view.selectedMeeting(), std::optional<QUuid>(first.id));
    view.list()->setFocus();
    w.confirmAnswer = false;
    QTest::keyClick(view.list(), Qt::Key_Delete);
    EXPECT_EQ(w.confirmations, QStringList{"Delete Meeting?"});
    EXPECT_EQ(w.storage->meetings().size(), 2) << "cancelled";
    w.confirmAnswer = true;
    QTest::keyClick(view.list(), Qt::Key_Delete);
    EXPECT_EQ(titlesOf(w.storage->meetings()), QStringList{"Second"});
    EXPECT_FALSE(view.selectedMeeting());
    EXPECT_EQ(view.pane(), Pane::idle);

    // Deleting another meeting keeps the selection; the detail's own delete asks and clears.
    const MeetingRecording third = w.storedMeeting("Third");
    view.select(second.id);
    view.deleteMeeting(third);
    EXPECT_EQ(view.selectedMeeting(), std::optional<QUuid>(second.id));
    ASSERT_TRUE(view.detailView());
    view.detailView()->requestDelete();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !view.selectedMeeting(); }));
    EXPECT_TRUE(w.storage->meetings().isEmpty());

    // A meeting gone from the store by other means stays shown as it was last seen.
    const MeetingRecording fourth = w.storedMeeting("Fourth");
    view.select(fourth.id);
    w.storage->deleteMeeting(fourth);
    EXPECT_EQ(view.pane(), Pane::detail);
    EXPECT_EQ(view.detailView()->meeting().title, "Fourth");
}

TEST(MeetingsView, ImportsByDialogAndDropAndTheirRefusals)
{
    MeetingsScreenWorld w;
    MeetingsView view(w.services());
    const QString wav = DiarizationTestModels::writeScript({{1, 2.0}}, "Interview.WAV");

    // A drop: only the first file counts, its extension in any case; it is processed and opened.
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(wav), QUrl::fromLocalFile("/tmp/other.mp3")});
    view.handleDrop(&drop);
    ASSERT_TRUE(TestSupport::waitFor([&] { return view.selectedMeeting().has_value(); }, 60s));
    EXPECT_EQ(w.storage->meetings().size(), 1);
    EXPECT_EQ(view.detailView()->meeting().title, "Interview");
    view.select(std::nullopt);

    // What a drop refuses, and what it says.
    struct Refused {
        const char* name;
        QList<QUrl> urls;
        const char* notice;
    };
    const Refused refused[] = {
        {"an AIFF file ending in aif", {QUrl::fromLocalFile("/tmp/sound.aif")}, "Files ending in .aif cannot be imported"},
        {"a web address", {QUrl("https://example.com/talk.mp3")}, "Only audio and video files can be dropped here."},
        {"nothing at all", {}, "Only audio and video files can be dropped here."},
    };
    for (const Refused& r : refused) {
        QMimeData data;
        data.setUrls(r.urls);
        view.handleDrop(&data);
        TestSupport::pump(50ms);
        EXPECT_TRUE(view.noticeText().startsWith(QString::fromUtf8(r.notice))) << r.name << ": " << view.noticeText().toStdString();
        EXPECT_EQ(w.storage->meetings().size(), 1) << r.name;
    }

    // The dialog: a chosen file is imported; a cancelled one is not. (The store names its copies
    // by the second, so the next import waits for the next second.)
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    TestSupport::waitFor([&] { return QDateTime::currentSecsSinceEpoch() > second; }, 2s);
    w.importFile = DiarizationTestModels::writeScript({{2, 2.0}}, "Chosen.mp4.wav");
    view.chooseImportFile();
    ASSERT_TRUE(TestSupport::waitFor([&] { return w.storage->meetings().size() == 2 && view.selectedMeeting(); }, 60s))
        << w.storage->meetings().size() << " stored; notice: " << view.noticeText().toStdString() << "; processing "
        << w.processor->isProcessing() << " " << w.processor->processingStatus().toStdString();
    view.select(std::nullopt);
    w.importFile.reset();
    view.chooseImportFile();
    EXPECT_EQ(w.storage->meetings().size(), 2);

    // While a meeting is processed, importing is refused and says why (no meeting is added).
    ASSERT_TRUE(w.holdProcessing());
    auto* import = view.findChild<QPushButton*>("importAudio");
    ASSERT_TRUE(import);
    EXPECT_EQ(view.pane(), Pane::processing);
    EXPECT_FALSE(import->isEnabled());
    EXPECT_TRUE(import->toolTip().contains("being processed"));
    const int stored = int(w.storage->meetings().size());
    w.importFile = wav;
    view.chooseImportFile();
    EXPECT_TRUE(view.noticeText().contains("being processed")) << view.noticeText().toStdString();
    view.importAudio(wav);
    QMimeData again;
    again.setUrls({QUrl::fromLocalFile(wav)});
    view.handleDrop(&again);
    TestSupport::pump(50ms);
    EXPECT_EQ(int(w.storage->meetings().size()), stored);
    w.heldSummary(MeetingsScreenWorld::summary("Done"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !w.processor->isProcessing(); }));
    EXPECT_TRUE(import->isEnabled());
    EXPECT_EQ(view.pane(), Pane::idle);
}

TEST(MeetingsView, TheProcessingPanelFollowsTheProcessorAndAFailedRunSaysWhy)
{
    MeetingsScreenWorld w;
    MeetingsView view(w.services());
    view.show();
    ASSERT_TRUE(w.holdProcessing());
    EXPECT_EQ(view.pane(), Pane::processing);
    EXPECT_TRUE(view.processingPanel()->isVisibleTo(&view));
    EXPECT_FALSE(view.recentSection()->isVisibleTo(&view)) << "the strip hides while processing";
    EXPECT_EQ(view.percentLabel()->text(), MeetingScreenRules::percentText(w.processor->processingProgress()));
    EXPECT_EQ(view.findChild<QLabel*>("processingStatus")->text(), w.processor->processingStatus());
    // Cancel Processing: the idle panel again, the meeting failed; a cancel is no failure to show.
    QTest::mouseClick(view.findChild<QPushButton*>("cancelProcessing"), Qt::LeftButton);
    EXPECT_EQ(view.pane(), Pane::idle);
    EXPECT_TRUE(view.noticeText().isEmpty());
    EXPECT_EQ(w.storage->meetings().first().processingState, MeetingRecording::ProcessingState::failed);

    // A failure of the processing itself shows where the user looks.
    w.holdSummary = false;
    w.recognize = [](std::vector<float>, std::function<void(std::expected<QString, QString>)> done) { done(std::unexpected(QStringLiteral("no model"))); };
    w.transcribeFile = [](const QString&, MeetingProcessor::TextDone done) { done(std::unexpected(QStringLiteral("the recogniser has no model"))); };
    view.importAudio(DiarizationTestModels::writeScript({{0, 2.0}}, "silence.wav"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !view.noticeText().isEmpty(); }, 60s));
    EXPECT_TRUE(view.noticeText().startsWith("Processing failed: ")) << view.noticeText().toStdString();
}

TEST(MeetingsView, AnImportShowsItsCopyRefusesASecondOneAndItsCancelIsNoFailure)
{
    MeetingsScreenWorld w;
    MeetingsView view(w.services());
    view.show();
    // A file that is gone: the notice names it, the log does not.
    view.importAudio(TestSupport::homeFolder() + "/Board-review-Smith.wav");
    EXPECT_EQ(view.noticeText(), "The file could not be imported: The file Board-review-Smith.wav does not exist");
    ASSERT_TRUE(TestSupport::waitFor([] { return !DebugConsole::shared().hasPendingPublication(); }));
    ASSERT_FALSE(DebugConsole::shared().logs().isEmpty());
    for (const DebugConsole::LogEntry& entry : DebugConsole::shared().logs())
        EXPECT_FALSE(entry.message.contains("Smith")) << entry.message.toStdString();
    const QString wav = DiarizationTestModels::writeScript({{1, 2.0}}, "Copied.wav");
    // From the moment the import starts, the panel shows the copy, and a second import waits.
    view.importAudio(wav);
    EXPECT_EQ(view.pane(), Pane::processing);
    EXPECT_EQ(view.findChild<QLabel*>("processingStatus")->text(), "Importing audio...");
    EXPECT_FALSE(view.findChild<QPushButton*>("importAudio")->isEnabled());
    view.importAudio(DiarizationTestModels::writeScript({{2, 2.0}}, "Second.wav"));
    const QString refused = view.noticeText();
    EXPECT_TRUE(refused.contains("being processed")) << refused.toStdString();
    // Cancelled during its copy: the idle panel again, and no failure to show once the copy has
    // answered (the notice stays the refusal's); no meeting is made.
    QTest::mouseClick(view.findChild<QPushButton*>("cancelProcessing"), Qt::LeftButton);
    EXPECT_EQ(view.pane(), Pane::idle);
    ASSERT_TRUE(WorkPool::instance()->waitForDone(60000));
    for (int round = 0; round < 3; ++round)
        QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view.noticeText(), refused);
    EXPECT_TRUE(w.storage->meetings().isEmpty());
    EXPECT_TRUE(QDir(w.storage->meetingsDirectory()).isEmpty(QDir::Files | QDir::Hidden));
}

TEST(MeetingsView, AStartThatCannotOpenTheSoundServerAsksToCheckItAndOpensTheHelp)
{
    MeetingsScreenWorld w; // sources that do not exist
    w.systemAudioProblem = "no monitor";
    MeetingsView view(w.services());
    view.checkAudio();
    ASSERT_TRUE(TestSupport::waitFor([&] { return view.systemAudioProblem().has_value(); }));
    EXPECT_EQ(view.systemAudioProblem(), std::optional<QString>("no monitor"));
    EXPECT_EQ(view.microphoneProblem(), std::optional<QString>(""));
    EXPECT_EQ(view.findChild<QLabel*>("systemAudioStatus")->accessibleName(), "xmark.circle.fill");
    EXPECT_EQ(view.findChild<QLabel*>("microphoneStatus")->accessibleName(), "checkmark.circle.fill");

    QString message;
    MeetingsScreenWorld::answerNextMessageBox("Open Help", &message);
    QTest::mouseClick(view.findChild<QPushButton*>("startRecording"), Qt::LeftButton);
    // The sound server answers away from the screen's thread; the alert follows its answer.
    ASSERT_TRUE(TestSupport::waitFor([&] { return !message.isEmpty(); }, 30s));
    EXPECT_TRUE(message.startsWith("System audio capture is required")) << message.toStdString();
    EXPECT_FALSE(message.contains("System Settings"));
    EXPECT_EQ(w.helpOpened, QList<bool>{true});
    EXPECT_TRUE(w.storage->meetings().isEmpty()) << "no meeting for a start that failed";
    EXPECT_EQ(view.pane(), Pane::idle);
    QString again;
    MeetingsScreenWorld::answerNextMessageBox("Cancel", &again);
    view.startRecording();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !again.isEmpty(); }, 30s));
    EXPECT_EQ(w.helpOpened.size(), 1);
}

TEST(MeetingsView, TheListRowsShowTheirMarksAndLinkToProjects)
{
    MeetingsScreenWorld w;
    MeetingRecording recording;
    recording.title = "Live";
    recording.processingState = MeetingRecording::ProcessingState::recording;
    w.storage->addMeeting(recording);
    MeetingRecording stale = w.storedMeeting("Edited");
    stale.transcriptEditedSinceLastSummary = true;
    stale.meetingApp = "Zoom";
    w.storage->updateMeeting(stale);
    MeetingsView view(w.services());
    auto row = [&](int i) { return qobject_cast<MeetingRow*>(view.list()->itemWidget(view.list()->item(i))); };
    ASSERT_TRUE(row(0) && row(1));
    EXPECT_EQ(row(0)->mark(), MeetingScreenRules::StatusMark::stale);
    EXPECT_EQ(row(1)->mark(), MeetingScreenRules::StatusMark::recording);
    QStringList texts;
    for (QLabel* l : row(0)->findChildren<QLabel*>())
        texts << l->toolTip() + l->text();
    EXPECT_TRUE(texts.contains("12 min"));
    EXPECT_TRUE(texts.contains("2 speakers"));
    EXPECT_TRUE(texts.join("|").contains(QStringLiteral("\u00b7 Zoom"))) << texts.join("|").toStdString();

    // No projects: no menu entries. With projects: "Add to Project" links, then unlinks.
    std::unique_ptr<QMenu> empty(row(0)->makeContextMenu(nullptr));
    EXPECT_TRUE(empty->isEmpty());
    Project project;
    project.name = "Launch";
    w.projects->saveProject(project);
    std::unique_ptr<QMenu> menu(row(0)->makeContextMenu(nullptr));
    ASSERT_EQ(menu->actions().size(), 1);
    QMenu* add = menu->actions().first()->menu();
    ASSERT_TRUE(add);
    EXPECT_EQ(menu->actions().first()->text(), "Add to Project");
    ASSERT_EQ(add->actions().size(), 1);
    EXPECT_EQ(add->actions().first()->text(), "Launch");
    add->actions().first()->trigger();
    EXPECT_EQ(w.projects->projects().first().linkedMeetings, QList<QUuid>{stale.id});
    std::unique_ptr<QMenu> again(row(0)->makeContextMenu(nullptr));
    EXPECT_FALSE(again->actions().first()->menu()->actions().first()->icon().isNull()) << "linked: a check mark";
    again->actions().first()->menu()->actions().first()->trigger();
    EXPECT_TRUE(w.projects->projects().first().linkedMeetings.isEmpty());
}

TEST(MeetingsView, AMeetingWithoutSpeakerModelsSaysWhatTheyAddAndIdentifySpeakersTriesAgain)
{
    MeetingsScreenWorld w;
    // The speaker models cannot be had: the download was refused.
    int loads = 0;
    DiarizationEngine::Dependencies env;
    env.models = [&loads]() -> std::expected<std::unique_ptr<SpeakerModels>, QString> {
        ++loads;
        return std::unexpected(QStringLiteral("The model file segmentation.onnx is missing from /models/speaker-diarization: The model hub "
                                              "example.org refused the connection."));
    };
    env.voiceActivity = [&w] { return &w.vad; };
    DiarizationEngine refusing(std::move(env));
    w.processor->setServices(w.processorServices(refusing));
    MeetingsView view(w.services());
    view.show();
    view.importAudio(DiarizationTestModels::writeScript({{1, 2.0}}, "standup.wav"));
    auto* notice = view.findChild<MeetingNotice*>("speakerModelsNotice");
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(TestSupport::waitFor([&] { return notice->isVisibleTo(&view); }, 60s)) << view.noticeText().toStdString();
    EXPECT_EQ(notice->text(), MeetingProcessor::noticeText(MeetingProcessor::Notice::Kind::noSpeakerLabels, "The model hub example.org refused the connection"));
    EXPECT_TRUE(view.noticeText().isEmpty()) << "the meeting was processed: " << view.noticeText().toStdString();
    ASSERT_FALSE(w.storage->meetings().isEmpty());
    EXPECT_EQ(w.storage->meetings().first().processingState, MeetingRecording::ProcessingState::completed);
    EXPECT_FALSE(view.findChild<MeetingNotice*>("speechModelNotice")->isVisibleTo(&view)) << "the test's recognizer is no basic one";

    // Identify Speakers runs the diarization again (which fetches the models); it fails the same
    // way and says so.
    const int before = loads;
    ASSERT_TRUE(notice->actionButton()->isVisibleTo(&view));
    EXPECT_EQ(notice->actionButton()->text(), QString("Identify Speakers"));
    QTest::mouseClick(notice->actionButton(), Qt::LeftButton);
    EXPECT_FALSE(notice->isVisibleTo(&view));
    ASSERT_TRUE(TestSupport::waitFor([&] { return view.noticeText().startsWith("Speakers could not be identified: "); }, 60s))
        << view.noticeText().toStdString();
    EXPECT_GT(loads, before);
}

// A fresh profile has neither speaker models nor a language model: processing gives the
// transcript and a meeting that is done, starts no download, opens no window, names no place on
// this machine, and says once per cause what a download adds; a notice closed stays closed when
// the meeting is processed again.
TEST(MeetingsView, ProcessingWithoutAnyModelGivesADoneMeetingAndOneNoticePerCause)
{
    MeetingsScreenWorld w;
    DiarizationEngine fetching; // the app's own engine: its models would be fetched into the profile
    ASSERT_TRUE(fetching.needsModelDownload());
    MeetingProcessor::Dependencies services = w.processorServices(fetching);
    services.summarize = nullptr; // the app's summarizer, with no model downloaded
    w.processor->setServices(services);
    MeetingsView view(w.services());
    view.resize(1100 - 250, 760);
    view.show();
    const QWidgetList windowsBefore = QApplication::topLevelWidgets();
    view.importAudio(DiarizationTestModels::writeScript({{1, 2.0}}, "fresh.wav"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !w.processor->isProcessing() && !w.storage->meetings().isEmpty(); }, 60s));
    const MeetingRecording done = w.storage->meetings().first();
    EXPECT_EQ(done.processingState, MeetingRecording::ProcessingState::completed);
    ASSERT_TRUE(done.transcript.has_value());
    EXPECT_FALSE(done.transcript->segments.isEmpty());
    EXPECT_FALSE(done.summary.has_value());
    EXPECT_TRUE(view.noticeText().isEmpty()) << "no failure is shown: " << view.noticeText().toStdString();
    EXPECT_TRUE(fetching.needsModelDownload()) << "nothing was downloaded";
    EXPECT_FALSE(MeetingSummarizer::shared().wantsModelSelector()) << "no model picker was asked for";
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_TRUE(windowsBefore.contains(top) || !top->isVisible()) << "a window opened: " << top->windowTitle().toStdString();

    using Kind = MeetingProcessor::Notice::Kind;
    const struct {
        const char* name;
        Kind kind;
    } notices[] = {{"speakerModelsNotice", Kind::noSpeakerLabels}, {"summaryModelNotice", Kind::noSummaryModel}};
    for (const auto& n : notices) {
        auto* notice = view.findChild<MeetingNotice*>(n.name);
        ASSERT_NE(notice, nullptr) << n.name;
        EXPECT_TRUE(notice->isVisibleTo(&view)) << n.name;
        EXPECT_EQ(notice->text(), MeetingProcessor::noticeText(n.kind)) << n.name;
        EXPECT_FALSE(notice->text().contains(TestSupport::homeFolder())) << n.name;
        EXPECT_FALSE(notice->text().contains('/')) << "a path in " << n.name;
    }
    EXPECT_TRUE(MeetingProcessor::noticeText(Kind::noSpeakerLabels).contains("not downloaded yet"));

    // Closed, the summary notice stays closed when the same meeting is processed again; the
    // one not closed comes back.
    auto* summaryNotice = view.findChild<MeetingNotice*>("summaryModelNotice");
    QAbstractButton* dismiss = nullptr;
    for (QAbstractButton* b : summaryNotice->findChildren<QAbstractButton*>())
        if (b->accessibleName() == "Dismiss")
            dismiss = b;
    ASSERT_NE(dismiss, nullptr);
    QTest::mouseClick(dismiss, Qt::LeftButton);
    EXPECT_FALSE(summaryNotice->isVisibleTo(&view));
    w.processor->processMeeting(done, {});
    ASSERT_TRUE(TestSupport::waitFor([&] { return !w.processor->isProcessing(); }, 60s));
    EXPECT_FALSE(summaryNotice->isVisibleTo(&view)) << "a closed notice came back";
    EXPECT_TRUE(view.findChild<MeetingNotice*>("speakerModelsNotice")->isVisibleTo(&view));
}

// The file dialogs a person meets first open in their Documents folder, never in the folder the
// app happened to be started from.
TEST(MeetingScreenServices, FileDialogsOpenInTheUsersDocuments)
{
    const QString documents = QDir(AppPaths::documentsFolder()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(documents));
    ASSERT_NE(QDir::currentPath(), documents);
    const MeetingScreenServices meetings = MeetingScreenServices::shared();
    const ScreenServices screens = ScreenServices::system();
    const struct {
        const char* name;
        std::function<void()> open;
    } cases[] = {
        {"meetings import", [&] { (void)meetings.chooseImportFile(nullptr); }},
        {"meeting save", [&] { (void)meetings.chooseSavePath(nullptr, "Summary.md"); }},
        {"meeting export folder", [&] { (void)meetings.chooseExportFolder(nullptr); }},
        {"dictation file", [&] { (void)screens.chooseAudioFile(); }},
        {"save as", [&] { (void)screens.chooseSavePath("Save", "Speech.wav", {"Audio (*.wav)"}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString shown;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                shown = dialog->directory().absolutePath();
                dialog->reject();
            }
        });
        answer.start(20);
        c.open();
        EXPECT_EQ(shown, documents);
    }
}

// The accessibility "Press" action does what a click does on the idle panel's buttons.
TEST(MeetingsView, StartRecordingPressedOverAccessibilityActsAsAClick)
{
    MeetingsScreenWorld w; // sources that do not exist
    w.systemAudioProblem = "no monitor";
    MeetingsView view(w.services());
    view.show();
    view.checkAudio();
    ASSERT_TRUE(TestSupport::waitFor([&] { return view.systemAudioProblem().has_value(); }));
    auto* start = view.findChild<QPushButton*>("startRecording");
    ASSERT_NE(start, nullptr);
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(start);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->actionInterface(), nullptr);
    EXPECT_TRUE(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    EXPECT_EQ(button->text(QAccessible::Name), "Start Recording");
    QString message;
    MeetingsScreenWorld::answerNextMessageBox("Cancel", &message);
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(TestSupport::waitFor([&] { return !message.isEmpty(); }, 30s)) << "the press started nothing";
    EXPECT_TRUE(message.startsWith("System audio capture is required")) << message.toStdString();
}
