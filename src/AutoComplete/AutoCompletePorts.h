#pragma once
// The engine's display and insertion ports over this desktop: the caret from the capture
// service's cascade, and the text put into the app through the text injection service (one
// ordered queue: a stray-space deletion reaches the app before the text typed after it).

#include "AutoComplete/AutoCompleteEngine.h"

class ContextCaptureService;
class TextInjectionService;

class ContextCaretQuery : public AutoCompleteEngine::CaretQuery {
public:
    explicit ContextCaretQuery(ContextCaptureService& capture) : m_capture(capture) {}
    void getCursorPosition(bool allowScreenshot, std::function<void(std::optional<QPointF>)> done) override;

private:
    ContextCaptureService& m_capture;
};

class TextInjectionInjector : public AutoCompleteEngine::Injector {
public:
    explicit TextInjectionInjector(TextInjectionService& service) : m_service(service) {}
    void typeText(const QString& text) override;
    void pasteText(const QString& text) override;
    void deleteBackward(int count) override;

private:
    TextInjectionService& m_service;
};
