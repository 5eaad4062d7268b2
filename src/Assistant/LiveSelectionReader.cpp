#include "Assistant/LiveSelectionReader.h"

#include "Platform/AtSpiAccess.h"
#include "Platform/BackgroundWork.h"
#include "Platform/Clock.h"
#include "Platform/DesktopWaits.h"
#include "Platform/Workspace.h"
#include "System/TextAccessibilityHelper.h"

#include <QCoreApplication>

bool LiveSelectionReader::isSecureField(const AtSpiElement& element)
{
    return element && element.isPasswordField();
}

std::optional<QRectF> LiveSelectionReader::anchorFrom(const std::optional<QRect>& selection, const std::optional<QRect>& element)
{
    if (selection && (selection->width() > 0 || selection->height() > 0))
        return QRectF(*selection);
    if (element)
        return QRectF(element->x(), element->y(), std::min(element->width(), 300), std::min(element->height(), 24));
    return std::nullopt;
}

std::optional<QRectF> LiveSelectionReader::anchorRect(const AtSpiElement& element)
{
    return anchorFrom(element.selectionExtents(), element.extents());
}

void LiveSelectionReader::capture(std::function<void(SelectionCapture)> done)
{
    // The app in front (on X11 round trips to the display, which another client may hold) and
    // its focused field (the accessibility bus, where that app may be slow to answer) are read
    // off the main thread; the selected text then comes through the text helper, which reads off
    // it too. A read with no answer by the deadline leaves the helper to find the app itself.
    struct Read {
        SelectionCapture capture;
        std::optional<Workspace::RunningApplication> front;
        bool answered = false; ///< the capture is whole: no selection to read
    };
    Workspace* workspace = &Workspace::shared();
    BackgroundWork::runWithin<Read>(
        QCoreApplication::instance(), Clock::shared(), captureDeadline,
        [workspace] {
            Read read;
            read.front = workspace->frontmostApplication();
            if (read.front) {
                read.capture.pid = static_cast<qint32>(read.front->processIdentifier);
                read.capture.appName = read.front->localizedName;
                read.capture.bundleID = read.front->bundleIdentifier;
            }
            if (!AtSpiAccess::busProblem().isEmpty() || !AtSpiAccess::ensureInitialised()) {
                read.capture.outcome = SelectionCapture::Outcome::noPermission;
                read.answered = true;
                return read;
            }
            if (read.front) {
                const AtSpiElement focused = AtSpiAccess::focusedElement(AtSpiAccess::applicationForPid(read.front->processIdentifier));
                if (focused) {
                    read.capture.anchorRect = anchorRect(focused);
                    if (isSecureField(focused)) {
                        read.capture.outcome = SelectionCapture::Outcome::secureField;
                        read.answered = true;
                    }
                }
            }
            return read;
        },
        [done = std::move(done)](std::optional<Read> read) mutable {
            if (!read)
                read = Read{};
            if (read->answered) {
                done(read->capture);
                return;
            }
            TextAccessibilityHelper::getSelectedText(TextAccessibilityHelper::targetOf(read->front),
                                                     [capture = read->capture, done = std::move(done)](std::optional<QString> text) mutable {
                                                         if (text && !text->trimmed().isEmpty()) {
                                                             capture.outcome = SelectionCapture::Outcome::text;
                                                             capture.text = *text;
                                                         } else {
                                                             capture.outcome = SelectionCapture::Outcome::empty;
                                                         }
                                                         done(capture);
                                                     });
        },
        &DesktopWaits::pool());
}
