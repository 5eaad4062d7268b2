#pragma once
// The field reads of ContextCaptureService over AT-SPI: the focused element of the front app,
// its identity and password state, the text around its caret and its description.

#include <functional>
#include <memory>

#include "AutoComplete/ContextCaptureService.h"
#include "Platform/AtSpiAccess.h"
#include "Platform/AtSpiFieldRead.h"

class AtSpiFieldAccess : public ContextCaptureService::Accessibility {
public:
    /// `isSecureField` decides whether an element is a password field (the selection
    /// assistant's test); by default the element's password role.
    explicit AtSpiFieldAccess(std::function<bool(const AtSpiElement&)> isSecureField = {});

    std::optional<ContextCaptureService::FocusedField> focusedField(const ContextCaptureService::FrontApp& app) override;
    std::optional<QString> precedingText(const ContextCaptureService::FrontApp& app, int limit) override;
    std::optional<QString> followingText(const ContextCaptureService::FrontApp& app, int limit) override;
    std::optional<QString> fieldContext(const ContextCaptureService::FrontApp& app) override;
    std::optional<QString> surroundingText(const ContextCaptureService::FrontApp& app, int limit) override;
    std::optional<QString> focusedElementValue(const ContextCaptureService::FrontApp& app) override;
    void wakeUp(const ContextCaptureService::FrontApp& app) override;
    std::shared_ptr<ContextCaptureService::CaretElement> focusedCaretElement(const ContextCaptureService::FrontApp& app) override;

    /// An element read for the caret strategies: frame and character extents in screen
    /// coordinates, the line from the text before the caret, the font from the text attributes.
    static std::shared_ptr<ContextCaptureService::CaretElement> caretElement(const AtSpiElement& element);

    void beginRequestReads() override;
    void endRequestReads() override;
    /// Where the last capture found the caret.
    Memo memo() const override;
    void setMemo(Memo memo) override;
    bool appNotAnswering() const override { return *m_notAnswering; }

private:
    struct Held;
    /// The focused element of `app` and what was read of it in the open request (a fresh one
    /// outside a request).
    Held& held(const ContextCaptureService::FrontApp& app);
    bool passwordRole(Held& h);
    /// Takes what a read says about the app answering (the last read decides).
    void noteRead(const AtSpiFieldRead& read) { *m_notAnswering = read.unanswered; }
    /// Nothing focused was found: whether the app is not answering, asked of its application
    /// object (a search of an app that does not answer finds nothing, and says no more).
    void checkAnswers(const ContextCaptureService::FrontApp& app);
    const std::optional<AtSpiElement::TextState>& textState(Held& h);
    /// Where the last capture found the caret of an element (the app's offset), which the
    /// caret query asks around in its first turn; checked against the caret it reads.
    struct CaretHint {
        AtSpiElement element;
        int offset = 0;
        bool lineBreakBefore = false;
    };
    std::optional<CaretHint> m_caretHint;
    std::function<bool(const AtSpiElement&)> m_isSecureField;
    bool m_secureIsRole = false;
    int m_requestDepth = 0;
    std::shared_ptr<Held> m_held;
    /// Shared with the caret elements handed out, whose reads note it too.
    std::shared_ptr<bool> m_notAnswering = std::make_shared<bool>(false);
};
