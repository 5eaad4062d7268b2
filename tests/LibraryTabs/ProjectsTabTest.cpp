// The Projects tab and its editor sheet over the real project store in the test's home: the
// empty state and the grid, cards with their counts, creating, editing and deleting projects.

#include "Base/Theme.h"
#include "UI/Kit/ListScreenWidgets.h"
#include "UI/Kit/ProjectManager.h"
#include "UI/MainWindow/Projects/ProjectEditorSheet.h"
#include "UI/MainWindow/Projects/ProjectsView.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "FakeClock.h"
#include "LibraryTestSupport.h"
#include "UI/UITestSupport.h"

namespace {
QString projectsFolder() { return TestSupport::homeFolder() + "/data/Halcyra/Projects"; }

struct ProjectsTab : testing::Test {
    FakeClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 30), Qt::LocalTime)};
    ProjectManager store{projectsFolder(), &clock};
    std::unique_ptr<ProjectsView> view;

    void open()
    {
        view = std::make_unique<ProjectsView>(&store, [this] { return clock.now(); });
        view->resize(1000, 700);
        view->show();
        settle();
    }
    QStringList cardNames() const
    {
        QStringList out;
        for (ProjectCard* c : view->cards())
            out << c->project().name;
        return out;
    }
};
}

TEST(ProjectCardTexts, CountsAllFourListsAndShowsTheCreationTime)
{
    Project p;
    EXPECT_EQ(ProjectCard::countText(p), "No items yet");
    p.linkedMeetings = {QUuid::createUuid(), QUuid::createUuid()};
    p.linkedSubtitles = {QUuid::createUuid()};
    EXPECT_EQ(ProjectCard::countText(p), "3 items");
    p.linkedMeetings.clear();
    EXPECT_EQ(ProjectCard::countText(p), "1 item");
    p.linkedSubtitles.clear();
    p.linkedVoices = {QUuid::createUuid(), QUuid::createUuid()};
    EXPECT_EQ(ProjectCard::countText(p), "2 items") << "voices count too";
    EXPECT_EQ(ProjectCard::dateText(QDateTime(QDate(2026, 1, 5), QTime(15, 4), Qt::LocalTime)).left(15), "Jan 5, 2026 at ");
}

TEST_F(ProjectsTab, CreateEditAndDeleteThroughTheGrid)
{
    open();
    EXPECT_TRUE(view->showsEmptyState());

    // A new sheet opens empty with Save off; the first project replaces the empty state.
    view->createFirstButton()->click();
    ProjectEditorSheet* sheet = view->editor();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isNewProject());
    EXPECT_EQ(sheet->findChild<QLabel*>("sheetTitle")->text(), "New Project");
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    QTest::keyClicks(sheet->nameField(), " ");
    EXPECT_TRUE(sheet->saveButton()->isEnabled()) << "a single space is a name";
    QTest::keyClick(sheet->nameField(), Qt::Key_Backspace);
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    QTest::keyClicks(sheet->nameField(), "Launch");
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible()) << "Return neither saves nor closes";
    const QDateTime opened = clock.now();
    clock.advanceSeconds(90);
    sheet->saveButton()->click();
    settle();
    EXPECT_FALSE(view->showsEmptyState());
    ASSERT_EQ(store.projects().size(), 1);
    const Project launch = store.projects()[0];
    EXPECT_EQ(launch.name, "Launch");
    EXPECT_EQ(launch.description, "");
    EXPECT_EQ(launch.createdAt, opened) << "created when the sheet opened";
    EXPECT_EQ(launch.updatedAt, opened.addSecs(90)) << "updated when saved";
    EXPECT_TRUE(QFileInfo::exists(projectsFolder() + "/" + launch.fileName()));
    ProjectCard* card = view->card(launch.id);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->countLabel(), "No items yet");
    EXPECT_FALSE(card->showsDescription());

    // A project made later goes last, after the ones loaded earlier.
    Project older;
    older.name = "Older";
    older.createdAt = older.updatedAt = opened.addDays(-5);
    store.saveProject(older);
    EXPECT_EQ(cardNames(), QStringList({"Launch", "Older"}));

    // Cancel after typing leaves the project; each new sheet has a new id.
    view->newProjectButton()->click();
    const QUuid first = view->editor()->project().id;
    view->editor()->reject();
    settle();
    view->newProjectButton()->click();
    EXPECT_NE(view->editor()->project().id, first);
    view->editor()->reject();
    settle();
    EXPECT_EQ(store.projects().size(), 2);

    // Clicking a card edits a copy; links and the creation time pass through.
    Project linked = store.projects()[0];
    linked.linkedMeetings = {QUuid::createUuid()};
    store.saveProject(linked);
    QTest::mouseClick(view->card(launch.id), Qt::LeftButton, {}, QPoint(40, 60));
    ProjectEditorSheet* edit = view->editor();
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->isNewProject());
    EXPECT_EQ(edit->findChild<QLabel*>("sheetTitle")->text(), "Edit Project");
    EXPECT_EQ(edit->nameField()->text(), "Launch");
    edit->nameField()->setText("Typed then cancelled");
    edit->reject();
    settle();
    EXPECT_EQ(store.projects()[0].name, "Launch");
    view->showEditor(store.projects()[0]);
    edit = view->editor();
    EXPECT_EQ(edit->nameField()->text(), "Launch") << "the stored values, not the typed ones";
    edit->descriptionField()->setPlainText("The spring launch: keynote, interviews and the planning meetings, all of it in one place for the team.");
    clock.advanceSeconds(60);
    edit->saveButton()->click();
    settle();
    const Project saved = store.projects()[0];
    EXPECT_EQ(saved.createdAt, opened);
    EXPECT_EQ(saved.updatedAt, clock.now());
    EXPECT_EQ(saved.linkedMeetings, linked.linkedMeetings);
    EXPECT_EQ(cardNames(), QStringList({"Launch", "Older"})) << "an edit keeps the card's place";
    card = view->card(launch.id);
    EXPECT_TRUE(card->showsDescription());
    EXPECT_EQ(card->countLabel(), "1 item");

    // The trash deletes at once, without opening the editor; the last one brings the empty state.
    card->deleteButton()->click();
    settle();
    EXPECT_EQ(view->editor(), nullptr);
    EXPECT_EQ(cardNames(), QStringList{"Older"});
    EXPECT_FALSE(QFileInfo::exists(projectsFolder() + "/" + launch.fileName()));
    view->cards()[0]->deleteButton()->click();
    settle();
    EXPECT_TRUE(view->showsEmptyState());
}

TEST_F(ProjectsTab, TheGridFitsColumnsOfAtLeast280Points)
{
    for (int i = 0; i < 5; ++i) {
        Project p;
        p.name = QStringLiteral("P%1").arg(i);
        store.saveProject(p);
    }
    open();
    view->resize(700, 600);
    settle();
    EXPECT_EQ(view->columnCount(), 2);
    view->resize(1000, 600);
    settle();
    EXPECT_EQ(view->columnCount(), 3);
    view->resize(300, 600);
    settle();
    EXPECT_EQ(view->columnCount(), 1);
    // A hovered card takes the highlight.
    ProjectCard* card = view->cards()[0];
    card->setHovered(true);
    EXPECT_TRUE(card->isHovered());
}
