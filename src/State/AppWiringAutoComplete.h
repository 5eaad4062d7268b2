#pragma once
// Glue between the app state and autocomplete: builds the autocomplete services and connects
// the dictation state and transcript, the error toasts, the editor accessibility hints, the
// hotkeys' Tab and Escape, the model cache's last use and the on/off setting.

class AppState;
class AutoCompleteServices;
class HotkeyManager;
class Workspace;

/// The services live as long as `state`. `hotkeys` may be null (no Tab/Escape handling then);
/// `workspace` null means the shared one.
AutoCompleteServices& wireAutoComplete(AppState& state, HotkeyManager* hotkeys, Workspace* workspace = nullptr);
