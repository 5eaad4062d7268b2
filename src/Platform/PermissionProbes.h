#pragma once
// How Linux actually gates what the permissions service reports: each probe tries the thing
// itself and answers with an empty text when it works, else why not (a sentence for the user).

#include <QString>

class PermissionProbes {
public:
    PermissionProbes() = delete;

    /// The default PulseAudio (or PipeWire) source can be opened for recording.
    static QString microphone();
    /// The AT-SPI bus is enabled and reachable.
    static QString accessibility();
    /// The X server lets us read the root window.
    static QString screenRecording();
    /// XInput2 and XTest answer.
    static QString inputMonitoring();

    /// A file manager answers on the session bus (org.freedesktop.FileManager1), running or
    /// activatable.
    static bool fileManagerOnSessionBus();
    /// There is a D-Bus session bus.
    static bool sessionBusConnected();
    /// Asks the accessibility bus to switch on, so apps started afterwards expose their text;
    /// waits for its answer up to a second (workers only).
    static void switchAccessibilityBusOn();
    /// The same without waiting for the answer (the main thread).
    static void askAccessibilityBusOn();
};
