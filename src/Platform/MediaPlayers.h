#pragma once
// The media players of the session (MPRIS, org.mpris.MediaPlayer2.* on the session bus).

#include <QString>

class MediaPlayers {
public:
    enum class Command { playPause, next, previous };

    MediaPlayers() = delete;

    /// Sends `command` to the player that is playing, else to the first one. Empty when it was
    /// taken, else why not ("no D-Bus session", "no media player is running", the reply's error).
    static QString send(Command command);
};
