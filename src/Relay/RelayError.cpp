#include "Relay/RelayError.h"

QString RelayError::description() const
{
    switch (kind) {
    case Case::portFileUnreadable:
        return QStringLiteral("Could not read Quorvel's WebSocket port file: ") + payload;
    case Case::serverError:
    case Case::launchFailed:
    case Case::connectionFailed:
        return payload;
    case Case::portFileNotFound:
        return QStringLiteral("Quorvel's WebSocket port file was not found (app may not have started yet).");
    case Case::connectionTimedOut:
        return QStringLiteral("Timed out waiting for Quorvel to become reachable.");
    case Case::invalidResponse:
        return QStringLiteral("Quorvel returned an unrecognized response.");
    case Case::appNotRunning:
        return QStringLiteral("Quorvel is not running.");
    case Case::portHeldByOtherUser:
        return QStringLiteral("Quorvel's WebSocket port is held by another user's program; nothing was sent.");
    }
    return QString();
}
