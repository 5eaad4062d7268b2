#include "AutoComplete/AutoCompletePorts.h"

#include "AutoComplete/ContextCaptureService.h"
#include "System/TextInjectionService.h"

void ContextCaretQuery::getCursorPosition(bool allowScreenshot, std::function<void(std::optional<QPointF>)> done)
{
    m_capture.findCursorPosition(allowScreenshot, std::move(done));
}

void TextInjectionInjector::typeText(const QString& text) { m_service.typeText(text); }

void TextInjectionInjector::pasteText(const QString& text) { m_service.pasteText(text, true); }

void TextInjectionInjector::deleteBackward(int count) { m_service.deleteBackward(count); }
