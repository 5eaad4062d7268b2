#pragma once
// The reading aloud a screen starts, pauses and stops, without the rest of the app state (which
// implements it: see AppState's read-aloud control).

#include <QString>
#include <optional>

class ReadAloudEngine;
class VoiceOption;

class ReadAloudControl {
public:
    /// Reads `text` aloud with `voice` (none: the selected voice), streaming or generated whole.
    virtual void readAloud(const QString& text, const std::optional<VoiceOption>& voice, bool streaming) = 0;
    /// The engine that reads (pause, resume, stop), or none when there is none.
    virtual ReadAloudEngine* readAloudEngine() const = 0;

protected:
    ~ReadAloudControl() = default;
};
