#include "Platform/KeyInjectionRoute.h"

#include "Platform/DesktopSession.h"
#include "Platform/RemoteDesktopKeyboard.h"
#include "Platform/WaylandVirtualKeyboard.h"

std::expected<std::unique_ptr<KeyInjectionRoute>, KeyInjectionRoute::Error> KeyInjectionRoute::openForSession(const DesktopSession& session)
{
    switch (session.keyRoute()) {
    case DesktopSession::KeyRoute::virtualKeyboard: {
        auto opened = WaylandVirtualKeyboard::open();
        if (!opened)
            return std::unexpected(opened.error());
        return std::unique_ptr<KeyInjectionRoute>(std::move(*opened));
    }
    case DesktopSession::KeyRoute::remoteDesktopPortal: {
        auto opened = RemoteDesktopKeyboard::open();
        if (!opened)
            return std::unexpected(opened.error());
        return std::unique_ptr<KeyInjectionRoute>(std::move(*opened));
    }
    case DesktopSession::KeyRoute::xtest:
    case DesktopSession::KeyRoute::none: break;
    }
    return std::unexpected(Error::unavailable);
}
