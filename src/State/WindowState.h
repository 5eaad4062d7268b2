#pragma once
// Windows and sheets: the selected tab and the item it opens next, the first-run setup, the sheets the app raises through
// their flags (settings, about, model downloads, the language-model picker, agent mode setup,
// keyboard shortcuts, what's new, issue reporting), the agent result overlay, and whether the
// app starts at login.

#include "Base/AppStateTypes.h"
#include "State/StateObject.h"

#include <optional>

class WindowState : public StateObject {
    Q_OBJECT
public:
    /// What the agent result overlay shows.
    struct AgentResultContent {
        QString title;
        QString content;
        std::optional<QString> originalText;
        QString transformationType;
        /// The symbol for the result's kind (by the lower-cased `transformationType`).
        QString iconName() const;
        bool operator==(const AgentResultContent& other) const = default;
    };

    /// An item another screen asks a tab to open (the Library opening a subtitle project or a
    /// note): the tab, and the item's id as that tab's store writes it.
    struct ItemRequest {
        AppTab tab = AppTab::dictation;
        QString id;
        bool operator==(const ItemRequest& other) const = default;
    };

    explicit WindowState(SettingsStore& settings, QObject* parent = nullptr);
    static const QList<SettingDefinition>& settingsTable();

    AppTab selectedTab() const { return m_selectedTab; }
    /// Set before `selectedTab`; the tab's screen takes it (and clears it) when it is made or
    /// when it is set.
    const std::optional<ItemRequest>& pendingItem() const { return m_pendingItem; }
    bool showOnboarding() const { return m_showOnboarding; }
    bool showSettings() const { return m_showSettings; }
    bool showAbout() const { return m_showAbout; }
    bool showModelDownload() const { return m_showModelDownload; }
    bool showLLMModelSelector() const { return m_showLLMModelSelector; }
    bool showAgentOnboarding() const { return m_showAgentOnboarding; }
    bool showKeyboardShortcuts() const { return m_showKeyboardShortcuts; }
    bool showWhatsNew() const { return m_showWhatsNew; }
    bool showReportIssue() const { return m_showReportIssue; }
    /// The agent result overlay.
    bool showResultOverlay() const { return m_showResultOverlay; }
    const std::optional<AgentResultContent>& resultOverlayContent() const { return m_resultOverlayContent; }
    bool launchAtLogin() const;

    void setSelectedTab(AppTab value);
    void setPendingItem(const std::optional<ItemRequest>& value);
    void setShowOnboarding(bool value);
    void setShowSettings(bool value);
    void setShowAbout(bool value);
    void setShowModelDownload(bool value);
    void setShowLLMModelSelector(bool value);
    void setShowAgentOnboarding(bool value);
    void setShowKeyboardShortcuts(bool value);
    void setShowWhatsNew(bool value);
    void setShowReportIssue(bool value);
    void setShowResultOverlay(bool value);
    void setResultOverlayContent(const std::optional<AgentResultContent>& value);
    void setLaunchAtLogin(bool value);

signals:
    void selectedTabChanged();
    void pendingItemChanged();
    void showOnboardingChanged();
    void showSettingsChanged();
    void showAboutChanged();
    void showModelDownloadChanged();
    void showLLMModelSelectorChanged();
    void showAgentOnboardingChanged();
    void showKeyboardShortcutsChanged();
    void showWhatsNewChanged();
    void showReportIssueChanged();
    void showResultOverlayChanged();
    void resultOverlayContentChanged();
    void launchAtLoginChanged();

private:
    AppTab m_selectedTab = AppTab::dictation;
    std::optional<ItemRequest> m_pendingItem;
    bool m_showOnboarding = false;
    bool m_showSettings = false;
    bool m_showAbout = false;
    bool m_showModelDownload = false;
    bool m_showLLMModelSelector = false;
    bool m_showAgentOnboarding = false;
    bool m_showKeyboardShortcuts = false;
    bool m_showWhatsNew = false;
    bool m_showReportIssue = false;
    bool m_showResultOverlay = false;
    std::optional<AgentResultContent> m_resultOverlayContent;
};
