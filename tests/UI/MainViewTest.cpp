// The main window's frame: the fifteen sidebar rows, which screen each tab shows, navigation
// requests, the first-run setup in place of the layout, and the sheets raised by flags.

#include "Base/Icons.h"
#include "Notes/NoteStore.h"
#include "Subtitles/SubtitleStorage.h"
#include "Base/Theme.h"
#include "UI/Canvas/CanvasLibraryView.h"
#include "UI/Help/DocumentationView.h"
#include "UI/Help/IPhoneAppView.h"
#include "UI/MainWindow/Dictionary/DictionaryView.h"
#include "UI/MainWindow/Library/LibraryView.h"
#include "UI/MainWindow/Projects/ProjectsView.h"
#include "UI/MainWindow/Snippets/SnippetsView.h"
#include "UI/MainWindow/AutoCompleteView.h"
#include "UI/MainWindow/DictationView.h"
#include "UI/MainWindow/MainView.h"
#include "UI/MainWindow/MainWindow.h"
#include "UI/Kit/SidebarButton.h"
#include "UI/ModelManagement/ModelsRedesignView.h"
#include "UI/Onboarding/AgentModeOnboardingView.h"
#include "UI/Onboarding/OnboardingLogic.h"
#include "UI/Onboarding/OnboardingView.h"

#include <QDialog>
#include <QFile>
#include <QStackedWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "UI/Documents/DocumentScreens.h"
#include "UI/MainWindow/ExtensionsView.h"
#include "UI/MainWindow/ReadAloudView.h"
#include "UI/MainWindow/VoiceDesignView.h"
#include "UI/Meetings/MeetingsView.h"
#include "UI/Notes/NotesView.h"
#include "UI/Subtitles/SubtitleDetailView.h"
#include "UI/Subtitles/SubtitlesView.h"
#include "UITestSupport.h"

namespace {
struct Shell : ScreenWorld<MainView> {
    explicit Shell(bool onboarding = false)
    {
        state->windowState().setShowOnboarding(onboarding);
        open().resize(1100, 720);
    }
    QString detailText() const
    {
        const auto* label = view->currentScreen()->findChild<QLabel*>("notAvailableText");
        return label ? label->text() : QString();
    }
    QStringList highlighted() const
    {
        QStringList out;
        for (SidebarButton* b : view->sidebarRows())
            if (b->isSelected())
                out << b->title();
        return out;
    }
};

/// The main window as it first opens, at its default size.
struct FirstWindow {
    AppStateWorld world;
    ServiceCalls fakes;
    std::unique_ptr<MainWindow> window;
    explicit FirstWindow(bool onboarding)
    {
        AppState& state = world.make();
        state.windowState().setShowOnboarding(onboarding);
        window = std::make_unique<MainWindow>(state, mainWindowContent(), fakes.services());
        window->show();
        settle();
    }
};
}

TEST(MainView, TheSidebarListsFifteenTabsThenSettingsAndDebugEachWithAnIcon)
{
    Shell shell;
    QStringList titles, betas;
    for (SidebarButton* b : shell.view->sidebarRows()) {
        titles << b->title();
        if (b->isBeta())
            betas << b->title();
        EXPECT_TRUE(Icons::has(b->icon())) << b->icon().toStdString();
    }
    EXPECT_EQ(titles, QStringList({"Notes", "Dictation", "Autocomplete", "Read Aloud", "Meetings", "Subtitles", "Voice Design", "Documents", "Projects",
                                   "Library", "Dictionary", "Snippets", "Models", "Help", "iPhone App", "Settings", "Debug"}));
    EXPECT_EQ(betas, QStringList({"Autocomplete", "Meetings", "Subtitles", "Voice Design"}));
    EXPECT_EQ(shell.highlighted(), QStringList({"Dictation"}));
    EXPECT_GE(shell.view->sidebar()->minimumWidth(), 200);
    // Wide enough for the longest title with its badge, never wider than that needs.
    EXPECT_LE(shell.view->sidebar()->maximumWidth(), 320);
}

TEST(MainView, AtTheDefaultSizeEverySidebarRowShowsWhole)
{
    // The main window as it first opens: every row on screen, no title cut, nothing over a row.
    FirstWindow first(false);
    MainWindow& window = *first.window;
    MainView* view = window.mainView();
    auto* card = view->sidebar()->findChild<IPhoneAppSidebarCard*>("iphoneAppCard");
    ASSERT_NE(card, nullptr);
    for (SidebarButton* row : view->sidebarRows()) {
        EXPECT_EQ(row->visibleRegion().boundingRect(), row->rect()) << row->title().toStdString() << " is not all on screen";
        EXPECT_GE(row->width(), row->sizeHint().width()) << row->title().toStdString() << " is cut";
        // ... and stays whole when chosen, in the selected row's bolder font.
        EXPECT_GE(row->width(), SidebarButton::widthToShow(row->title(), row->isBeta())) << row->title().toStdString() << " is cut when selected";
        const QRect onScreen(row->mapTo(&window, QPoint()), row->size());
        // What shows of the card (it follows the rows, below the fold when they fill the list).
        const QRect cardShown = card->visibleRegion().boundingRect().translated(card->mapTo(&window, QPoint()));
        if (card->isVisible() && !cardShown.isEmpty())
            EXPECT_FALSE(cardShown.intersects(onScreen)) << row->title().toStdString();
    }
}

// The Help tab in the first window: no section of the guide scrolls sideways.
TEST(MainView, EverySectionOfTheGuideFitsTheFirstWindow)
{
    FirstWindow first(false);
    MainView* view = first.window->mainView();
    view->selectTab(AppTab::documentation);
    settle();
    auto* guide = qobject_cast<DocumentationView*>(view->currentScreen());
    ASSERT_NE(guide, nullptr);
    for (DocSection section : DocSections::all()) {
        guide->selectSection(section);
        settle();
        for (QScrollArea* area : guide->findChildren<QScrollArea*>())
            if (area->isVisible() && area->widget() && area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
                EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0)
                    << DocSections::title(section).toStdString() << ": " << area->widget()->minimumSizeHint().width() << " px wide content in "
                    << area->viewport()->width() << " px";
    }
}

TEST(MainView, TheFirstWindowHoldsTheWholeWelcomeStep)
{
    FirstWindow first(true);
    auto* setup = qobject_cast<OnboardingView*>(first.window->mainView()->onboarding());
    ASSERT_NE(setup, nullptr);
    auto* scroll = setup->page()->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "the welcome step does not fit the first window";
    QAbstractButton* start = buttonNamed(setup->page(), "Get Started");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->visibleRegion().boundingRect(), start->rect());
}

TEST(MainView, EachTabShowsItsScreenOrSaysItIsNotBuiltYet)
{
    Shell shell;
    for (AppTab tab : AppTabs::allCases()) {
        SCOPED_TRACE(AppTabs::title(tab).toStdString());
        shell.view->selectTab(tab);
        QWidget* screen = shell.view->currentScreen();
        ASSERT_NE(screen, nullptr);
        if (tab == AppTab::dictation)
            EXPECT_NE(qobject_cast<DictationView*>(screen), nullptr);
        else if (tab == AppTab::autoComplete)
            EXPECT_NE(qobject_cast<AutoCompleteView*>(screen), nullptr);
        else if (tab == AppTab::models)
            EXPECT_TRUE(qobject_cast<ModelsRedesignView*>(screen) || screen->findChild<ModelsRedesignView*>());
        else if (tab == AppTab::documents)
            EXPECT_NE(qobject_cast<DocumentLibraryView*>(screen), nullptr);
        else if (tab == AppTab::subtitles)
            EXPECT_NE(qobject_cast<SubtitlesView*>(screen), nullptr);
        else if (tab == AppTab::iphoneApp)
            EXPECT_NE(qobject_cast<IPhoneAppView*>(screen), nullptr);
        else if (tab == AppTab::notes)
            EXPECT_NE(qobject_cast<NotesView*>(screen), nullptr);
        else if (tab == AppTab::meetings)
            EXPECT_NE(qobject_cast<MeetingsView*>(screen), nullptr);
        else if (tab == AppTab::documentation)
            EXPECT_NE(qobject_cast<DocumentationView*>(screen), nullptr);
        else if (tab == AppTab::readAloud)
            EXPECT_NE(qobject_cast<ReadAloudView*>(screen), nullptr);
        else if (tab == AppTab::voiceDesign)
            EXPECT_NE(qobject_cast<VoiceDesignView*>(screen), nullptr);
        else if (tab == AppTab::extensions)
            EXPECT_NE(qobject_cast<ExtensionsView*>(screen), nullptr);
        else if (tab == AppTab::library)
            EXPECT_NE(qobject_cast<LibraryView*>(screen), nullptr);
        else if (tab == AppTab::projects)
            EXPECT_NE(qobject_cast<ProjectsView*>(screen), nullptr);
        else if (tab == AppTab::dictionary)
            EXPECT_NE(qobject_cast<DictionaryView*>(screen), nullptr);
        else if (tab == AppTab::snippets)
            EXPECT_NE(qobject_cast<SnippetsView*>(screen), nullptr);
        else if (tab == AppTab::canvas)
            EXPECT_NE(qobject_cast<CanvasLibraryView*>(screen), nullptr);
        else
            EXPECT_EQ(shell.detailText(), AppTabs::title(tab) + " is not available in this build yet.");
        EXPECT_TRUE(Icons::has(AppTabs::icon(tab))) << AppTabs::icon(tab).toStdString();
    }
}

TEST(MainView, TheSidebarChangesOnlyTheWindowAndEveryAssignmentNavigates)
{
    Shell shell;
    shell.state->windowState().setSelectedTab(AppTab::autoComplete);
    EXPECT_EQ(shell.view->selectedTab(), AppTab::autoComplete);
    // A row click leaves the app's request value as it was...
    QTest::mouseClick(shell.view->row("Notes"), Qt::LeftButton);
    EXPECT_EQ(shell.view->selectedTab(), AppTab::notes);
    EXPECT_EQ(shell.state->windowState().selectedTab(), AppTab::autoComplete);
    // ... so assigning that same value again still switches the window.
    shell.state->windowState().setSelectedTab(AppTab::autoComplete);
    EXPECT_EQ(shell.view->selectedTab(), AppTab::autoComplete);
    EXPECT_EQ(shell.highlighted(), QStringList({"Autocomplete"}));

    // Tabs without a row are shown with no row highlighted.
    for (AppTab tab : {AppTab::canvas, AppTab::extensions}) {
        shell.state->windowState().setSelectedTab(tab);
        EXPECT_EQ(shell.view->selectedTab(), tab);
        EXPECT_TRUE(shell.highlighted().isEmpty());
    }
}

// A tab keeps its screen, and what was typed into it, across visits to other rows.
TEST(MainView, EachTabKeepsItsScreenAndItsTextAcrossVisitsToOtherRows)
{
    Shell shell;
    QPointer<QWidget> first = shell.view->currentScreen();
    QTest::mouseClick(shell.view->row("Dictation"), Qt::LeftButton);
    EXPECT_EQ(shell.view->currentScreen(), first.data());
    QTest::mouseClick(shell.view->row("Help"), Qt::LeftButton);
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isHidden());
    QTest::mouseClick(shell.view->row("Dictation"), Qt::LeftButton);
    settle();
    EXPECT_EQ(shell.view->currentScreen(), first.data());
    EXPECT_FALSE(first->isHidden());

    shell.view->selectTab(AppTab::readAloud);
    auto* editor = shell.view->currentScreen()->findChild<QPlainTextEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setPlainText(QStringLiteral("Read this paragraph later."));
    shell.view->selectTab(AppTab::notes);
    shell.view->selectTab(AppTab::readAloud);
    settle();
    editor = shell.view->currentScreen()->findChild<QPlainTextEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Read this paragraph later."));
}

// A subtitle project or a note opened from the Library opens in its own tab, whether that tab's
// screen is made for it or was made before.
TEST(MainView, AnItemOpenedFromTheLibraryOpensInItsOwnTab)
{
    SubtitleProject project = SubtitleProject::make(QUuid::createUuid(), "Keynote subtitles", QDateTime::currentDateTime(), std::nullopt, 60, {},
                                                    QString(), SubtitleSourceType::live, SubtitleProject::ProcessingState::completed, 1, QString());
    SubtitleStorage::shared().add(project);
    const QString recording = TestSupport::homeFolder() + "/groceries.wav";
    {
        QFile f(recording);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(64, '\0'));
    }
    const std::optional<qint64> first = NoteStore::shared().insert(Meeting::make("Groceries", QUrl::fromLocalFile(recording), nullptr, 5));
    const std::optional<qint64> second = NoteStore::shared().insert(Meeting::make("Errands", QUrl::fromLocalFile(recording), nullptr, 5));
    ASSERT_TRUE(first && second);

    Shell shell;
    shell.view->selectTab(AppTab::library);
    auto* library = qobject_cast<LibraryView*>(shell.view->currentScreen());
    ASSERT_NE(library, nullptr);
    const auto open = [&](const QString& title) {
        for (const LibraryFile& f : library->files())
            if (f.meetingTitle == title)
                return library->openFile(f);
        ADD_FAILURE() << "not listed: " << title.toStdString();
    };

    open("Keynote subtitles");
    settle();
    auto* subtitles = qobject_cast<SubtitlesView*>(shell.view->currentScreen());
    ASSERT_NE(subtitles, nullptr);
    EXPECT_EQ(subtitles->selectedProject(), project.id);
    EXPECT_EQ(subtitles->content()->currentWidget(), static_cast<QWidget*>(subtitles->editor()));
    EXPECT_FALSE(shell.state->windowState().pendingItem().has_value()) << "taken by the screen";

    open("Groceries");
    settle();
    auto* notes = qobject_cast<NotesView*>(shell.view->currentScreen());
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->selectedTranscription(), first);
    // Made before: the kept screen selects the next one, whatever its search hid.
    notes->setSearchText("Groceries");
    shell.view->selectTab(AppTab::library);
    library->loadFiles();
    open("Errands");
    settle();
    EXPECT_EQ(shell.view->currentScreen(), static_cast<QWidget*>(notes));
    EXPECT_EQ(notes->selectedTranscription(), second);
    EXPECT_EQ(notes->searchText(), QString());
}

// The screens take their colours as they are made: a change of appearance makes them again in
// the new colours (a kept screen went on in the old ones until the app restarted).
TEST(MainView, AChangeOfAppearanceMakesTheScreensAgainInItsColours)
{
    Theme::applyAppearance(*qApp, "dark");
    Shell shell;
    shell.view->selectTab(AppTab::readAloud);
    QPointer<QWidget> dark = shell.view->currentScreen();
    shell.view->selectTab(AppTab::dictation);
    QPointer<QWidget> darkDictation = shell.view->currentScreen();
    Theme::applyAppearance(*qApp, "light");
    EXPECT_TRUE(TestSupport::waitFor([&] { return dark.isNull() && darkDictation.isNull(); }, std::chrono::seconds(5))) << "the screens made in the dark colours are still there";
    ASSERT_NE(shell.view->currentScreen(), nullptr);
    EXPECT_FALSE(shell.view->currentScreen()->isHidden());
    EXPECT_EQ(Theme::themeTextPrimary(), qApp->palette().color(QPalette::WindowText));
    Theme::applyAppearance(*qApp, "dark");
}

TEST(MainView, FooterRowsOpenTheirWindowsAreNeverHighlightedAndSayWhenMissing)
{
    Shell shell;
    QTest::mouseClick(shell.view->row("Debug"), Qt::LeftButton);
    EXPECT_TRUE(shell.fakes.calls.contains("window:debug-console"));
    QTest::mouseClick(shell.view->row("Settings"), Qt::LeftButton);
    EXPECT_TRUE(shell.fakes.calls.contains("settings"));
    EXPECT_EQ(shell.state->notices().errorToast().value_or(QString()), QString("Settings is not available in this build yet."));
    EXPECT_FALSE(shell.view->row("Settings")->isSelected());
    EXPECT_FALSE(shell.view->row("Debug")->isSelected());
}

TEST(MainView, TheSetupFillsTheWindowAndHoldsBackSheetsUntilItEnds)
{
    Shell shell(/*onboarding*/ true);
    EXPECT_TRUE(shell.view->isShowingOnboarding());
    EXPECT_NE(qobject_cast<OnboardingView*>(shell.view->onboarding()), nullptr);
    // A sheet asked for during the setup waits...
    shell.state->windowState().setShowAgentOnboarding(true);
    EXPECT_EQ(shell.view->presentedSheet(3), nullptr);
    // ... and is presented when the main layout comes.
    shell.state->windowState().setShowOnboarding(false);
    EXPECT_FALSE(shell.view->isShowingOnboarding());
    settle();
    EXPECT_EQ(shell.view->onboarding(), nullptr);
    QDialog* sheet = shell.view->presentedSheet(3);
    ASSERT_NE(qobject_cast<AgentModeOnboardingView*>(sheet), nullptr);
    // Closing the sheet clears its flag.
    sheet->reject();
    EXPECT_FALSE(shell.state->windowState().showAgentOnboarding());
    EXPECT_EQ(shell.view->presentedSheet(3), nullptr);
}

TEST(MainView, EverySheetOpensFromItsFlagAndClosingClearsIt)
{
    struct Case {
        void (WindowState::*raise)(bool);
        bool (WindowState::*flag)() const;
        int index; ///< in the sheet table
    };
    const Case cases[] = {
        {&WindowState::setShowModelDownload, &WindowState::showModelDownload, 0},
        {&WindowState::setShowLLMModelSelector, &WindowState::showLLMModelSelector, 1},
        {&WindowState::setShowAbout, &WindowState::showAbout, 2},
        {&WindowState::setShowKeyboardShortcuts, &WindowState::showKeyboardShortcuts, 4},
        {&WindowState::setShowWhatsNew, &WindowState::showWhatsNew, 5},
        {&WindowState::setShowReportIssue, &WindowState::showReportIssue, 6},
    };
    Shell shell;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        (shell.state->windowState().*c.raise)(true);
        settle();
        QDialog* sheet = shell.view->presentedSheet(c.index);
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE((shell.state->windowState().*c.flag)());
        EXPECT_FALSE(shell.state->notices().errorToast().has_value());
        sheet->reject();
        EXPECT_FALSE((shell.state->windowState().*c.flag)());
        EXPECT_EQ(shell.view->presentedSheet(c.index), nullptr);
    }
}

TEST(MainView, CustomizeShortcutsClosesTheSheetThenOpensSettings)
{
    Shell shell;
    shell.view->show();
    shell.state->windowState().setShowKeyboardShortcuts(true);
    settle();
    QDialog* sheet = shell.view->presentedSheet(4);
    ASSERT_NE(sheet, nullptr);
    QAbstractButton* customize = buttonNamed(sheet, "Customize Shortcuts");
    ASSERT_NE(customize, nullptr);
    QTest::mouseClick(customize, Qt::LeftButton);
    EXPECT_FALSE(shell.state->windowState().showKeyboardShortcuts()) << "the sheet closes first";
    EXPECT_FALSE(shell.state->windowState().showSettings());
    // The closed sheet is deleted, as the event loop does; the Settings window is still asked for.
    QPointer<QDialog> closed(sheet);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    EXPECT_TRUE(TestSupport::waitFor([&] { return shell.state->windowState().showSettings(); }, std::chrono::seconds(5)));
    EXPECT_EQ(shell.view->presentedSheet(4), nullptr);
}

TEST(SidebarButton, TheLookFollowsSelectionHoverAndPress)
{
    AppStateWorld world;
    world.make();
    const QColor accent = Color::accent();
    const SidebarButton::Look selectedHovered = SidebarButton::look(true, true, false);
    EXPECT_EQ(selectedHovered.fill, accent);
    EXPECT_FALSE(selectedHovered.outline.isValid()); // a selected row shows no hover outline
    const SidebarButton::Look hovered = SidebarButton::look(false, true, false);
    EXPECT_TRUE(hovered.outline.isValid());
    EXPECT_NE(hovered.fill, accent);
    EXPECT_FALSE(SidebarButton::look(false, false, false).fill.isValid());
    EXPECT_DOUBLE_EQ(SidebarButton::look(false, false, true).scale, 0.97);

    int clicks = 0;
    SidebarButton plain("Notes", "note.text", false, false, [&] { ++clicks; });
    SidebarButton beta("Meetings", "video.fill", false, true, {});
    EXPECT_GT(beta.sizeHint().width(), SidebarButton("Meetings", "video.fill", false, false, {}).sizeHint().width());
    plain.resize(200, 40);
    QTest::mouseClick(&plain, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST(MainView, EverySymbolOnTheScreensHasAnIcon)
{
    // Every icon label of every tab, setup page and the Agent Mode sheet names a known symbol.
    auto check = [](const QWidget* root, const std::string& where) {
        int seen = 0;
        for (const QLabel* label : root->findChildren<QLabel*>()) {
            const QString name = label->objectName();
            if (!name.startsWith("symbol:"))
                continue;
            ++seen;
            EXPECT_TRUE(Icons::has(name.mid(7))) << where << ": " << name.mid(7).toStdString();
        }
        return seen;
    };
    Shell shell;
    int total = 0;
    for (AppTab tab : AppTabs::allCases()) {
        shell.view->selectTab(tab);
        total += check(shell.view->currentScreen(), AppTabs::title(tab).toStdString());
    }
    qobject_cast<DictationView*>((shell.view->selectTab(AppTab::dictation), shell.view->currentScreen()))->handleFileDrop({"/tmp/a.wav"});
    total += check(shell.view->currentScreen(), "file mode");
    ServiceCalls fakes;
    fakes.flags = {false, false, false};
    OnboardingView setup(ScreenDependencies::setup(*shell.state), fakes.services());
    for (Onboarding::Step step : Onboarding::allSteps()) {
        setup.advance(step);
        settle();
        total += check(setup.page(), "setup step " + std::to_string(int(step)));
    }
    AgentModeOnboardingView sheet(ScreenDependencies::agentModeSetup(*shell.state), fakes.services());
    total += check(&sheet, "agent sheet");
    EXPECT_GT(total, 30);
}

TEST(MainView, ThePhoneCardOpensThePhonePageAndStaysClosedOnceClosed)
{
    Shell shell;
    auto* card = shell.view->sidebar()->findChild<IPhoneAppSidebarCard*>("iphoneAppCard");
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->isHidden());
    card->cardButton()->click();
    EXPECT_NE(qobject_cast<IPhoneAppView*>(shell.view->currentScreen()), nullptr);
    EXPECT_EQ(shell.highlighted(), QStringList({"iPhone App"}));
    card->closeButton()->click();
    EXPECT_TRUE(card->isHidden());
    EXPECT_TRUE(card->isDismissed());

    shell.open(); // a new main window over the same settings keeps the card closed
    card = shell.view->sidebar()->findChild<IPhoneAppSidebarCard*>("iphoneAppCard");
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isHidden());
}

// The main window opens at the size and place it had when it was last closed.
TEST(MainView, TheWindowKeepsItsSizeAndPlaceAcrossLaunches)
{
    AppStateWorld world;
    AppState& state = world.make();
    ServiceCalls fakes;
    {
        MainWindow first(state, mainWindowContent(), fakes.services());
        EXPECT_EQ(first.size(), QSize(1100, 760)) << "the first launch opens at the default size";
        first.show();
        settle();
        first.setGeometry(QRect(QPoint(60, 50), QSize(1000, 700)));
        settle();
        first.hide();
    }
    MainWindow second(state, mainWindowContent(), fakes.services());
    EXPECT_EQ(second.size(), QSize(1000, 700));
    EXPECT_EQ(second.geometry().topLeft(), QPoint(60, 50));
}
