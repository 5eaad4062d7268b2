#include "State/WindowState.h"

#include "State/SettingsTable.h"

QString WindowState::AgentResultContent::iconName() const
{
    const QString type = transformationType.toLower();
    if (type == QLatin1String("summarize") || type == QLatin1String("summary"))
        return QStringLiteral("doc.text.magnifyingglass");
    if (type == QLatin1String("key_points") || type == QLatin1String("keypoints"))
        return QStringLiteral("list.bullet.rectangle.portrait");
    if (type == QLatin1String("list"))
        return QStringLiteral("list.bullet");
    if (type == QLatin1String("table"))
        return QStringLiteral("tablecells");
    if (type == QLatin1String("explain"))
        return QStringLiteral("lightbulb");
    if (type == QLatin1String("extract"))
        return QStringLiteral("arrow.up.doc");
    if (type == QLatin1String("answer"))
        return QStringLiteral("questionmark.bubble");
    if (type == QLatin1String("unsupported"))
        return QStringLiteral("exclamationmark.triangle");
    return QStringLiteral("sparkles");
}

WindowState::WindowState(SettingsStore& settings, QObject* parent)
    : StateObject(settings, parent)
{
    followSettings(settingsTable());
}

const QList<StateObject::SettingDefinition>& WindowState::settingsTable()
{
    static const QList<SettingDefinition> table = {
        row("launchAtLogin", Settings::launchAtLogin, &WindowState::launchAtLoginChanged),
    };
    return table;
}

void WindowState::setSelectedTab(AppTab value)
{
    // A navigation request: announced also when it repeats the current value.
    m_selectedTab = value;
    emit selectedTabChanged();
}

void WindowState::setShowOnboarding(bool value) { assign(m_showOnboarding, value, &WindowState::showOnboardingChanged); }
void WindowState::setShowSettings(bool value) { assign(m_showSettings, value, &WindowState::showSettingsChanged); }
void WindowState::setShowAbout(bool value) { assign(m_showAbout, value, &WindowState::showAboutChanged); }
void WindowState::setShowModelDownload(bool value) { assign(m_showModelDownload, value, &WindowState::showModelDownloadChanged); }
void WindowState::setShowLLMModelSelector(bool value) { assign(m_showLLMModelSelector, value, &WindowState::showLLMModelSelectorChanged); }
void WindowState::setShowAgentOnboarding(bool value) { assign(m_showAgentOnboarding, value, &WindowState::showAgentOnboardingChanged); }
void WindowState::setShowKeyboardShortcuts(bool value) { assign(m_showKeyboardShortcuts, value, &WindowState::showKeyboardShortcutsChanged); }
void WindowState::setShowWhatsNew(bool value) { assign(m_showWhatsNew, value, &WindowState::showWhatsNewChanged); }
void WindowState::setShowReportIssue(bool value) { assign(m_showReportIssue, value, &WindowState::showReportIssueChanged); }
void WindowState::setShowResultOverlay(bool value) { assign(m_showResultOverlay, value, &WindowState::showResultOverlayChanged); }
void WindowState::setPendingItem(const std::optional<ItemRequest>& value) { assign(m_pendingItem, value, &WindowState::pendingItemChanged); }
void WindowState::setResultOverlayContent(const std::optional<AgentResultContent>& value) { assign(m_resultOverlayContent, value, &WindowState::resultOverlayContentChanged); }

bool WindowState::launchAtLogin() const { return m_settings.value(Settings::launchAtLogin); }
void WindowState::setLaunchAtLogin(bool value) { m_settings.set(Settings::launchAtLogin, value); }

#include "moc_WindowState.cpp"
