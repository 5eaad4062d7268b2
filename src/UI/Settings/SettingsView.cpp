#include "UI/Settings/SettingsView.h"

#include "State/AppState.h"
#include "Store/ModelContainer.h"
#include "Store/PersistenceReadiness.h"
#include "Base/Theme.h"
#include "Base/WindowRegistry.h"
#include "Platform/Clock.h"
#include "Platform/FileManagerReveal.h"
#include "Platform/SettingsStore.h"
#include "System/HotkeyManager.h"
#include "TextProcessing/TextProcessingSettings.h"
#include "System/PermissionsManager.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Kit/SidebarButton.h"
#include "UI/Settings/AboutSettingsTab.h"
#include "UI/Settings/AdvancedSettingsTab.h"
#include "UI/Settings/AppearanceSettingsTab.h"
#include "UI/Settings/AutoCompleteSettingsTab.h"
#include "UI/Settings/CustomPromptsSettingsTab.h"
#include "UI/Settings/DiarizationSettingsTab.h"
#include "UI/Settings/DictationSettingsTab.h"
#include "UI/Settings/ExtensionsSettingsTab.h"
#include "UI/Settings/FeedbackSettingsTab.h"
#include "UI/Settings/HotkeysSettingsTab.h"
#include "UI/Settings/IntegrationsSettingsTab.h"
#include "UI/Settings/LanguageSettingsTab.h"
#include "UI/Settings/MeetingsSettingsTab.h"
#include "UI/Settings/MicrophoneSettingsTab.h"
#include "UI/Settings/ModelsSettingsTab.h"
#include "UI/Settings/PermissionsSettingsTab.h"
#include "UI/Settings/PersonalizationSettingsTab.h"
#include "UI/Settings/ReadAloudSettingsTab.h"
#include "UI/Settings/StorageSettingsTab.h"
#include "UI/Settings/TagsSettingsTab.h"
#include "UI/Settings/TranscriptionsSettingsTab.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace {
template <class View>
SettingsView::TabView row(SettingsTab tab)
{
    return {tab, [](const SettingsContext& c) -> QWidget* { return new View(c); }};
}

/// The separator line, upright along the sidebar's edge.
QFrame* verticalRule(QWidget* parent)
{
    QFrame* line = ScreenWidgets::line(parent);
    line->setMinimumHeight(0);
    line->setMaximumHeight(QWIDGETSIZE_MAX);
    line->setFixedWidth(1);
    return line;
}
}

const QList<SettingsView::TabView>& SettingsView::tabTable()
{
    using T = SettingsTab;
    static const QList<TabView> table{
        row<DictationSettingsTab>(T::dictation),
        row<HotkeysSettingsTab>(T::hotkeys),
        row<LanguageSettingsPlaceholder>(T::language),
        row<DiarizationSettingsPlaceholder>(T::diarization),
        row<MicrophoneSettingsPlaceholder>(T::microphone),
        row<PersonalizationSettingsTab>(T::personalization),
        row<CustomPromptsSettingsPlaceholder>(T::customPrompts),
        row<TranscriptionsSettingsPlaceholder>(T::transcriptions),
        row<TagsSettingsPlaceholder>(T::tags),
        row<StorageSettingsTab>(T::storage),
        row<ModelsSettingsTab>(T::models),
        row<AppearanceSettingsTab>(T::appearance),
        row<ReadAloudSettingsTab>(T::readAloud),
        row<IntegrationsSettingsTab>(T::integrations),
        row<PermissionsSettingsTab>(T::permissions),
        row<FeedbackSettingsPlaceholder>(T::feedback),
        row<AboutSettingsPlaceholder>(T::about),
        row<AutoCompleteSettingsTab>(T::autoComplete),
        row<ExtensionsSettingsTab>(T::extensions),
        row<MeetingsSettingsTab>(T::meetings),
        row<AdvancedSettingsTab>(T::advanced),
    };
    return table;
}

SettingsView::SettingsView(SettingsContext context, QWidget* parent) : QWidget(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("settingsView"));
    setWindowTitle(QStringLiteral("Settings"));
    setMinimumSize(860, 520);
    resize(900, 600);
    m_context.select = [this](SettingsTab tab) { setSelectedTab(tab); };

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildSidebar());
    layout->addWidget(verticalRule(this));
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("settingsDetail"));
    m_detailHolder = new QVBoxLayout(pane);
    m_detailHolder->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pane, 1);
    showDetail();
}

QWidget* SettingsView::buildSidebar()
{
    auto* sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("settingsSidebar"));
    // Wide enough for the longest title, selected, beside the list's margins and its scroll bar.
    int widest = 0;
    for (SettingsTab tab : SettingsTabs::all())
        widest = std::max(widest, SidebarButton::widthToShow(SettingsTabs::title(tab), false));
    sidebar->setFixedWidth(std::max(220, widest + 2 * 8 + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2));
    sidebar->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel* title = ScreenWidgets::text(QStringLiteral("Settings"), Theme::font(18, QFont::DemiBold, Theme::FontDesign::Rounded),
                                        Theme::themeTextPrimary(), sidebar);
    title->setContentsMargins(16, 16, 16, 12);
    column->addWidget(title);
    column->addWidget(ScreenWidgets::line(sidebar));

    auto* scroll = m_sidebarScroll = new QScrollArea(sidebar);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    auto* groups = new QVBoxLayout(list);
    groups->setContentsMargins(8, 12, 8, 12);
    groups->setSpacing(0);
    for (const SettingsTabs::Group& group : SettingsTabs::sidebarGroups()) {
        QLabel* heading = ScreenWidgets::text(group.title, Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), list);
        heading->setContentsMargins(12, 12, 12, 2);
        groups->addWidget(heading);
        for (SettingsTab tab : group.tabs) {
            auto* button = new SidebarButton(SettingsTabs::title(tab), SettingsTabs::icon(tab), tab == m_selected, false,
                                             [this, tab] { setSelectedTab(tab); }, list);
            button->setObjectName(SettingsTabs::title(tab));
            groups->addWidget(button);
            groups->addSpacing(4);
            m_rows << button;
        }
    }
    groups->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    return sidebar;
}

void SettingsView::setSelectedTab(SettingsTab tab)
{
    if (tab == m_selected && m_detail)
        return;
    m_selected = tab;
    for (SidebarButton* b : m_rows) {
        b->setSelected(b->title() == SettingsTabs::title(tab));
        if (b->isSelected())
            m_sidebarScroll->ensureWidgetVisible(b, 0, 24);
    }
    showDetail();
    emit selectedTabChanged(tab);
}

void SettingsView::showDetail()
{
    if (m_detail) {
        m_detailHolder->removeWidget(m_detail);
        m_detail->hide();
        m_detail->deleteLater();
    }
    for (const TabView& view : tabTable())
        if (view.tab == m_selected) {
            m_detail = view.make(m_context);
            break;
        }
    m_detail->setParent(m_detailHolder->parentWidget());
    m_detailHolder->addWidget(m_detail);
    m_detail->show();
}

SettingsView* SettingsView::makeShared(AppState& state)
{
    SettingsContext context{state, state.settingsStore(), HotkeyManager::shared(), PermissionsManager::shared(), Clock::shared(), {},
                            [](const QString& path) { FileManagerReveal::reveal(path); },
                            [](const QUrl& url) { QDesktopServices::openUrl(url); },
                            [](std::function<void(RecordStore&)> work) {
                                PersistenceReadiness::shared().waitUntilReady(
                                    [work = std::move(work)] { work(ModelContainer::shared().mainContext()); });
                            },
                            &TextProcessingSettings::shared(),
                            &PersonalizationSettingsTab::analyzeWithLocalModel, nullptr, {}, nullptr};
    context.chooseSyncFile = [](const QString& current) {
        // Another computer's file may be chosen: an existing file is used, not replaced.
        return QFileDialog::getSaveFileName(nullptr, QStringLiteral("Choose the Sync File"), current, QStringLiteral("Sync files (*.json)"),
                                            nullptr, QFileDialog::DontConfirmOverwrite);
    };
    return new SettingsView(std::move(context));
}

void installSettingsWindow(AppState& state)
{
    AppState* s = &state;
    WindowRegistry::shared().registerWindow(QStringLiteral("settings"), QStringLiteral("Settings"),
                                            [s](const QString&) -> QWidget* { return SettingsView::makeShared(*s); });
    // Screens that ask for the Settings window set the flag; it opens and the flag goes down.
    QObject::connect(&s->windowState(), &WindowState::showSettingsChanged, s, [s] {
        if (!s->windowState().showSettings())
            return;
        WindowRegistry::shared().open(QStringLiteral("settings"));
        s->windowState().setShowSettings(false);
    });
}

bool openSettingsAt(SettingsTab tab)
{
    auto* view = qobject_cast<SettingsView*>(WindowRegistry::shared().open(QStringLiteral("settings")));
    if (view)
        view->setSelectedTab(tab);
    return view != nullptr;
}

#include "moc_SettingsView.cpp"
