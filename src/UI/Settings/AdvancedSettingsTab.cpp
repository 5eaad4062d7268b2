#include "UI/Settings/AdvancedSettingsTab.h"

#include "State/DictationSettings.h"
#include "State/WindowState.h"
#include "Base/Theme.h"
#include "Base/UpdateManager.h"
#include "Base/WindowRegistry.h"
#include "UI/Kit/BuildInfo.h"
#include "Platform/SettingsStore.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Kit/SettingsTable.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>

namespace {

QColor muted() { return ScreenWidgets::withAlpha(Theme::themeTextSecondary(), 0.6); }
}

const QList<QPair<QString, qint64>>& AdvancedSettingsTab::bufferSizes()
{
    static const QList<QPair<QString, qint64>> sizes{
        {QStringLiteral("512"), 512}, {QStringLiteral("1024 (Default)"), 1024}, {QStringLiteral("2048"), 2048}, {QStringLiteral("4096"), 4096}};
    return sizes;
}

QString AdvancedSettingsTab::noUpdaterReason()
{
    return QStringLiteral("This build has no updater: updates come with your system's packages, and nothing is checked in the background.");
}

QString AdvancedSettingsTab::versionLine(const QString& version, const QString& buildNumber)
{
    const auto orUnknown = [](const QString& v) { return v.isEmpty() ? QStringLiteral("Unknown") : v; };
    return orUnknown(version) + QStringLiteral(" (") + orUnknown(buildNumber) + QLatin1Char(')');
}

QString AdvancedSettingsTab::noTransferReason()
{
    return QStringLiteral("Exporting and importing settings is not available in this version.");
}

AdvancedSettingsTab::AdvancedSettingsTab(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Advanced"), parent), m_state(context.state)
{
    SettingsStore* store = &settings();
    const SettingsState state = m_state;
    auto footer = [this](const QString& text) {
        QLabel* label = ScreenWidgets::text(text, Theme::font(11, QFont::Normal), muted());
        label->setWordWrap(true);
        label->setContentsMargins(4, 0, 4, 0);
        addToBody(label);
        return label;
    };
    auto secondary = [](QVBoxLayout* section, const QString& text) {
        QLabel* label = ScreenWidgets::text(text, Theme::font(12, QFont::Medium), muted(), section->parentWidget());
        label->setWordWrap(true);
        return label;
    };

    // Software updates.
    QVBoxLayout* updates = section(QStringLiteral("Software Updates"));
    auto* versionRow = new QHBoxLayout;
    auto* versionColumn = new QVBoxLayout;
    versionColumn->setSpacing(4);
    versionColumn->addWidget(ScreenWidgets::text(QStringLiteral("Current Version"), Theme::font(13, QFont::Normal), Theme::themeTextPrimary(),
                                                 updates->parentWidget()));
    const BuildInfo build = BuildInfo::current();
    QLabel* version = secondary(updates, versionLine(build.version, build.buildNumber));
    version->setObjectName(QStringLiteral("versionLine"));
    versionColumn->addWidget(version);
    versionRow->addLayout(versionColumn);
    versionRow->addStretch();
    // No updater: the button is off and says why, as in the About window and the menu.
    auto* check = new QPushButton(QStringLiteral("Check for Updates"), updates->parentWidget());
    check->setObjectName(QStringLiteral("checkForUpdates"));
    check->setEnabled(false);
    check->setToolTip(noUpdaterReason());
    check->setAccessibleDescription(noUpdaterReason());
    versionRow->addWidget(check);
    updates->addLayout(versionRow);
    auto* automatic = new ToggleSwitch(QStringLiteral("Check for updates automatically"), updates->parentWidget());
    automatic->setObjectName(QStringLiteral("automaticUpdateChecks"));
    automatic->setFont(Theme::font(13, QFont::Normal));
    automatic->setChecked(false);
    automatic->setEnabled(false);
    automatic->setToolTip(noUpdaterReason());
    automatic->setAccessibleDescription(noUpdaterReason());
    updates->addWidget(automatic);
    UpdateManager& updateState = context.updates ? *context.updates : UpdateManager::shared();
    QLabel* lastChecked = valueRow(updates, QStringLiteral("Last checked"), updateState.lastCheckDescription());
    lastChecked->setObjectName(QStringLiteral("lastChecked"));
    QPalette pal = lastChecked->palette();
    pal.setColor(QPalette::WindowText, muted());
    lastChecked->setPalette(pal);
    footer(noUpdaterReason())->setObjectName(QStringLiteral("updatesFooter"));

    // Performance.
    QVBoxLayout* performance = section(QStringLiteral("Performance"));
    QComboBox* buffer = intChoice(performance, QStringLiteral("Audio Buffer Size"), Settings::audioBufferSize, bufferSizes());
    buffer->setFixedWidth(200);

    // Fallback.
    QVBoxLayout* fallback = section(QStringLiteral("Fallback Options"));
    boundToggle(fallback, QStringLiteral("Use the System Speech Recognizer as Fallback"),
                [state] { return state.dictationSettings().useAppleSpeechFallback(); },
                [state](bool on) { state.dictationSettings().setUseAppleSpeechFallback(on); }, &state.dictationSettings(),
                &DictationSettings::useAppleSpeechFallbackChanged)
        ->setObjectName(QStringLiteral("useAppleSpeechFallback"));
    footer(QStringLiteral("When enabled, a dictation the local speech model fails on is recognized by the system speech recognizer. "
                          "With no speech model installed, dictation uses the system recognizer either way until you download one."));
    footer(QStringLiteral("The system speech recognizer is pocketsphinx with its US-English model."));

    // Debugging.
    QVBoxLayout* debug = section(QStringLiteral("Debugging"));
    toggle(debug, QStringLiteral("Debug Logging"), Settings::debugLogging);
    auto* console = new QPushButton(QStringLiteral("Open Debug Console"), debug->parentWidget());
    console->setObjectName(QStringLiteral("openDebugConsole"));
    // The window belongs to this process: it is opened directly, not through an app address.
    connect(console, &QPushButton::clicked, this, [] { WindowRegistry::shared().open(QStringLiteral("debug-console")); });
    debug->addWidget(console, 0, Qt::AlignLeft);

    // Data.
    QVBoxLayout* data = section(QStringLiteral("Data"));
    auto* reset = new QPushButton(QStringLiteral("Reset to Defaults"), data->parentWidget());
    reset->setObjectName(QStringLiteral("resetToDefaults"));
    reset->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(ScreenWidgets::orange().name()));
    connect(reset, &QPushButton::clicked, this, [store] {
        store->set(Settings::audioBufferSize, 1024);
        store->set(Settings::debugLogging, false);
    });
    data->addWidget(reset, 0, Qt::AlignLeft);
    for (const QString& title : {QStringLiteral("Export Settings..."), QStringLiteral("Import Settings...")}) {
        auto* button = new QPushButton(title, data->parentWidget());
        button->setEnabled(false);
        button->setToolTip(noTransferReason());
        button->setAccessibleDescription(noTransferReason());
        data->addWidget(button, 0, Qt::AlignLeft);
    }
    data->addWidget(secondary(data, noTransferReason()));

    // Development.
    QVBoxLayout* development = section(QStringLiteral("Development"));
    auto* resetOnboarding = new QPushButton(QStringLiteral("Reset Onboarding"), development->parentWidget());
    resetOnboarding->setObjectName(QStringLiteral("resetOnboarding"));
    connect(resetOnboarding, &QPushButton::clicked, this, &AdvancedSettingsTab::confirmResetOnboarding);
    development->addWidget(resetOnboarding, 0, Qt::AlignLeft);
    development->addWidget(secondary(development, QStringLiteral("Shows the welcome screens again on next launch")));
    auto* trigger = new StyledButton(QStringLiteral("Trigger Onboarding Now"), PrimaryButtonStyle{}, development->parentWidget());
    trigger->setObjectName(QStringLiteral("triggerOnboarding"));
    connect(trigger, &QPushButton::clicked, this, [store, state] {
        store->set(Settings::hasCompletedOnboarding, false);
        state.windowState().setShowOnboarding(true);
    });
    development->addWidget(trigger, 0, Qt::AlignLeft);
    footer(QStringLiteral("These options are useful for testing and development purposes."));
    finish();
}

void AdvancedSettingsTab::confirmResetOnboarding()
{
    if (m_confirmation)
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Reset Onboarding?"),
                                QStringLiteral("This will show the onboarding screens again when you restart the app."), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("resetOnboardingConfirmation"));
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* confirm = box->addButton(QStringLiteral("Reset"), QMessageBox::DestructiveRole);
    box->setDefaultButton(qobject_cast<QPushButton*>(box->buttons().first()));
    SettingsStore* store = &settings();
    // Only the stored flag changes: the welcome screens show at the next start.
    connect(confirm, &QPushButton::clicked, this, [store] { store->set(Settings::hasCompletedOnboarding, false); });
    connect(box, &QMessageBox::finished, box, &QObject::deleteLater);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    m_confirmation = box;
    box->open();
}

#include "moc_AdvancedSettingsTab.cpp"
