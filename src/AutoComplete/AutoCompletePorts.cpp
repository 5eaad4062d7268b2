#include "AutoComplete/AutoCompletePorts.h"

#include "AutoComplete/ContextCaptureService.h"
#include "System/TextInjectionService.h"

void ContextCaretQuery::getCursorPosition(bool allowScreenshot, std::function<void(std::optional<QPointF>)> done)
{
    m_capture.findCursorPosition(allowScreenshot, std::move(done));
}

void TextInjectionInjector::typeText(const QString& text) { m_service.typeText(text); }

void TextInjectionInjector::pasteText(const QString& text) { m_service.pasteText(text, true); }

// What autocomplete deletes is what the user just typed, a key a character: Backspace, which
// selects nothing and so leaves the user's primary selection as it was.
void TextInjectionInjector::deleteBackward(int count) { m_service.deleteTypedCharacters(count); }
