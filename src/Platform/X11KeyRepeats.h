#pragma once
// The auto-repeats the X server makes of a held key. Raw key events carry none, and the
// server's repeat timer is set again from the moment it fires, so a busy server makes fewer
// repeats than its delay and interval promise: only watching the repeats themselves (the
// RECORD extension, on connections of its own) tells how many there were. Every call comes
// from one thread. Include after Qt headers (it pulls in Xlib).

#include <array>

#include <X11/Xlib.h>

class X11KeyRepeats {
public:
    X11KeyRepeats() = default;
    ~X11KeyRepeats();
    X11KeyRepeats(const X11KeyRepeats&) = delete;
    X11KeyRepeats& operator=(const X11KeyRepeats&) = delete;

    /// Starts recording the server's key events; false when it cannot (no RECORD extension).
    bool start();
    void stop();
    bool isRunning() const { return m_data != nullptr; }

    /// Takes the recorded events that have arrived, without waiting; `askServer` first has the
    /// server send what it has recorded so far (a round trip).
    void read(bool askServer);
    /// Takes what the server recorded until server time `time` (its events up to then), waiting
    /// at most `limitMs`; false when the recording did not get that far in time.
    bool catchUp(Time time, int limitMs);
    /// The repeats the server has made so far of the press of `keycode` at server time `pressTime`.
    int repeatsOf(int keycode, Time pressTime) const;
    /// Whether that press was recorded at all.
    bool sawPress(int keycode, Time pressTime) const;

private:
    void take(const unsigned char* event);
    bool reached(Time time) const;

    Display* m_control = nullptr;
    Display* m_data = nullptr;
    unsigned long m_context = 0;
    struct Key {
        Time pressTime = 0;
        int repeats = 0;
        bool down = false;
    };
    std::array<Key, 256> m_keys{};
    Time m_last = 0; ///< server time of the last event recorded
    bool m_seenAny = false;
};
