// A meeting's detail offscreen: the title stored as typed, the facts line, the summary page's
// states, action items and versions, "Ask AI" (instructions rewrite the summary, questions are
// answered), the transcript page's bars and buttons (disabled while the processor works, whoever
// it works for), the speaker-count sheet, the info page and its notes, and the export sheet.

#include "UI/Meetings/ActionItemRow.h"
#include "UI/Meetings/MeetingDetailPages.h"
#include "UI/Meetings/MeetingDetailView.h"
#include "UI/Meetings/MeetingExportSheet.h"
#include "UI/Meetings/MeetingScreenRules.h"
#include "UI/Meetings/MeetingWidgets.h"
#include "UI/Meetings/SpeakerCountSheet.h"

#include "MeetingsScreenWorld.h"

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

template <class T>
T* named(QWidget* in, const char* name)
{
    return in->findChild<T*>(QString::fromLatin1(name));
}

/// The last sheet the view opened.
template <class T>
T* lastSheet(MeetingDetailView& view)
{
    const auto all = view.findChildren<T*>();
    return all.isEmpty() ? nullptr : all.last();
}

}

TEST(MeetingDetailView, TitleFactsAndDeletion)
{
    MeetingsScreenWorld w;
    const MeetingRecording m = w.storedMeeting("Planning", 1);
    int deleted = 0;
    MeetingDetailView view(w.services(), m, [&] { ++deleted; });
    EXPECT_EQ(view.factsText(), "12:34 \u00b7 1 speaker");

    // The title is stored exactly as typed, spaces and an empty one too.
    for (const QString& typed : {QStringLiteral("  Kick-off  "), QString()}) {
        view.beginTitleEdit();
        EXPECT_TRUE(view.isEditingTitle());
        EXPECT_EQ(view.titleField()->text(), view.meeting().title);
        view.titleField()->setText(typed);
        QTest::keyClick(view.titleField(), Qt::Key_Return);
        EXPECT_FALSE(view.isEditingTitle());
        EXPECT_EQ(w.storage->meeting(m.id)->title, typed);
    }

    // Delete asks first; "Cancel" keeps the meeting.
    w.confirmAnswer = false;
    view.requestDelete();
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(w.confirmations, QStringList{"Delete Meeting?"});
    w.confirmAnswer = true;
    view.requestDelete();
    EXPECT_EQ(deleted, 1);

    // A meeting without a transcript has no speakers in its facts; its app shows even when empty.
    MeetingRecording bare;
    bare.duration = 3600;
    bare.meetingApp = QString();
    w.storage->addMeeting(bare);
    MeetingDetailView other(w.services(), bare, [] {});
    EXPECT_EQ(other.factsText(), "1:00:00 \u00b7 ");
}

TEST(MeetingDetailView, SummaryStatesItemsAndVersions)
{
    MeetingsScreenWorld w;
    MeetingRecording m = w.storedMeeting("Review");
    MeetingDetailView view(w.services(), m, [] {});
    MeetingSummaryPage* page = view.summaryPage();
    EXPECT_EQ(page->state(), MeetingSummaryPage::State::summary);
    EXPECT_FALSE(named<QWidget>(page, "versionHistory")) << "one version: no history button";
    EXPECT_FALSE(named<QWidget>(page, "staleBanner"));
    for (const char* card : {"overviewCard", "keyPointsCard", "decisionsCard", "actionItemsCard"})
        EXPECT_TRUE(named<QWidget>(page, card)) << card;
    EXPECT_TRUE(page->askCard()->isVisibleTo(page));

    // The action items: labels for assistive technologies, a done one struck through; a toggle
    // flips only that item in the store.
    ASSERT_EQ(page->actionRows().size(), 2);
    ActionItemRow* open = page->actionRows()[0];
    EXPECT_EQ(open->toggle()->accessibleName(), "Mark as complete");
    EXPECT_EQ(open->assigneeLabel()->text(), "Ana");
    EXPECT_FALSE(open->taskLabel()->font().strikeOut());
    EXPECT_EQ(page->actionRows()[1]->toggle()->accessibleName(), "Mark as incomplete");
    EXPECT_TRUE(page->actionRows()[1]->taskLabel()->font().strikeOut());
    EXPECT_FALSE(page->actionRows()[1]->assigneeLabel());
    QTest::mouseClick(open->toggle(), Qt::LeftButton);
    EXPECT_TRUE(w.storage->meeting(m.id)->summary->actionItems[0].isCompleted);
    EXPECT_TRUE(w.storage->meeting(m.id)->summary->actionItems[1].isCompleted);
    EXPECT_EQ(view.summaryPage()->actionRows()[0]->toggle()->accessibleName(), "Mark as incomplete");

    // A transcript edited after the summary: the banner; two versions: the history button.
    m = *w.storage->meeting(m.id);
    m.transcriptEditedSinceLastSummary = true;
    m.addSummaryVersion(MeetingsScreenWorld::summary("Second take"), "Regenerated");
    w.storage->updateMeeting(m);
    EXPECT_TRUE(named<QWidget>(page, "staleBanner"));
    auto* history = named<SymbolButton>(page, "versionHistory");
    ASSERT_TRUE(history);
    EXPECT_EQ(history->text(), "Version history (2)");

    // Restoring the earlier version makes it current and adds it again, first; the banner stays.
    QSignalSpy opened(&view, &MeetingDetailView::sheetOpened);
    QTest::mouseClick(history, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    auto* sheet = lastSheet<VersionHistorySheet>(view);
    ASSERT_TRUE(sheet);
    auto restores = sheet->findChildren<QPushButton*>();
    QList<QPushButton*> buttons;
    for (QPushButton* b : restores)
        if (b->text() == "Restore")
            buttons << b;
    ASSERT_EQ(buttons.size(), 2);
    QTest::mouseClick(buttons[1], Qt::LeftButton); // the older one, "Default"
    const MeetingRecording restored = *w.storage->meeting(m.id);
    EXPECT_EQ(restored.summary->overview, "We planned the release.");
    ASSERT_EQ(restored.summaryVersions->size(), 3);
    EXPECT_EQ(restored.summaryVersions->first().sourceLabel, "Restored: Default");
    EXPECT_TRUE(restored.isSummaryOutdated());

    // No summary: generating while the first processing has no transcript yet, else empty (with
    // "Generate Summary" only when a transcript exists).
    MeetingRecording fresh;
    fresh.processingState = MeetingRecording::ProcessingState::processing;
    w.storage->addMeeting(fresh);
    MeetingDetailView generating(w.services(), fresh, [] {});
    EXPECT_EQ(generating.summaryPage()->state(), MeetingSummaryPage::State::generating);
    EXPECT_FALSE(generating.summaryPage()->askCard()->isVisibleTo(generating.summaryPage()));
    fresh.processingState = MeetingRecording::ProcessingState::idle;
    w.storage->updateMeeting(fresh);
    EXPECT_EQ(generating.summaryPage()->state(), MeetingSummaryPage::State::empty);
    EXPECT_FALSE(named<QPushButton>(generating.summaryPage(), "generateSummary"));
    fresh.transcript = DiarizedTranscript{};
    w.storage->updateMeeting(fresh);
    EXPECT_TRUE(named<QPushButton>(generating.summaryPage(), "generateSummary"));
}

TEST(MeetingDetailView, ButtonsWaitWhileTheProcessorWorksForAnyMeeting)
{
    MeetingsScreenWorld w;
    MeetingRecording m = w.storedMeeting("Mine");
    m.transcriptEditedSinceLastSummary = true;
    w.storage->updateMeeting(m);
    MeetingDetailView view(w.services(), m, [] {});
    view.setSelectedTab(1);
    auto* regenerate = named<MeetingButton>(view.transcriptPage(), "regenerateTranscript");
    ASSERT_TRUE(regenerate);
    EXPECT_TRUE(regenerate->isEnabled());
    EXPECT_FALSE(view.isOverlayShown());

    // Another meeting is processed (held at its summary).
    ASSERT_TRUE(w.holdProcessing("Other"));
    regenerate = named<MeetingButton>(view.transcriptPage(), "regenerateTranscript");
    EXPECT_FALSE(regenerate->isEnabled());
    EXPECT_FALSE(regenerate->toolTip().isEmpty()) << "a disabled button says why";
    EXPECT_EQ(regenerate->text(), "Transcribing...");
    EXPECT_FALSE(named<QWidget>(view.transcriptPage(), "reidentifySpeakers")->isEnabled());
    EXPECT_FALSE(named<QWidget>(view.transcriptPage(), "adjustSpeakers")->isEnabled());
    auto* stale = named<MeetingButton>(view.summaryPage(), "regenerateSummary");
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->text(), "Regenerating...");
    EXPECT_TRUE(view.isOverlayShown());
    EXPECT_FALSE(view.overlayStatus().isEmpty());
    w.heldSummary(MeetingsScreenWorld::summary("Done"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !w.processor->isProcessing(); }));
    EXPECT_FALSE(view.isOverlayShown());
    EXPECT_TRUE(named<MeetingButton>(view.transcriptPage(), "regenerateTranscript")->isEnabled());
    EXPECT_EQ(named<MeetingButton>(view.summaryPage(), "regenerateSummary")->text(), "Regenerate");

    // "Regenerate" of the stale summary makes a new one: the banner goes.
    w.holdSummary = false;
    QTest::mouseClick(named<MeetingButton>(view.summaryPage(), "regenerateSummary"), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !named<QWidget>(view.summaryPage(), "staleBanner"); }, 30s));
    EXPECT_EQ(w.storage->meeting(m.id)->summaryVersions->first().sourceLabel, "Regenerated");
}

TEST(MeetingDetailView, AskAIRewritesOnInstructionsAndAnswersQuestions)
{
    MeetingsScreenWorld w;
    const MeetingRecording m = w.storedMeeting("Ask");
    MeetingDetailView view(w.services(), m, [] {});
    MeetingAskCard* card = view.summaryPage()->askCard();
    EXPECT_FALSE(card->sendButton()->isEnabled()) << "nothing typed";
    EXPECT_FALSE(card->responsePanel()->isVisibleTo(card));

    // A question: the formatted answer in the "Response" panel; the summary stays.
    QTest::keyClicks(card->field(), "When do we ship?");
    EXPECT_TRUE(card->sendButton()->isEnabled());
    QTest::keyClick(card->field(), Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !view.isAIProcessing(); }));
    EXPECT_EQ(w.lastQuestion, "When do we ship?");
    EXPECT_TRUE(card->field()->text().isEmpty());
    EXPECT_TRUE(card->responsePanel()->isVisibleTo(card));
    EXPECT_EQ(card->responseTitle(), "Response");
    EXPECT_EQ(card->responseText(), "On Friday.");
    EXPECT_EQ(w.storage->meeting(m.id)->summaryVersions->size(), 1);

    // An instruction: a new summary, "Custom lens", and "Done".
    view.sendPrompt("Regenerate with more detail");
    ASSERT_TRUE(TestSupport::waitFor([&] { return !view.isAIProcessing(); }));
    EXPECT_EQ(w.lastInstructions, "Regenerate with more detail");
    const MeetingRecording refined = *w.storage->meeting(m.id);
    EXPECT_EQ(refined.summary->overview, "Refined: Regenerate with more detail");
    EXPECT_EQ(refined.summaryVersions->first().sourceLabel, "Custom lens");
    EXPECT_EQ(card->responseTitle(), "Done");
    EXPECT_EQ(card->responseText(), "Summary regenerated with your instructions.");

    // A failure: "Error: " and why; the summary stays. Dismiss closes the panel.
    w.failure = "the model is not loaded";
    view.sendPrompt("Rewrite it shorter");
    ASSERT_TRUE(TestSupport::waitFor([&] { return !view.isAIProcessing(); }));
    EXPECT_TRUE(card->responseText().startsWith("Error: ")) << card->responseText().toStdString();
    EXPECT_EQ(card->responseTitle(), "Response");
    EXPECT_EQ(w.storage->meeting(m.id)->summary->overview, "Refined: Regenerate with more detail");
    view.dismissAIResponse();
    EXPECT_FALSE(card->responsePanel()->isVisibleTo(card));
    // The ready-made requests: two rewrite the summary, two are questions.
    int instructions = 0;
    for (const auto& [title, text] : MeetingAskCard::quickRequests())
        instructions += MeetingScreenRules::isSummaryInstruction(text);
    EXPECT_EQ(instructions, 2);
}

TEST(MeetingDetailView, TranscriptBannersAndTheSpeakerCountSheet)
{
    MeetingsScreenWorld w;
    struct Case {
        int speakers;
        bool audio;
        const char* banner; ///< "" for no banner
        int opensWith;
    };
    const Case cases[] = {{0, true, "Only 1 speaker detected - this may be incorrect", 2},
                          {1, true, "Only 1 speaker detected - this may be incorrect", 2},
                          {4, true, "4 speakers detected", 4},
                          {25, true, "25 speakers detected", 25},
                          {2, false, "", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speakers);
        const MeetingRecording m = w.storedMeeting(QStringLiteral("S%1%2").arg(c.speakers).arg(c.audio), c.speakers, true, c.audio);
        MeetingDetailView view(w.services(), m, [] {});
        EXPECT_EQ(view.transcriptPage()->bannerText(), QString::fromUtf8(c.banner));
        EXPECT_EQ(view.transcriptPage()->reprocessBar() != nullptr, c.audio) << "no recording: no bar, no banner";
        if (!c.audio)
            continue;
        view.openSpeakerCountSheet();
        auto* sheet = lastSheet<SpeakerCountSheet>(view);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->count(), c.opensWith);
        EXPECT_EQ(sheet->correctLabel()->text(), QString::number(c.opensWith));
        EXPECT_EQ(sheet->decreaseButton()->isEnabled(), c.opensWith >= 3);
        EXPECT_EQ(sheet->increaseButton()->isEnabled(), c.opensWith <= 19);
        EXPECT_EQ(sheet->highlightedPick(), c.opensWith == 2 ? 2 : -1);
        sheet->reject();
    }

    // The controls keep the count in 2...20; a choice cancelled does not survive the next opening.
    const MeetingRecording m = w.storedMeeting("Sheet", 25);
    MeetingDetailView view(w.services(), m, [] {});
    view.openSpeakerCountSheet();
    auto* sheet = lastSheet<SpeakerCountSheet>(view);
    QTest::mouseClick(sheet->decreaseButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->count(), 24);
    EXPECT_EQ(sheet->slider()->value(), 20) << "the slider stays in its range";
    sheet->slider()->setValue(19);
    EXPECT_EQ(sheet->count(), 19);
    QTest::mouseClick(sheet->increaseButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->count(), 20);
    EXPECT_FALSE(sheet->increaseButton()->isEnabled());
    EXPECT_FALSE(sheet->increaseButton()->toolTip().isEmpty());
    QTest::mouseClick(sheet->quickPickButtons()[3], Qt::LeftButton);
    EXPECT_EQ(sheet->count(), 8);
    EXPECT_EQ(sheet->highlightedPick(), 8);
    for (int i = 0; i < 10; ++i)
        QTest::mouseClick(sheet->decreaseButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->count(), 2);
    EXPECT_FALSE(sheet->decreaseButton()->isEnabled());
    sheet->reject();
    view.openSpeakerCountSheet();
    EXPECT_EQ(lastSheet<SpeakerCountSheet>(view)->count(), 25);

    // "Re-identify Speakers" closes the sheet and runs the processor with the count; a run that
    // fails leaves the meeting and says why.
    MeetingRecording lost = *w.storage->meeting(m.id);
    QFile::remove(lost.audioURL->toLocalFile());
    lastSheet<SpeakerCountSheet>(view)->setCount(3);
    QTest::mouseClick(lastSheet<SpeakerCountSheet>(view)->reidentifyButton(), Qt::LeftButton);
    EXPECT_EQ(view.expectedSpeakerCount(), 3);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !view.noticeText().isEmpty(); }, 30s));
    EXPECT_TRUE(view.noticeText().startsWith("Re-identifying the speakers did not work: ")) << view.noticeText().toStdString();
    EXPECT_EQ(w.storage->meeting(m.id)->transcript->speakers.size(), 25);
}

TEST(MeetingDetailView, InfoPageAndNotes)
{
    MeetingsScreenWorld w;
    MeetingRecording m = w.storedMeeting("Info", 3);
    m.meetingApp = "Zoom";
    w.storage->updateMeeting(m);
    MeetingDetailView view(w.services(), m, [] {});
    const auto rows = view.infoPage()->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].mid(0, 1), QStringList{"Meeting Info"});
    EXPECT_TRUE(rows[0].contains("Source") && rows[0].contains("Zoom"));
    EXPECT_EQ(rows[0][rows[0].indexOf("Speakers") + 1], "3");
    EXPECT_EQ(rows[0][rows[0].indexOf("Duration") + 1], "12:34");
    EXPECT_EQ(rows[1][0], "Audio File");
    EXPECT_EQ(rows[1][rows[1].indexOf("File") + 1], "Info.wav");
    EXPECT_EQ(rows[1][rows[1].indexOf("Location") + 1], QFileInfo(m.audioURL->toLocalFile()).absolutePath());
    EXPECT_EQ(rows[2][rows[2].indexOf("Model") + 1], "gemma-test");
    EXPECT_EQ(rows[2][rows[2].indexOf("Action Items") + 1], "2");

    // Typing stores the notes; they are there again in a detail opened later.
    view.infoPage()->notesEditor()->setFocus();
    QTest::keyClicks(view.infoPage()->notesEditor(), "Follow up");
    EXPECT_EQ(w.storage->meeting(m.id)->notes, "Follow up");
    MeetingDetailView again(w.services(), m, [] {});
    EXPECT_EQ(again.infoPage()->notesEditor()->toPlainText(), "Follow up");

    // Without recording, summary or app: only "Meeting Info" with three rows, speakers "0".
    MeetingRecording bare;
    w.storage->addMeeting(bare);
    MeetingDetailView plain(w.services(), bare, [] {});
    ASSERT_EQ(plain.infoPage()->rows().size(), 1);
    EXPECT_EQ(plain.infoPage()->rows()[0], (QStringList{"Meeting Info", "Created", plain.infoPage()->rows()[0][2], "Duration", "0:00", "Speakers", "0"}));
}

TEST(MeetingExportSheet, RowsCopiesSavesAndFailuresInRed)
{
    MeetingsScreenWorld w;
    MeetingRecording m = w.storedMeeting("Q3: plan/review");
    const QString recording = m.audioURL->toLocalFile();
    MeetingExportSheet sheet(m, w.services());
    EXPECT_EQ(sheet.sectionHeadings(), (QStringList{"COPY", "SAVE TO DEVICE", "EVERYTHING"}));
    EXPECT_EQ(sheet.rows().size(), 7);
    EXPECT_EQ(sheet.row("Save Audio Recording\u2026")->subtitle(), "Original recording (.wav)");
    EXPECT_EQ(QFileInfo(recording).fileName(), "Q3__plan_review.wav");
    // Shown at its size, every row is as tall as its wrapped caption: none is cut.
    sheet.show();
    TestSupport::pump(std::chrono::milliseconds(50));
    for (ExportSheetRow* row : sheet.rows()) {
        EXPECT_TRUE(row->hasHeightForWidth()) << row->title().toStdString();
        EXPECT_GE(row->height(), row->heightForWidth(row->width())) << row->title().toStdString() << " cuts its caption";
    }
    ExportSheetRow* all = sheet.row("Export All\u2026");
    ASSERT_NE(all, nullptr);
    EXPECT_GT(all->height(), sheet.row("Copy Summary")->height()) << "the long caption takes a second line";

    sheet.copySummary();
    EXPECT_EQ(w.copied, m.summary->markdown());
    EXPECT_EQ(sheet.confirmation(), std::optional<QString>("Summary copied"));
    EXPECT_FALSE(sheet.confirmationIsFailure());
    EXPECT_EQ(sheet.confirmationSymbol()->objectName(), "checkmark.circle.fill");

    // The proposed names keep the colon; "/" would make a folder and becomes "-".
    w.savePath = TestSupport::homeFolder() + "/summary.md";
    sheet.saveSummary();
    EXPECT_EQ(w.proposedNames.last(), "Q3: plan-review \u2014 Summary.md");
    EXPECT_EQ(sheet.confirmation(), std::optional<QString>("Saved summary.md"));
    QFile saved(*w.savePath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), m.summary->markdown());
    sheet.saveTranscript();
    EXPECT_EQ(w.proposedNames.last(), "Q3: plan-review \u2014 Transcript.txt");

    // A save that fails: the red warning, not the green check.
    w.savePath = TestSupport::homeFolder() + "/summary.md/inside.md";
    sheet.saveSummary();
    ASSERT_TRUE(sheet.confirmation());
    EXPECT_TRUE(sheet.confirmation()->startsWith("Save failed: ")) << sheet.confirmation()->toStdString();
    EXPECT_TRUE(sheet.confirmationIsFailure());
    EXPECT_EQ(sheet.confirmationSymbol()->objectName(), "exclamationmark.triangle.fill");

    // The recording saved onto itself: still there, whole.
    const QByteArray original = [&] {
        QFile f(recording);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    w.savePath = recording;
    sheet.saveAudio();
    EXPECT_EQ(w.proposedNames.last(), "Q3: plan-review.wav") << "named after the title, with the recording's extension";
    EXPECT_FALSE(sheet.confirmationIsFailure());
    QFile self(recording);
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    EXPECT_EQ(self.readAll(), original);
    // Onto another file: replaced by a whole copy, the recording stays.
    w.savePath = TestSupport::homeFolder() + "/copy.wav";
    QFile old(*w.savePath);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older file");
    old.close();
    sheet.saveAudio();
    EXPECT_EQ(sheet.confirmation(), std::optional<QString>("Recording saved to copy.wav"));
    QFile copy(*w.savePath);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original);
    EXPECT_TRUE(QFile::exists(recording));

    // Cancelled panels change nothing.
    w.savePath.reset();
    sheet.saveTranscript();
    EXPECT_EQ(sheet.confirmation(), std::optional<QString>("Recording saved to copy.wav"));

    // Everything into a folder: the folder is shown; a second time fails in red, nothing shown.
    w.exportFolder = TestSupport::homeFolder() + "/exports";
    QDir().mkpath(*w.exportFolder);
    sheet.exportAll();
    EXPECT_EQ(sheet.confirmation(), std::optional<QString>("Exported to exports/"));
    EXPECT_EQ(w.revealed, QStringList{*w.exportFolder});
    EXPECT_TRUE(QFile::exists(*w.exportFolder + "/Q3_ plan_review/summary.md"));
    sheet.exportAll();
    EXPECT_TRUE(sheet.confirmation()->startsWith("Export failed: "));
    EXPECT_TRUE(sheet.confirmationIsFailure());
    EXPECT_EQ(w.revealed.size(), 1);

    // Without its recording file, summary and transcript: the audio row is disabled and says why.
    MeetingRecording bare;
    bare.audioURL = QUrl::fromLocalFile(TestSupport::homeFolder() + "/gone.m4a");
    MeetingExportSheet empty(bare, w.services());
    EXPECT_EQ(empty.sectionHeadings(), (QStringList{"COPY", "SAVE TO DEVICE", "EVERYTHING"}));
    ASSERT_EQ(empty.rows().size(), 2);
    ExportSheetRow* audio = empty.row("Save Audio Recording\u2026");
    ASSERT_TRUE(audio);
    EXPECT_FALSE(audio->isEnabled());
    EXPECT_EQ(audio->toolTip(), "Recording not available for this meeting");
    EXPECT_FALSE(empty.row("Show Recording in File Manager"));
    EXPECT_TRUE(empty.row("Export All\u2026"));
}

// The transcript page fits the detail pane it gets at the window's default size (the main
// sidebar and the meetings list beside it): every button and line is inside the visible width,
// so "Adjust", "Re-identify Speakers" and "Click to rename" are reachable without maximising.
TEST(MeetingDetailView, TheTranscriptPageFitsThePaneAtTheDefaultSize)
{
    MeetingsScreenWorld w;
    for (int speakers : {1, 3}) {
        SCOPED_TRACE(speakers);
        MeetingRecording m = w.storedMeeting(QStringLiteral("Fit %1").arg(speakers), speakers);
        m.transcript->segments[0].text = QStringLiteral("We went through the launch checklist, the support rota for the first week, "
                                                        "and https://example.org/a/very/long/address/that/has/no/spaces/in/it/at/all/whatsoever.");
        w.storage->updateMeeting(m);
        MeetingDetailView view(w.services(), *w.storage->meeting(m.id), [] {});
        view.resize(560, 700);
        view.show();
        view.setSelectedTab(1);
        QCoreApplication::processEvents();
        MeetingTranscriptPage* page = view.transcriptPage();
        auto* scroll = qobject_cast<QScrollArea*>(page->parentWidget()->parentWidget());
        ASSERT_NE(scroll, nullptr);
        const int visible = scroll->viewport()->width();
        EXPECT_LE(page->width(), visible) << "the page is wider than its pane";
        QStringList outside;
        for (QWidget* child : page->findChildren<QWidget*>()) {
            if (!child->isVisibleTo(page))
                continue;
            const QRect r(child->mapTo(page, QPoint(0, 0)), child->size());
            if (r.right() > visible)
                outside << (child->objectName().isEmpty() ? QString::fromLatin1(child->metaObject()->className()) : child->objectName());
        }
        EXPECT_TRUE(outside.isEmpty()) << outside.join(", ").toStdString();
    }
}

// Each page of a meeting is reached over accessibility as by a click: its segment is a control
// of its own, named as shown, whose action turns the detail to that page and which says which
// page is shown.
TEST(MeetingDetailView, EachPageSegmentActsOnItsAccessibilityActionAsOnAClick)
{
    MeetingsScreenWorld w;
    const MeetingRecording m = w.storedMeeting(QStringLiteral("Pages"), 2);
    MeetingDetailView view(w.services(), *w.storage->meeting(m.id), [] {});
    view.resize(900, 700);
    view.show();
    auto* tabs = view.findChild<MeetingSegmentedControl*>();
    ASSERT_NE(tabs, nullptr);
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(tabs);
    ASSERT_NE(control, nullptr);
    for (const auto& [page, index] : {std::pair{"Transcript", 1}, {"Info", 2}, {"Summary", 0}}) {
        SCOPED_TRACE(page);
        QAccessibleInterface* segment = nullptr;
        for (int i = 0; i < control->childCount(); ++i)
            if (QAccessibleInterface* child = control->child(i); child && child->text(QAccessible::Name) == QLatin1String(page))
                segment = child;
        ASSERT_NE(segment, nullptr) << "no accessible segment of that name";
        ASSERT_NE(segment->actionInterface(), nullptr);
        const QStringList actions = segment->actionInterface()->actionNames();
        ASSERT_FALSE(actions.isEmpty());
        segment->actionInterface()->doAction(actions.first());
        EXPECT_TRUE(TestSupport::waitFor([&] { return tabs->selected() == index; }, 5s)) << actions.first().toStdString() << " turned no page";
        EXPECT_TRUE(segment->state().checked) << "the segment shown does not say so";
    }
    // A click on a segment still turns the page (the window gives it to the segment under it).
    QWidget* info = tabs->childAt(QPoint(tabs->width() * 5 / 6, tabs->height() / 2));
    ASSERT_NE(info, nullptr);
    QTest::mouseClick(info, Qt::LeftButton);
    EXPECT_EQ(tabs->selected(), 2);
}
