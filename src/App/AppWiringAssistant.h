#pragma once
// Connects the assistant core to the app: the Assistant window, the model choice the
// assistant's language model reads, and the in-app message draft window.

class AppState;

void wireAssistant(AppState& state);
