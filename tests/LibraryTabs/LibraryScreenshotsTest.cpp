// Screenshots of the Library, Projects, Dictionary and Snippets tabs, empty and filled, of each
// of their sheets and of a hovered Library row with its menu open, on the real X server inside
// the main window: each is measured (not blank, dark theme, the accent colour present) and kept
// in build/screenshots for review.

#include "App/MainWindowContent.h"
#include "Base/Theme.h"
#include "Meetings/MeetingStorage.h"
#include "Notes/NoteStore.h"
#include "Subtitles/SubtitleStorage.h"
#include "TextProcessing/DictionaryManager.h"
#include "TextProcessing/SnippetManager.h"
#include "UI/Kit/ProjectManager.h"
#include "UI/MainWindow/Dictionary/AddDictionaryEntrySheet.h"
#include "UI/MainWindow/Dictionary/DictionaryView.h"
#include "UI/MainWindow/Library/LibraryFileRow.h"
#include "UI/MainWindow/Library/LibraryListView.h"
#include "UI/MainWindow/Library/LibraryView.h"
#include "UI/MainWindow/MainView.h"
#include "UI/MainWindow/MainWindow.h"
#include "UI/MainWindow/Projects/ProjectEditorSheet.h"
#include "UI/MainWindow/Projects/ProjectsView.h"
#include "UI/MainWindow/Snippets/SnippetEditorSheets.h"
#include "UI/MainWindow/Snippets/SnippetsView.h"

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "LibraryTestSupport.h"
#include "Screenshots.h"
#include "UI/UITestSupport.h"

using Screenshots::expectLooksRight;
using Screenshots::shoot;
using namespace LibraryTest;

namespace {
void fillStores()
{
    const QDateTime now = QDateTime::currentDateTime();
    write(exportFile("Transcripts", "standup.txt"),
          "We agreed to ship the onboarding changes on Thursday and to review the crash reports together before the release.", now.addSecs(-1800));
    write(exportFile("Transcripts", "call.txt"), "Call the landlord about the heating.", now.addSecs(-5400));
    write(exportFile("Subtitles", "keynote.srt"), "1\n00:00:01,000 --> 00:00:03,000\nWelcome everyone\n", now.addDays(-1));
    write(exportFile("Audio", "interview.wav"), QByteArray(4096, '\0'), now.addDays(-1).addSecs(-600));
    write(exportFile("Voiceovers", "intro.m4a"), QByteArray(1024, '\0'), now.addDays(-3));
    MeetingStorage& meetings = MeetingStorage::shared();
    meetings.addMeeting(meeting("Weekly planning", now.addSecs(-3600), 3725, {"We plan the week."}, "The team planned the launch week and split the tasks."));
    meetings.addMeeting(meeting("Design review", now.addDays(-3).addSecs(-3600), 1800, {}, "Reviewed the new sidebar."));
    // A subtitle project and a note's recording, kept in stores of their own.
    TranscriptionSegment line;
    line.text = "Welcome to the spring keynote.";
    SubtitleStorage::shared().add(SubtitleProject::make(QUuid::createUuid(), "Spring keynote", now.addSecs(-7200), std::nullopt, 1260, {line}, QString(),
                                                        SubtitleSourceType::live, SubtitleProject::ProcessingState::completed, 1, QString()));
    const QString recording = TestSupport::homeFolder() + "/recordings/errands.wav";
    write(recording, QByteArray(64, '\0'));
    Meeting note = Meeting::make("Errands for Saturday", QUrl::fromLocalFile(recording), nullptr, 95);
    note.createdAt = now.addDays(-1).addSecs(-1200).toUTC();
    note.transcriptText = "Pick up the parcel and buy bread.";
    NoteStore::shared().insert(note);

    Project p;
    p.name = "Launch";
    p.description = "Everything for the spring launch: the keynote, the interviews and the planning meetings.";
    p.createdAt = now.addDays(-10);
    p.updatedAt = now;
    p.linkedMeetings = {QUuid::createUuid(), QUuid::createUuid()};
    p.linkedSubtitles = {QUuid::createUuid()};
    ProjectManager::shared().saveProject(p);
    Project q;
    q.name = "Podcast";
    q.createdAt = now.addDays(-2);
    q.updatedAt = now;
    ProjectManager::shared().saveProject(q);

    DictionaryManager& dictionary = DictionaryManager::shared();
    dictionary.addEntry(DictionaryEntry::make("post gress", "PostgreSQL"));
    dictionary.addEntry(DictionaryEntry::make("acme corp", "Acme Corp"));
    dictionary.addEntry(DictionaryEntry::make("q three roadmap", "Q3 Roadmap", false));
    SnippetManager& snippets = SnippetManager::shared();
    snippets.addSnippet(Snippet::make("Email Signature", "Best regards,\nAlex Morgan\nProduct Lead", ".sig", "add my signature"));
    snippets.addSnippet(Snippet::make("Office Address", "221 Harbour Street, Suite 4, Portsmouth", ".addr", ""));
    snippets.addSnippet(Snippet::make("", "Thanks for reaching out! I'll get back to you within a day.", "", "quick thanks", false));
}
}

TEST(LibraryScreenshots, TabsEmptyAndFilledSheetsAndARowMenu)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
    Theme::applyAppearance(*qApp, "dark");
    const QColor accent = Color::accent();
    AppStateWorld world;
    AppState& state = world.make();
    ServiceCalls fakes;
    MainWindow window(state, mainWindowContent(), fakes.services());
    window.resize(1180, 760);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const std::pair<AppTab, const char*> tabs[] = {
        {AppTab::library, "library"}, {AppTab::projects, "projects"}, {AppTab::dictionary, "dictionary"}, {AppTab::snippets, "snippets"}};
    for (const auto& [tab, name] : tabs) {
        state.windowState().setSelectedTab(tab);
        expectLooksRight(shoot(&window, QString("tab-%1-empty").arg(name)), accent, name);
    }

    fillStores();
    for (const auto& [tab, name] : tabs) {
        state.windowState().setSelectedTab(tab);
        expectLooksRight(shoot(&window, QString("tab-%1-filled").arg(name)), accent, name);
    }
    // The Library at the window's default size.
    window.resize(1100, 760);
    state.windowState().setSelectedTab(AppTab::library);
    expectLooksRight(shoot(&window, "tab-library-filled-default-size"), accent, "library at the default size");
    window.resize(1180, 760);

    // The sheets.
    state.windowState().setSelectedTab(AppTab::library);
    auto* library = qobject_cast<LibraryView*>(window.mainView()->currentScreen());
    ASSERT_NE(library, nullptr);
    library->showTagManager();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(library->tagManager()));
    expectLooksRight(shoot(library->tagManager(), "sheet-tag-manager"), accent, "tag manager");
    library->tagManager()->reject();

    // A hovered row with its menu open.
    LibraryFileRow* row = library->list()->rows().at(0);
    row->setHovered(true);
    auto menu = row->makeMenu();
    menu->popup(row->mapToGlobal(QPoint(row->width() - 220, row->height())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
    // The shot is of the screen where the window is: the open menu is in it.
    expectLooksRight(shoot(&window, "library-row-menu"), accent, "row menu");
    menu->close();
    menu.reset(); // the row owns it too: it goes before the row does

    // A search that finds nothing says so.
    library->searchField()->field()->setText("zebra");
    ASSERT_TRUE(library->showsEmptyState());
    expectLooksRight(shoot(&window, "library-nothing-matches"), accent, "nothing matches");
    library->searchField()->field()->clear();

    state.windowState().setSelectedTab(AppTab::projects);
    auto* projects = qobject_cast<ProjectsView*>(window.mainView()->currentScreen());
    ASSERT_NE(projects, nullptr);
    projects->showNewProject();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(projects->editor()));
    QTest::keyClicks(projects->editor()->nameField(), "Spring launch");
    expectLooksRight(shoot(projects->editor(), "sheet-project-editor"), accent, "project editor");
    projects->editor()->reject();

    state.windowState().setSelectedTab(AppTab::dictionary);
    auto* dictionary = qobject_cast<DictionaryView*>(window.mainView()->currentScreen());
    ASSERT_NE(dictionary, nullptr);
    dictionary->showAddSheet();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dictionary->addSheet()));
    QTest::keyClicks(dictionary->addSheet()->originalField(), " Acme");
    QTest::keyClicks(dictionary->addSheet()->correctedField(), "Acme Inc.");
    expectLooksRight(shoot(dictionary->addSheet(), "sheet-add-dictionary-entry"), accent, "dictionary sheet");
    dictionary->addSheet()->reject();

    state.windowState().setSelectedTab(AppTab::snippets);
    auto* snippets = qobject_cast<SnippetsView*>(window.mainView()->currentScreen());
    ASSERT_NE(snippets, nullptr);
    snippets->showAddSheet();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(snippets->addSheet()));
    QTest::keyClicks(snippets->addSheet()->titleField(), "Meeting link");
    QTest::keyClicks(snippets->addSheet()->dotPhraseField(), ".Meet Link");
    QTest::keyClicks(snippets->addSheet()->contentField(), "https://meet.example.com/alex");
    expectLooksRight(shoot(snippets->addSheet(), "sheet-add-snippet"), accent, "add snippet sheet");
    snippets->addSheet()->reject();
    SnippetRow* first = snippets->rows().at(0);
    first->setHovered(true);
    first->showEditSheet();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first->editSheet()));
    QTest::keyClicks(first->editSheet()->titleField(), " (work)");
    expectLooksRight(shoot(first->editSheet(), "sheet-edit-snippet"), accent, "edit snippet sheet");
    first->editSheet()->reject();
    MeetingStorage::shared().waitForSaves();
}
