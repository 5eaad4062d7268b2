#include "App/MainWindowContent.h"

#include "App/ScreenDependencies.h"

#include "Assistant/SelectionAssistantShortcut.h"
#include "Platform/SettingsStore.h"
#include "State/AppState.h"
#include "State/AppWiringNotes.h"
#include "Models/ModelDownloadCoordinator.h"
#include "State/MeetingState.h"
#include "State/WindowState.h"
#include "Server/ExtensionsManager.h"
#include "System/HotkeyManager.h"
#include "UI/Canvas/CanvasScreens.h"
#include "UI/Documents/DocumentScreens.h"
#include "UI/Help/AboutView.h"
#include "UI/Help/DocumentationView.h"
#include "UI/Help/IPhoneAppView.h"
#include "UI/Help/IssueSubmissionService.h"
#include "UI/Help/KeyboardShortcutsView.h"
#include "UI/Help/ReportIssueView.h"
#include "UI/Help/WhatsNewView.h"
#include "UI/Kit/BuildInfo.h"
#include "UI/MainWindow/AutoCompleteView.h"
#include "UI/MainWindow/DictationView.h"
#include "UI/MainWindow/ExtensionsView.h"
#include "UI/MainWindow/ReadAloudView.h"
#include "UI/MainWindow/VoiceDesignView.h"
#include "UI/MainWindow/Dictionary/DictionaryView.h"
#include "UI/MainWindow/Library/LibraryView.h"
#include "UI/MainWindow/Projects/ProjectsView.h"
#include "UI/MainWindow/Snippets/SnippetsView.h"
#include "UI/ModelManagement/ModelSheets.h"
#include "UI/Meetings/MeetingsView.h"
#include "UI/Notes/NotesView.h"
#include "UI/Onboarding/AgentModeOnboardingView.h"
#include "UI/Onboarding/OnboardingView.h"
#include "UI/Settings/SettingsView.h"
#include "UI/Study/StudyScreens.h"
#include "UI/Subtitles/SubtitlesView.h"

#include <QDialog>
#include <QTimer>

namespace {
/// The meeting screens' services with the app's pending meeting to select.
MeetingScreenServices meetingScreenServices(AppState& state)
{
    MeetingState& s = state.meetingState();
    MeetingScreenServices services = MeetingScreenServices::shared();
    // A model a notice offers downloads as any other, its progress and Cancel in the Models tab.
    services.downloadModel = [&state](const QString& modelId) {
        state.modelDownloads().downloadModelWithDependencies(modelId);
        state.windowState().setSelectedTab(AppTab::models);
    };
    services.pendingMeetingId = [&s] { return s.pendingMeetingId(); };
    services.clearPendingMeetingId = [&s] { s.setPendingMeetingId(QString()); };
    services.watchPendingMeetingId = [&s](QObject* context, std::function<void()> changed) {
        QObject::connect(&s, &MeetingState::pendingMeetingIdChanged, context, changed);
    };
    return services;
}

/// Opens in the tab's screen each item another screen asks it for (`WindowState::pendingItem`):
/// the one waiting when the screen is made, then each one set while it lives.
void openRequestedItems(AppState& state, AppTab tab, QWidget* screen, std::function<void(const QString& id)> open)
{
    WindowState& windows = state.windowState();
    const auto take = [&windows, tab, open = std::move(open)] {
        const std::optional<WindowState::ItemRequest> request = windows.pendingItem();
        if (!request || request->tab != tab)
            return;
        windows.setPendingItem(std::nullopt);
        open(request->id);
    };
    take();
    QObject::connect(&windows, &WindowState::pendingItemChanged, screen, take);
}

/// The tabs whose screens are built, one line each: the tab and how its screen is made. The
/// sidebar lists every tab (MainView::sidebarLists); a tab missing here says it is not available.
QList<MainViewContent::TabScreen> tabs()
{
    using S = const ScreenServices&;
    return {
        {AppTab::notes, [](AppState& s, S) -> QWidget* {
             PendingDictation* dictation = makePendingDictation(s, nullptr);
             NoteScreenServices services = NoteScreenServices::shared(dictation);
             services.makeStudyPanel = StudyScreens::panelFactory();
             services.downloadModel = [&s](const QString& modelId) {
                 s.modelDownloads().downloadModelWithDependencies(modelId);
                 s.windowState().setSelectedTab(AppTab::models);
             };
             auto* view = new NotesView(services);
             dictation->setParent(view);
             // A note opened from the Library shows whatever the list's search and tag hid.
             openRequestedItems(s, AppTab::notes, view, [view](const QString& id) {
                 bool ok = false;
                 const qint64 persistentId = id.toLongLong(&ok);
                 if (!ok)
                     return;
                 view->setSearchText(QString());
                 view->setSelectedTag(std::nullopt);
                 view->select(persistentId);
             });
             return view;
         }},
        {AppTab::meetings, [](AppState& s, S) -> QWidget* { return new MeetingsView(meetingScreenServices(s)); }},
        {AppTab::dictation, [](AppState& s, S services) -> QWidget* {
             return new DictationView(ScreenDependencies::dictationTab(s), services);
         }},
        {AppTab::autoComplete, [](AppState& s, S services) -> QWidget* {
             // "More settings" lists what the Settings window's Auto-Complete tab holds: it opens there.
             ScreenServices own = services;
             own.openSettings = [] { return openSettingsAt(SettingsTab::autoComplete); };
             return new AutoCompleteView(ScreenDependencies::autoCompleteTab(s), own);
         }},
        {AppTab::models, [](AppState& s, S) -> QWidget* { return ModelSheets::makeModelsTab(s, nullptr); }},
        {AppTab::documents, [](AppState& s, S) -> QWidget* { return new DocumentLibraryView(DocumentManager::shared(), documentScreenServices(s.voiceLibrary())); }},
        {AppTab::canvas, [](AppState&, S) -> QWidget* { return CanvasScreens::makeLibrary(nullptr); }},
        {AppTab::subtitles, [](AppState& s, S) -> QWidget* {
             SubtitlesView* view = SubtitlesView::makeScreen();
             openRequestedItems(s, AppTab::subtitles, view, [view](const QString& id) {
                 view->setSearch(QString());
                 view->select(QUuid::fromString(id));
             });
             return view;
         }},
        {AppTab::documentation, [](AppState& s, S) -> QWidget* {
             auto* guide = new DocumentationView(HotkeyManager::shared(), BuildInfo::current());
             QObject::connect(guide, &DocumentationView::reportIssueRequested, &s, [&s] { s.windowState().setShowReportIssue(true); });
             return guide;
         }},
        {AppTab::iphoneApp, [](AppState&, S) -> QWidget* { return new IPhoneAppView(BuildInfo::current().phoneAppLink); }},
        {AppTab::readAloud, [](AppState& s, S services) -> QWidget* { return new ReadAloudView(ScreenDependencies::readAloudTab(s), services); }},
        {AppTab::voiceDesign, [](AppState& s, S) -> QWidget* { return new VoiceDesignView(s.voiceLibrary()); }},
        {AppTab::extensions, [](AppState&, S services) -> QWidget* { return new ExtensionsView(ExtensionsManager::shared(), services.openUrl); }},
        {AppTab::library, [](AppState& s, S services) -> QWidget* { return new LibraryView(ScreenDependencies::libraryTab(s), services); }},
        {AppTab::projects, [](AppState&, S) -> QWidget* { return new ProjectsView; }},
        {AppTab::dictionary, [](AppState&, S) -> QWidget* { return new DictionaryView; }},
        {AppTab::snippets, [](AppState&, S) -> QWidget* { return new SnippetsView; }},
    };
}

/// The sheets the state raises through its flags, in the order they are attached.
QList<MainViewContent::Sheet> sheets()
{
    using S = const ScreenServices&;
    return {
        {QStringLiteral("Model downloads"), &WindowState::showModelDownload, &WindowState::setShowModelDownload, &WindowState::showModelDownloadChanged,
         [](AppState& s, S, QWidget* parent) { return ModelSheets::makeModelDownloadSheet(s, parent); }},
        {QStringLiteral("The language-model picker"), &WindowState::showLLMModelSelector, &WindowState::setShowLLMModelSelector,
         &WindowState::showLLMModelSelectorChanged,
         [](AppState& s, S, QWidget* parent) { return ModelSheets::makeLLMModelSelectorSheet(s, parent); }},
        {QStringLiteral("About"), &WindowState::showAbout, &WindowState::setShowAbout, &WindowState::showAboutChanged,
         [](AppState&, S, QWidget* parent) -> QDialog* {
             // Updates come with the system's packages: the window shows no update row.
             return new AboutView(IssueSubmissionService::shared(), BuildInfo::current(), AppEditions::current(), {}, parent);
         }},
        {QStringLiteral("Agent Mode setup"), &WindowState::showAgentOnboarding, &WindowState::setShowAgentOnboarding, &WindowState::showAgentOnboardingChanged,
         [](AppState& s, S services, QWidget* parent) -> QDialog* {
             return new AgentModeOnboardingView(ScreenDependencies::agentModeSetup(s), services, parent);
         }},
        {QStringLiteral("Keyboard shortcuts"), &WindowState::showKeyboardShortcuts, &WindowState::setShowKeyboardShortcuts,
         &WindowState::showKeyboardShortcutsChanged,
         [](AppState& s, S, QWidget* parent) -> QDialog* {
             // The selection assistant's binding as stored, like every other row.
             auto* view = new KeyboardShortcutsView(HotkeyManager::shared(), [] {
                 const KeyGrab grab = SelectionAssistantShortcut::storedGrab(SettingsStore::shared());
                 return HotkeyManager::hotkeyDisplayString(grab.keyCode, grab.requiredFlags);
             }, parent);
             // The sheet closes first and goes; the Settings window follows a moment later, on
             // its Hotkeys tab (where the shortcuts are changed).
             QObject::connect(view, &KeyboardShortcutsView::settingsRequested, &s, [&s] {
                 QTimer::singleShot(300, &s, [&s] {
                     if (!openSettingsAt(SettingsTab::hotkeys))
                         s.windowState().setShowSettings(true);
                 });
             });
             return view;
         }},
        {QStringLiteral("What's New"), &WindowState::showWhatsNew, &WindowState::setShowWhatsNew, &WindowState::showWhatsNewChanged,
         [](AppState&, S, QWidget* parent) -> QDialog* { return new WhatsNewView(BuildInfo::current(), parent); }},
        {QStringLiteral("Issue reporting"), &WindowState::showReportIssue, &WindowState::setShowReportIssue, &WindowState::showReportIssueChanged,
         [](AppState&, S, QWidget* parent) -> QDialog* { return new ReportIssueView(IssueSubmissionService::shared(), parent); }},
    };
}
}

MainViewContent mainWindowContent()
{
    MainViewContent content;
    content.tabs = tabs();
    content.sheets = sheets();
    content.onboarding = [](AppState& s, const ScreenServices& services, QWidget* parent) -> QWidget* {
        return new OnboardingView(ScreenDependencies::setup(s), services, parent);
    };
    content.sidebarCard = [](AppState& s, std::function<void(AppTab)> openTab, QWidget* parent) -> QWidget* {
        auto* card = new IPhoneAppSidebarCard(s.settingsStore(), [openTab] { openTab(AppTab::iphoneApp); }, parent);
        card->setObjectName(QStringLiteral("iphoneAppCard"));
        return card;
    };
    return content;
}
