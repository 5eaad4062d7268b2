// The speaker-labelled transcript: its time labels, which renames are reported, the chips'
// editing, and where the transcript box shows it.

#include "UI/Kit/DiarizedTranscriptView.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/MainWindow/TranscriptBox.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "UITestSupport.h"

namespace {
const DiarizedSpeaker ana{"s1", "Ana", "3B82F6"};
const DiarizedSpeaker ben{"s2", "Speaker 2", "22C55E"};
QList<DiarizedLine> lines()
{
    return {{"a", ana, "Shall we start?", 0.0}, {"b", ben, "Yes, go ahead.", 12.3456}, {"c", ana, "Good.", 3600.0}};
}
}

TEST(DiarizedTranscriptView, StartTimesAreCutNotRounded)
{
    const std::pair<double, const char*> cases[] = {
        {0, "00:00,000"}, {12.3456, "00:12,345"}, {3599.9999, "59:59,999"}, {3600, "01:00:00,000"}, {3725.5, "01:02:05,500"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(DiarizedTranscriptView::formatTime(seconds), QString(text)) << seconds;
}

TEST(DiarizedTranscriptView, OnlyATrimmedNonEmptyChangedNameIsReported)
{
    const std::tuple<const char*, const char*, std::optional<QString>> cases[] = {
        {"  Ben  ", "Speaker 2", QString("Ben")}, {"Speaker 2", "Speaker 2", std::nullopt}, {"", "Speaker 2", std::nullopt},
        {"   ", "Speaker 2", std::nullopt},      {"speaker 2", "Speaker 2", QString("speaker 2")}, // case counts
    };
    for (const auto& [edited, current, reported] : cases)
        EXPECT_EQ(DiarizedTranscriptView::renameToReport(edited, current), reported) << edited;
}

TEST(DiarizedTranscriptView, AChipEditsInPlaceAndReportsOnReturn)
{
    QList<std::pair<QString, QString>> renames;
    DiarizedTranscriptView view({ana, ben}, lines(), [&](const QString& id, const QString& name) { renames.append({id, name}); });
    view.show();
    ASSERT_EQ(view.chips().size(), 2);
    SpeakerChip* chip = view.chips()[1];
    QTest::mouseClick(chip, Qt::LeftButton);
    ASSERT_TRUE(chip->isEditing());
    EXPECT_EQ(chip->field()->text(), QString("Speaker 2"));
    chip->field()->setText("  Ben ");
    QTest::mouseClick(chip, Qt::LeftButton); // a second click keeps the typed text
    EXPECT_EQ(chip->field()->text(), QString("  Ben "));
    QTest::keyClick(chip->field(), Qt::Key_Return);
    EXPECT_FALSE(chip->isEditing());
    ASSERT_EQ(renames.size(), 1);
    EXPECT_EQ(renames[0], std::make_pair(QString("s2"), QString("Ben")));
    // The unchanged name ends the editing and reports nothing.
    QTest::mouseClick(view.chips()[0], Qt::LeftButton);
    QTest::keyClick(view.chips()[0]->field(), Qt::Key_Return);
    EXPECT_EQ(renames.size(), 1);
    EXPECT_EQ(view.chips()[0]->accessibleName(), QString("Rename speaker Ana"));
}

// A chip's accessibility "Press" starts its editing as a click does, with the keyboard in its field.
TEST(DiarizedTranscriptView, AChipStartsEditingOnItsAccessibilityPress)
{
    DiarizedTranscriptView view({ana, ben}, lines(), [](const QString&, const QString&) {});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    SpeakerChip* chip = view.chips()[0];
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(chip);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(QAccessible::Name), QString("Rename speaker Ana"));
    ASSERT_NE(button->actionInterface(), nullptr) << "the chip offers no accessibility action";
    ASSERT_TRUE(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(TestSupport::waitFor([&] { return chip->isEditing(); })) << "the press started no editing";
    EXPECT_TRUE(chip->field()->hasFocus()) << "the name field did not take the keyboard";
}

// Many speakers wrap into rows of columns 90 to 140 points wide, 8 apart, instead of widening
// the view; each chip sits at its cell's leading edge.
TEST(DiarizedTranscriptView, ChipsWrapInAnAdaptiveGrid)
{
    // Names that fit in the narrowest column.
    QList<DiarizedSpeaker> speakers;
    for (int i = 1; i <= 7; ++i)
        speakers << DiarizedSpeaker{QString("s%1").arg(i), QString("S%1").arg(i), "3B82F6"};
    DiarizedTranscriptView view(speakers, {});
    view.resize(320, 400);
    view.show();
    QTest::qWait(50);
    ASSERT_EQ(view.chips().size(), 7);
    const auto* area = view.findChild<QWidget*>("speakerChips");
    ASSERT_NE(area, nullptr);
    EXPECT_LE(area->width(), 320);
    // 320 points hold three columns of (320 - 16) / 3 = 101 points.
    QList<int> rows, columns;
    for (const SpeakerChip* chip : view.chips()) {
        if (!rows.contains(chip->y()))
            rows << chip->y();
        if (!columns.contains(chip->x()))
            columns << chip->x();
        EXPECT_LE(chip->width(), 101) << chip->accessibleName().toStdString();
    }
    EXPECT_EQ(rows.size(), 3);
    EXPECT_EQ(columns, (QList<int>{0, 109, 218}));
    EXPECT_EQ(view.chips()[3]->x(), 0);
    EXPECT_GT(view.chips()[3]->y(), view.chips()[0]->y());

    // Wider: as many columns as fit, here all seven chips on one row.
    view.resize(700, 400);
    QTest::qWait(50);
    QList<int> wide;
    for (const SpeakerChip* chip : view.chips())
        if (!wide.contains(chip->x()))
            wide << chip->x();
    EXPECT_EQ(wide.size(), 7) << "seven columns of at least 90 points fit in 700";
    EXPECT_EQ(wide.value(1) - wide.value(0), (700 - 6 * 8) / 7 + 8);
    // Narrow: one column, at most 140 points wide.
    view.resize(180, 400);
    QTest::qWait(50);
    for (const SpeakerChip* chip : view.chips()) {
        EXPECT_EQ(chip->x(), 0);
        EXPECT_LE(chip->width(), 140);
    }
}

// The default names are wider than 90 points in the desktop's font: the columns take the widest
// chip's width, so "Speaker 2" shows whole where there is room, and only a name wider than 140
// points ends in "…".
TEST(DiarizedTranscriptView, DefaultNamesShowWholeAndOnlyLongNamesAreCut)
{
    const QList<DiarizedSpeaker> speakers{{"speaker_0", "Speaker 1", "3B82F6"}, {"speaker_1", "Speaker 2", "10B981"},
                                          {"speaker_2", "Speaker 3", "F59E0B"}};
    DiarizedTranscriptView view(speakers, {});
    view.resize(700, 400);
    view.show();
    QTest::qWait(50);
    ASSERT_EQ(view.chips().size(), 3);
    ASSERT_GT(view.chips()[1]->sizeHint().width(), 90) << "the case needs a name wider than the narrowest column";
    for (const SpeakerChip* chip : view.chips()) {
        const auto* name = chip->findChild<ElidedLabel*>();
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), name->fullText()) << "cut at " << chip->width() << " points";
        EXPECT_EQ(chip->y(), view.chips()[0]->y()) << "three chips fit on one row of 700 points";
    }
    // Narrow: still whole, one chip a row where two do not fit.
    view.resize(200, 400);
    QTest::qWait(50);
    for (const SpeakerChip* chip : view.chips()) {
        EXPECT_EQ(chip->x(), 0);
        EXPECT_EQ(chip->findChild<ElidedLabel*>()->text(), chip->findChild<ElidedLabel*>()->fullText());
    }

    const QString longName = "Dr. Alexandra Montgomery-Smythe";
    DiarizedTranscriptView named({{"speaker_0", longName, "3B82F6"}, {"speaker_1", "Speaker 2", "10B981"}}, {});
    named.resize(700, 400);
    named.show();
    QTest::qWait(50);
    const auto* cut = named.chips()[0]->findChild<ElidedLabel*>();
    EXPECT_LE(named.chips()[0]->width(), 140);
    EXPECT_TRUE(cut->text().endsWith(QChar(0x2026))) << cut->text().toStdString();
    EXPECT_EQ(named.chips()[1]->findChild<ElidedLabel*>()->text(), "Speaker 2");
}

TEST(DiarizedTranscriptView, TheBoxShowsItOnlyWithTextAndSegments)
{
    TranscriptBox box({});
    box.setDiarized({ana, ben}, lines());
    EXPECT_EQ(box.findChild<QStackedWidget*>()->currentWidget()->objectName(), QString()); // the placeholder while empty
    box.setTranscript("Ana: Shall we start?", false);
    ASSERT_NE(box.diarizedView(), nullptr);
    EXPECT_TRUE(box.diarizedView()->isVisibleTo(&box));
    box.setDiarized({ana}, {}); // speakers without segments: plain text
    EXPECT_FALSE(box.diarizedView()->isVisibleTo(&box));
    EXPECT_TRUE(box.findChild<QPlainTextEdit*>("transcriptText")->isVisibleTo(&box));
}
