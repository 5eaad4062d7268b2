#pragma once
// Connects the read-aloud engine to the app state: the Kokoro chunk count shown beside the
// progress, and the state's checks the engine asks for each request.

class AppState;
class ReadAloudEngine;

void wireReadAloud(AppState& state, ReadAloudEngine& engine);

class FloatingPanel;
class TTSOverlayView;

/// Makes the read-aloud overlay the content of `panel`, fed from the state; its stop button
/// stops everything.
TTSOverlayView* installReadAloudOverlay(AppState& state, FloatingPanel* panel);
