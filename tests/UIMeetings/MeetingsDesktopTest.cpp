// The meeting screens on the real X server: screenshots of the list with the recent meetings, the
// processing panel, a meeting's summary, transcript and info pages, the processing overlay, the
// export sheet after a failed save, the speaker-count sheet and the version history. Each must
// show something, in the dark theme, with the accent colour.

#include "Base/Theme.h"
#include "UI/Meetings/MeetingDetailView.h"
#include "UI/Meetings/MeetingExportSheet.h"
#include "UI/Meetings/MeetingsView.h"
#include "UI/Meetings/SpeakerCountSheet.h"

#include "MeetingsScreenWorld.h"
#include "Screenshots.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

/// A meeting with a summary of several versions whose transcript was edited since.
MeetingRecording richMeeting(MeetingsScreenWorld& w)
{
    MeetingRecording m = w.storedMeeting("Quarterly planning with the design team", 1);
    m.meetingApp = "Zoom";
    m.transcriptEditedSinceLastSummary = true;
    MeetingSummary second = MeetingsScreenWorld::summary(
        "The team reviewed the quarter, agreed to ship the beta on Friday and to write the release notes together.");
    second.keyPoints = {"The beta ships on Friday", "Release notes are written together", "Design review moves to Tuesday"};
    m.addSummaryVersion(second, "Regenerated");
    m.notes = "Ask Ana about the slides.";
    w.storage->updateMeeting(m);
    return m;
}

/// Labels and buttons whose one-line text does not fit them, as the app walk finds them.
QStringList cutTexts(QWidget* area)
{
    QStringList cut;
    for (QLabel* l : area->findChildren<QLabel*>()) {
        if (!l->isVisible() || l->text().isEmpty() || l->wordWrap() || !l->pixmap().isNull() || Qt::mightBeRichText(l->text()))
            continue;
        if (l->fontMetrics().horizontalAdvance(l->text()) > l->contentsRect().width() + 1)
            cut << l->text();
    }
    for (QPushButton* b : area->findChildren<QPushButton*>()) {
        const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
        if (b->isVisible() && !b->text().isEmpty() && b->fontMetrics().horizontalAdvance(b->text()) + icon > b->width())
            cut << b->text();
    }
    return cut;
}

QImage shootDialog(QDialog* dialog, const QString& name)
{
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
    return Screenshots::shoot(dialog, name);
}

}

TEST(MeetingsDesktop, ScreenshotsOfThePanelsThePagesAndTheSheets)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
    Theme::applyAppearance(*qApp, "dark");
    const QColor accent = Color::accent();
    MeetingsScreenWorld w;
    for (const char* title : {"Design review", "Customer call with Northwind", "Standup"})
        w.storedMeeting(title, 2);
    const MeetingRecording rich = richMeeting(w);

    MeetingsView view(w.services());
    view.resize(1100 - 250, 760); // the main window at its default size, less its sidebar
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(TestSupport::waitFor([&] { return view.systemAudioProblem().has_value(); }));
    Screenshots::expectLooksRight(Screenshots::shoot(&view, "meetings-idle-recent"), accent, "idle panel with recent meetings");
    EXPECT_TRUE(cutTexts(&view).isEmpty()) << "meetings-idle-recent" << ": " << cutTexts(&view).join(" | ").toStdString();

    // The processing panel (processing held at its summary).
    ASSERT_TRUE(w.holdProcessing("Being processed"));
    ASSERT_EQ(view.pane(), MeetingsView::Pane::processing);
    Screenshots::expectLooksRight(Screenshots::shoot(&view, "meetings-processing"), accent, "processing panel");
    EXPECT_TRUE(cutTexts(&view).isEmpty()) << "meetings-processing" << ": " << cutTexts(&view).join(" | ").toStdString();
    w.heldSummary(MeetingsScreenWorld::summary("Done"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !w.processor->isProcessing(); }));

    // The detail's three pages.
    view.select(rich.id);
    MeetingDetailView* detail = view.detailView();
    ASSERT_TRUE(detail);
    Screenshots::expectLooksRight(Screenshots::shoot(&view, "meetings-detail-summary"), accent, "summary page");
    EXPECT_TRUE(cutTexts(&view).isEmpty()) << "meetings-detail-summary" << ": " << cutTexts(&view).join(" | ").toStdString();
    detail->setSelectedTab(1);
    Screenshots::expectLooksRight(Screenshots::shoot(&view, "meetings-detail-transcript"), accent, "transcript page");
    EXPECT_TRUE(cutTexts(&view).isEmpty()) << "meetings-detail-transcript" << ": " << cutTexts(&view).join(" | ").toStdString();
    detail->setSelectedTab(2);
    Screenshots::expectLooksRight(Screenshots::shoot(&view, "meetings-detail-info"), accent, "info page");
    EXPECT_TRUE(cutTexts(&view).isEmpty()) << "meetings-detail-info" << ": " << cutTexts(&view).join(" | ").toStdString();

    // The overlay while another meeting is processed.
    detail->setSelectedTab(0);
    ASSERT_TRUE(w.holdProcessing("Another one"));
    ASSERT_TRUE(detail->isOverlayShown());
    Screenshots::expectLooksRight(Screenshots::shoot(&view, "meetings-detail-overlay"), accent, "processing overlay");
    EXPECT_TRUE(cutTexts(&view).isEmpty()) << "meetings-detail-overlay" << ": " << cutTexts(&view).join(" | ").toStdString();
    w.heldSummary(MeetingsScreenWorld::summary("Done"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !w.processor->isProcessing(); }));

    // The export sheet after a save that failed.
    w.savePath = TestSupport::homeFolder() + "/no/such/folder/summary.md";
    MeetingExportSheet exportSheet(detail->meeting(), w.services(), &view);
    exportSheet.saveSummary();
    ASSERT_TRUE(exportSheet.confirmationIsFailure());
    const QImage exported = shootDialog(&exportSheet, "meetings-export-sheet-failure");
    Screenshots::expectLooksRight(exported, accent, "export sheet");
    EXPECT_TRUE(cutTexts(&exportSheet).isEmpty()) << cutTexts(&exportSheet).join(" | ").toStdString();

    // The speaker-count sheet and the version history.
    SpeakerCountSheet speakers(3, 3, &view);
    Screenshots::expectLooksRight(shootDialog(&speakers, "meetings-speaker-count"), accent, "speaker-count sheet");
    EXPECT_TRUE(cutTexts(&speakers).isEmpty()) << cutTexts(&speakers).join(" | ").toStdString();
    detail->openVersionHistory();
    auto* history = detail->findChildren<QDialog*>().last();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(history));
    const QImage versions = Screenshots::shoot(history, "meetings-version-history");
    EXPECT_GT(Screenshots::Measure(versions, accent).distinctColours, 20) << "version history: blank";
    EXPECT_LT(Screenshots::Measure(versions, accent).meanLuma, 90) << "version history: not dark";
}
