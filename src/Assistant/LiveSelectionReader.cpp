#include "Assistant/LiveSelectionReader.h"

#include "Platform/AtSpiAccess.h"
#include "Platform/Workspace.h"
#include "System/TextAccessibilityHelper.h"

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
    SelectionCapture capture;
    const auto front = Workspace::shared().frontmostApplication();
    if (front) {
        capture.pid = static_cast<qint32>(front->processIdentifier);
        capture.appName = front->localizedName;
        capture.bundleID = front->bundleIdentifier;
    }
    if (!AtSpiAccess::busProblem().isEmpty() || !AtSpiAccess::ensureInitialised()) {
        capture.outcome = SelectionCapture::Outcome::noPermission;
        done(capture);
        return;
    }
    if (front) {
        const AtSpiElement focused = AtSpiAccess::focusedElement(AtSpiAccess::applicationForPid(front->processIdentifier));
        if (focused) {
            const bool secure = isSecureField(focused);
            capture.anchorRect = anchorRect(focused);
            if (secure) {
                capture.outcome = SelectionCapture::Outcome::secureField;
                done(capture);
                return;
            }
        }
    }
    TextAccessibilityHelper::getSelectedText(TextAccessibilityHelper::targetOf(front),
                                             [capture, done = std::move(done)](std::optional<QString> text) mutable {
                                                 if (text && !text->trimmed().isEmpty()) {
                                                     capture.outcome = SelectionCapture::Outcome::text;
                                                     capture.text = *text;
                                                 } else {
                                                     capture.outcome = SelectionCapture::Outcome::empty;
                                                 }
                                                 done(capture);
                                             });
}
