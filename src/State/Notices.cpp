#include "State/Notices.h"

#include "Platform/Clock.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/WaylandPanelRules.h"
#include "State/SettingsTable.h"

#include <QPointer>
#include <cmath>

Notices::Notices(SettingsStore& settings, Clock& clock, QObject* parent)
    : StateObject(settings, parent)
    , m_clock(clock)
{
    followSettings(settingsTable());
}

Notices::~Notices()
{
    if (m_errorToastClearTask)
        m_clock.cancel(m_errorToastClearTask);
}

const QList<StateObject::SettingDefinition>& Notices::settingsTable()
{
    static const QList<SettingDefinition> table = {
        row("hasSeenGoogleDocsAxOnboarding", Settings::hasSeenGoogleDocsAxOnboarding, &Notices::hasSeenGoogleDocsAxOnboardingChanged),
        row("hasSeenVSCodeAxOnboarding", Settings::hasSeenVSCodeAxOnboarding, &Notices::hasSeenVSCodeAxOnboardingChanged),
        row("hasSeenBrowserAutomationHint", Settings::hasSeenBrowserAutomationHint, &Notices::hasSeenBrowserAutomationHintChanged),
    };
    return table;
}

void Notices::setClipboardToast(const std::optional<QString>& value) { assign(m_clipboardToast, value, &Notices::clipboardToastChanged); }
void Notices::setErrorToast(const std::optional<QString>& value) { assign(m_errorToast, value, &Notices::errorToastChanged); }
void Notices::setShowGoogleDocsAxHint(bool value) { assign(m_showGoogleDocsAxHint, value, &Notices::showGoogleDocsAxHintChanged); }
void Notices::setShowVSCodeAxHint(bool value) { assign(m_showVSCodeAxHint, value, &Notices::showVSCodeAxHintChanged); }
void Notices::setShowBrowserAutomationHint(bool value) { assign(m_showBrowserAutomationHint, value, &Notices::showBrowserAutomationHintChanged); }
void Notices::setShowModelChoiceHint(bool value) { assign(m_showModelChoiceHint, value, &Notices::showModelChoiceHintChanged); }
void Notices::setShowAgentSetupHint(bool value) { assign(m_showAgentSetupHint, value, &Notices::showAgentSetupHintChanged); }
void Notices::setBrowserAutomationDeniedAppName(const std::optional<QString>& value) { assign(m_browserAutomationDeniedAppName, value, &Notices::browserAutomationDeniedAppNameChanged); }
bool Notices::hasSeenGoogleDocsAxOnboarding() const { return m_settings.value(Settings::hasSeenGoogleDocsAxOnboarding); }
void Notices::setHasSeenGoogleDocsAxOnboarding(bool value) { m_settings.set(Settings::hasSeenGoogleDocsAxOnboarding, value); }
bool Notices::hasSeenVSCodeAxOnboarding() const { return m_settings.value(Settings::hasSeenVSCodeAxOnboarding); }
void Notices::setHasSeenVSCodeAxOnboarding(bool value) { m_settings.set(Settings::hasSeenVSCodeAxOnboarding, value); }
bool Notices::hasSeenBrowserAutomationHint() const { return m_settings.value(Settings::hasSeenBrowserAutomationHint); }
void Notices::setHasSeenBrowserAutomationHint(bool value) { m_settings.set(Settings::hasSeenBrowserAutomationHint, value); }

void Notices::showErrorToast(const QString& message, const std::optional<QString>& key, double duration)
{
    if (key) {
        if (m_surfacedErrorKeys.contains(*key))
            return;
        m_surfacedErrorKeys.insert(*key);
    }
    if (m_errorToastClearTask) {
        m_clock.cancel(m_errorToastClearTask);
        m_errorToastClearTask = 0;
    }
    setErrorToast(message);
    // Where the toast would take the focus from the user's app (GNOME on Wayland) it is not
    // shown: the desktop's notification says it instead.
    if (!WaylandPanelRules::mayShow())
        DesktopNotifications::shared().post({QStringLiteral("Quorvel"), message, {}, false});
    QPointer<Notices> self(this);
    const auto delay = Clock::Duration(qint64(std::llround(std::max(0.0, duration) * 1000.0)));
    m_errorToastClearTask = m_clock.singleShot(delay, [self] {
        if (!self)
            return;
        self->m_errorToastClearTask = 0;
        self->setErrorToast(std::nullopt);
    });
}

#include "moc_Notices.cpp"
