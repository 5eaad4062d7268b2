#pragma once
// Connects the assistant core to the app: the model choice the assistant's language model
// reads. Its windows are installed by the shell (UI/Assistant/AssistantWindows).

class AppState;

void wireAssistant(AppState& state);
