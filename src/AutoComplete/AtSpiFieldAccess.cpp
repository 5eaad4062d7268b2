#include "AutoComplete/AtSpiFieldAccess.h"
#include "Platform/PermissionProbes.h"

#include "Platform/AtSpiAccess.h"
#include "Platform/AtSpiIdentity.h"
#include "System/TextAccessibilityHelper.h"


namespace {
TextAccessibilityHelper::TargetApp target(const ContextCaptureService::FrontApp& app)
{
    return {app.pid, app.name, app.bundleId};
}

AtSpiElement focused(const ContextCaptureService::FrontApp& app)
{
    if (!AtSpiAccess::ensureInitialised())
        return {};
    return AtSpiAccess::focusedElement(AtSpiAccess::applicationForPid(app.pid));
}
}

AtSpiFieldAccess::AtSpiFieldAccess(std::function<bool(const AtSpiElement&)> isSecureField)
    : m_isSecureField(std::move(isSecureField))
{
    if (!m_isSecureField)
        m_isSecureField = [](const AtSpiElement& e) { return e.isPasswordField(); };
}

std::optional<ContextCaptureService::FocusedField> AtSpiFieldAccess::focusedField(const ContextCaptureService::FrontApp& app)
{
    const AtSpiElement element = focused(app);
    if (!element)
        return std::nullopt;
    return ContextCaptureService::FocusedField{AtSpiIdentity::of(element), m_isSecureField(element)};
}

std::optional<QString> AtSpiFieldAccess::precedingText(const ContextCaptureService::FrontApp& app, int limit)
{
    return TextAccessibilityHelper::getPrecedingText(target(app), limit);
}

std::optional<QString> AtSpiFieldAccess::followingText(const ContextCaptureService::FrontApp& app, int limit)
{
    return TextAccessibilityHelper::getFollowingText(target(app), limit);
}

std::optional<QString> AtSpiFieldAccess::fieldContext(const ContextCaptureService::FrontApp& app)
{
    return TextAccessibilityHelper::getFieldContext(target(app));
}

std::optional<QString> AtSpiFieldAccess::surroundingText(const ContextCaptureService::FrontApp& app, int limit)
{
    return TextAccessibilityHelper::collectSurroundingText(target(app), limit);
}

std::optional<QString> AtSpiFieldAccess::focusedElementValue(const ContextCaptureService::FrontApp& app)
{
    const AtSpiElement element = focused(app);
    if (!element)
        return std::nullopt;
    return element.text();
}

void AtSpiFieldAccess::wakeUp(const ContextCaptureService::FrontApp&)
{
    // Chromium and Electron apps expose their tree while the desktop's accessibility is on.
    PermissionProbes::switchAccessibilityBusOn();
}
