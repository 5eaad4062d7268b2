#pragma once
// Putting assistant text into the app the user works in: the focused text element of that app
// over AT-SPI (selection start, selecting a range and reading it back, in UTF-16 units
// whatever the app counts in), pasting through the text-insertion service (clipboard and a
// synthetic Ctrl+V) and the clipboard itself. Called on the main thread, which it never holds:
// which app is in front (a question to the display) and that app's element (questions to the
// app, which may have stopped) are asked on a desktop-wait thread, and the answer comes back
// on the main thread, or none after `readDeadline`.

#include "Assistant/AssistantCollaborators.h"

#include <chrono>

class AtSpiElement;
class Clock;

class LiveAssistantTextDelivery : public AssistantTextDelivering {
public:
    /// How long a read of the app's text is waited for.
    static constexpr std::chrono::milliseconds readDeadline{3000};
    /// How long a read waits for the app to be in front with its field focused again.
    static constexpr std::chrono::milliseconds focusWait{1500};

    explicit LiveAssistantTextDelivery(Clock* clock = nullptr);
    void injectText(const QString& text, std::optional<qint32> targetPID, std::function<void(bool)> done) override;
    void selectionLocation(std::optional<qint32> targetPID, std::function<void(std::optional<qint64>)> done) override;
    void textInRange(qint64 location, qint64 length, std::optional<qint32> targetPID,
                     std::function<void(std::optional<QString>)> done) override;
    void copyToClipboard(const QString& text) override;

private:
    static AtSpiElement focusedElement(std::optional<qint32> targetPID);
    Clock& m_clock;
};
