#include "UI/Settings/SettingsState.h"

#include "AutoComplete/AutoCompleteServices.h"
#include "State/AppState.h"

SettingsState::SettingsState(AppState& state)
    : m_app(state)
    , m_windows(state.windowState())
    , m_notices(state.notices())
    , m_models(state.modelSelection())
    , m_dictation(state.dictationSettings())
    , m_readAloud(state.readAloudStatus())
    , m_voices(state.voiceLibrary())
    , m_autoComplete(state.autoCompleteState())
{
}

ModelManager* SettingsState::modelManager() const { return m_app.modelManager(); }

void SettingsState::refreshDownloadedModels() const { m_app.refreshDownloadedModels(); }

bool SettingsState::isVoiceModelAvailable(const std::optional<VoiceOption>& voice) const { return m_app.isVoiceModelAvailable(voice); }

AutoCompleteServices* SettingsState::autoCompleteServices() const { return m_app.findChild<AutoCompleteServices*>(); }
