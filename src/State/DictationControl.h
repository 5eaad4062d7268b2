#pragma once
// The dictation a screen starts and stops, without the rest of the app state (which implements
// it: see AppState's dictation control).

class DictationControl {
public:
    /// Starts a dictation in the direct mode (asking for the microphone first when needed).
    virtual void startDictation() = 0;
    /// Stops the running dictation (or resets one that failed).
    virtual void stopDictation() = 0;

protected:
    ~DictationControl() = default;
};
