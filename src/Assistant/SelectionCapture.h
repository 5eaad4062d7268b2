#pragma once
// A snapshot of what is selected in the app in front when the selection popup opens: the text
// (or why there is none), the app, and where the selection is on screen in the desktop's
// y-down coordinates (Qt's), for placing the popup beside it.

#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

struct SelectionCapture {
    enum class Outcome { text, empty, secureField, noPermission };
    Outcome outcome = Outcome::empty;
    QString text; ///< the selected text as read, when `outcome` is text
    std::optional<QString> appName;
    std::optional<QString> bundleID;
    std::optional<qint32> pid;
    std::optional<QRectF> anchorRect;
    bool operator==(const SelectionCapture&) const = default;
};

class SelectionReading {
public:
    virtual ~SelectionReading() = default;
    /// Answers once, on the main thread.
    virtual void capture(std::function<void(SelectionCapture)> done) = 0;
};
