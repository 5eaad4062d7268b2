#pragma once
// Putting assistant text into the app the user works in: the focused text element of that app
// over AT-SPI (selection start, selecting a range and reading it back, in UTF-16 units
// whatever the app counts in), pasting through the text-insertion service (clipboard and a
// synthetic Ctrl+V) and the clipboard itself. Main thread only.

#include "Assistant/AssistantCollaborators.h"

class AtSpiElement;

class LiveAssistantTextDelivery : public AssistantTextDelivering {
public:
    void injectText(const QString& text, std::optional<qint32> targetPID, std::function<void(bool)> done) override;
    std::optional<qint64> selectionLocation(std::optional<qint32> targetPID) override;
    std::optional<QString> textInRange(qint64 location, qint64 length, std::optional<qint32> targetPID) override;
    void copyToClipboard(const QString& text) override;

private:
    static AtSpiElement focusedElement(std::optional<qint32> targetPID);
};
