#pragma once
// The glue between the app state and the services below it. Services never see `AppState`:
// each declares what it reads (an `Inputs` function), what it reports (signals) and what it
// asks the app to do (a small interface); the functions here fill those in from the state and
// connect the reports to the state's properties.
//
// `AppState::setupEngines` calls each `wire...` function once, right after it created the
// engines, and keeps the returned connections so they are cut before the engines go. A feature
// adds its own `AppWiring<Feature>.cpp` with a `wire<Feature>(AppState&)` and one line there.

#include <QList>
#include <QMetaObject>

#include "Dictation/DictationEngine.h"

class AppState;
class HotkeyManager;
class PermissionsManager;

/// What the dictation reads of the state, as the state shows it now.
DictationEngine::Inputs dictationInputs(const AppState& state);

/// The dictation and read-aloud engines' published values mirrored into the state (on a later
/// turn of its event loop), the dictation's reports routed into the state's properties and
/// toasts, and the model downloads' tables shown by the state.
QList<QMetaObject::Connection> wireEngines(AppState& state);

/// The state's copies of the microphone, accessibility and input-monitoring flags: set from the
/// manager now, and again each time the manager reads them. The shared state is wired to the
/// shared manager when it is created.
QList<QMetaObject::Connection> wirePermissions(AppState& state, PermissionsManager& permissions);

/// Keeps the hotkeys' view of the app (the dictation state and the listening, reading and
/// generating flags, which decide whether the stop key is grabbed) up to date, starting now.
QList<QMetaObject::Connection> wireHotkeys(AppState& state, HotkeyManager& hotkeys);
