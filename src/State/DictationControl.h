#pragma once
// The dictation a screen starts and stops, without the rest of the app state (which implements
// it: see AppState's dictation control).

class DictationControl {
public:
    /// Starts a dictation in the direct mode (asking for the microphone first when needed).
    virtual void startDictation() = 0;
    /// Stops the running dictation (or resets one that failed).
    virtual void stopDictation() = 0;
    /// The Agent Mode setup finished: continues a pending agent dictation.
    virtual void agentOnboardingFinished() = 0;
    /// The Agent Mode setup was cancelled: the pending agent dictation is dropped.
    virtual void agentOnboardingCancelled() = 0;

protected:
    ~DictationControl() = default;
};
