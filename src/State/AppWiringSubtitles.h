#pragma once
// Connects live subtitles to the app: while our own read-aloud speaks, the live engine drops
// what it captures from the output's monitor (that sound is ours, not what the user wants
// subtitled).

#include <QList>
#include <QMetaObject>

class AppState;

QList<QMetaObject::Connection> wireSubtitles(AppState& state);

class FloatingPanel;

/// Makes the live-subtitle overlay the content of `panel` and shows the panel while live
/// subtitles run (it fades out when they stop).
void installSubtitleOverlay(FloatingPanel* panel);
