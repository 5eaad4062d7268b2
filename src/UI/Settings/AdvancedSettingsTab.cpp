#include "UI/Settings/AdvancedSettingsTab.h"

#include "App/AppState.h"
#include "App/Base/WindowRegistry.h"

#include <QPushButton>

AdvancedSettingsTab::AdvancedSettingsTab(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Advanced"), parent)
{
    AppState* state = &context.state;
    QVBoxLayout* audio = section(QStringLiteral("Audio"));
    intChoice(audio, QStringLiteral("Audio buffer size"), QStringLiteral("audioBufferSize"), 1024,
              {{QStringLiteral("256"), 256}, {QStringLiteral("512"), 512}, {QStringLiteral("1024"), 1024}, {QStringLiteral("2048"), 2048},
               {QStringLiteral("4096"), 4096}});
    boundToggle(audio, QStringLiteral("Use the fallback recogniser"), [state] { return state->useAppleSpeechFallback(); },
                [state](bool on) { state->setUseAppleSpeechFallback(on); }, state, &AppState::useAppleSpeechFallbackChanged);
    QVBoxLayout* debug = section(QStringLiteral("Debugging"));
    toggle(debug, QStringLiteral("Debug logging"), QStringLiteral("debugLogging"), false);
    auto* console = new QPushButton(QStringLiteral("Open Debug Console"), debug->parentWidget());
    connect(console, &QPushButton::clicked, this, [] { WindowRegistry::shared().open(QStringLiteral("debug-console")); });
    debug->addWidget(console, 0, Qt::AlignLeft);
    caption(debug, QStringLiteral("Updates come with the system's packages: this build has no updater."));
    finish();
}
