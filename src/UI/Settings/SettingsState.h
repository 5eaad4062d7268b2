#pragma once
// The part of the app state the settings tabs show and change: its feature objects, the model
// manager, the rescan of the downloaded models and the voice check. Its accessors are named as
// the app state's, and a context is made from the app state itself, so a tab reads
// `context.state.modelSelection()` and reaches nothing else of the state.

#include <optional>

class AppState;
class AutoCompleteServices;
class AutoCompleteState;
class DictationSettings;
class ModelManager;
class ModelSelection;
class Notices;
class ReadAloudStatus;
class VoiceLibrary;
class VoiceOption;
class WindowState;

class SettingsState {
public:
    SettingsState(AppState& state); // NOLINT: implicit, a context is made from the app state

    WindowState& windowState() const { return m_windows; }
    Notices& notices() const { return m_notices; }
    ModelSelection& modelSelection() const { return m_models; }
    DictationSettings& dictationSettings() const { return m_dictation; }
    ReadAloudStatus& readAloudStatus() const { return m_readAloud; }
    VoiceLibrary& voiceLibrary() const { return m_voices; }
    AutoCompleteState& autoCompleteState() const { return m_autoComplete; }
    /// The state's model manager; none when the state was given its own model access.
    ModelManager* modelManager() const;
    /// Rescans the disk for the downloaded models.
    void refreshDownloadedModels() const;
    /// Whether `voice` (none: the selected voice) can speak with the models on disk.
    bool isVoiceModelAvailable(const std::optional<VoiceOption>& voice) const;
    /// The autocomplete services the state runs, or none.
    AutoCompleteServices* autoCompleteServices() const;

private:
    AppState& m_app;
    WindowState& m_windows;
    Notices& m_notices;
    ModelSelection& m_models;
    DictationSettings& m_dictation;
    ReadAloudStatus& m_readAloud;
    VoiceLibrary& m_voices;
    AutoCompleteState& m_autoComplete;
};
