#pragma once
// Keeps the dictation overlay in step with the app state: fills the view's state from the
// published dictation values each time one of them changes.

#include <QObject>

#include "Dictation/DictationOverlayView.h"

class AppState;
class FloatingPanel;

class DictationOverlayBinder : public QObject {
public:
    DictationOverlayBinder(AppState& state, DictationOverlayView* view, QObject* parent = nullptr);

    /// The overlay's state as the app state shows it now (engine loading states left at rest;
    /// `watchEngines` adds them).
    static DictationOverlayView::State stateFrom(const AppState& state);
    /// Creates the overlay view, makes it the content of `panel` and binds it to `state`. The
    /// launch sequence calls this once for the dictation panel.
    static DictationOverlayView* install(AppState& state, FloatingPanel* panel);

    void refresh();
    /// Also shows the loading and transcription state of the shared recognition engines.
    void watchEngines();
    /// The three engines' loading states as the shared engines publish them now.
    static void fillEngineStates(DictationOverlayView::State& state);

private:
    bool m_watchEngines = false;
    AppState& m_state;
    DictationOverlayView* m_view;
};
