#pragma once
// The notes glue: the notes screens take in-app dictation through the pending text of `AppState`.

#include "Notes/NotesAppPort.h"

class AppState;

/// The app's pending in-app dictation for the notes screens, parented to `parent`.
PendingDictation* makePendingDictation(AppState& state, QObject* parent);
