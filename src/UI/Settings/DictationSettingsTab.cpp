#include "UI/Settings/DictationSettingsTab.h"

#include "App/AppState.h"

DictationSettingsTab::DictationSettingsTab(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Speech Engine"), parent)
{
    AppState* state = &context.state;
    QVBoxLayout* speech = section(QStringLiteral("Dictation"));
    choice(speech, QStringLiteral("Language"), QStringLiteral("selectedLanguage"), QStringLiteral("en-US"),
           {{QStringLiteral("English (US)"), QStringLiteral("en-US")},
            {QStringLiteral("English (UK)"), QStringLiteral("en-GB")},
            {QStringLiteral("Spanish"), QStringLiteral("es-ES")},
            {QStringLiteral("French"), QStringLiteral("fr-FR")},
            {QStringLiteral("German"), QStringLiteral("de-DE")},
            {QStringLiteral("Japanese"), QStringLiteral("ja-JP")},
            {QStringLiteral("Chinese (Simplified)"), QStringLiteral("zh-CN")}});
    toggle(speech, QStringLiteral("Automatic punctuation"), QStringLiteral("autoPunctuation"), true);
    toggle(speech, QStringLiteral("Write numbers as digits"), QStringLiteral("writeNumbersAsDigits"), true);

    QVBoxLayout* enhancement = section(QStringLiteral("AI Enhancement"));
    boundToggle(enhancement, QStringLiteral("AI Text Enhancement"), [state] { return state->aiTextEnhancement(); },
                [state](bool on) { state->setAiTextEnhancement(on); }, state, &AppState::aiTextEnhancementChanged);
    auto* mode = new QComboBox(enhancement->parentWidget());
    mode->setObjectName(QStringLiteral("Enhancement Mode"));
    for (AIEnhancementMode m : AIEnhancementModes::allCases()) {
        QString label = AIEnhancementModes::rawValue(m);
        label[0] = label[0].toUpper();
        mode->addItem(label, AIEnhancementModes::rawValue(m));
    }
    row(enhancement, QStringLiteral("Enhancement Mode"))->addWidget(mode);
    auto refreshMode = [mode, state] {
        const QSignalBlocker block(mode);
        mode->setCurrentIndex(indexOfData(mode, AIEnhancementModes::rawValue(state->aiEnhancementMode())));
    };
    refreshMode();
    connect(state, &AppState::aiEnhancementModeRawChanged, mode, refreshMode);
    connect(mode, &QComboBox::activated, this, [mode, state](int i) { state->setAiEnhancementModeRaw(mode->itemData(i).toString()); });
    caption(enhancement, QStringLiteral("Rewrites direct dictation with the local language model in the chosen mode."));

    QVBoxLayout* agent = section(QStringLiteral("Agent Mode"));
    toggle(agent, QStringLiteral("Enable Agent Mode"), QStringLiteral("agentModeEnabled"), true);
    textField(agent, QStringLiteral("Wake word"), QStringLiteral("agentWakeWord"), QStringLiteral("Hey Agent"));
    toggle(agent, QStringLiteral("Allow shell commands"), QStringLiteral("agentEnableShellCommands"), true);
    toggle(agent, QStringLiteral("Run safe commands automatically"), QStringLiteral("agentAutoRunSafeCommands"), true);
    finish();
}
