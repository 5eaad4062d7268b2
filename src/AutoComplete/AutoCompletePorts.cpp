#include "AutoComplete/AutoCompletePorts.h"

#include "AutoComplete/ContextCaptureService.h"
#include "System/TextInjectionService.h"

void ContextCaretQuery::getCursorPosition(bool allowScreenshot, std::function<void(std::optional<QPointF>)> done)
{
    done(m_capture.getCursorPosition(allowScreenshot));
}

void TextInjectionInjector::typeText(const QString& text) { m_service.typeText(text); }

void TextInjectionInjector::pasteText(const QString& text) { m_service.pasteText(text, true); }

void TextInjectionInjector::deleteBackward(int count) { m_service.deleteBackward(count); }
