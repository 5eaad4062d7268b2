#pragma once
// The selection assistant's accessibility reader: a snapshot of the selected text in the app
// in front, its app and where the selection sits on screen (y down), refusing password fields.
// Its password-field test is shared with autocomplete.

#include <QRect>
#include <chrono>
#include <optional>

#include "Assistant/SelectionCapture.h"

class AtSpiElement;

class LiveSelectionReader : public SelectionReading {
public:
    /// How long the app in front and its field may take to be read before the selection is
    /// looked for without them.
    static constexpr std::chrono::milliseconds captureDeadline{5000};

    /// Never waits on the main thread: the reads run on a desktop-wait thread.
    void capture(std::function<void(SelectionCapture)> done) override;

    /// True when the element is a password field (its role says so); false when it can't be read.
    static bool isSecureField(const AtSpiElement& element);
    /// The selection's rectangle, else the element's top-left corner at most 300 by 24; none.
    static std::optional<QRectF> anchorRect(const AtSpiElement& element);
    /// The anchor from what the element reported (pure, for the fallback's sizes).
    static std::optional<QRectF> anchorFrom(const std::optional<QRect>& selection, const std::optional<QRect>& element);
};
