#include "Relay/RelayError.h"

QString RelayError::description() const
{
    switch (kind) {
    case Case::portFileUnreadable:
        return QStringLiteral("Could not read Quorvel's WebSocket port file: ") + payload;
    case Case::serverError:
    case Case::launchFailed:
        return payload;
    case Case::connectionFailed: {
        QString cause = payload.trimmed();
        while (cause.endsWith(QLatin1Char('.')))
            cause.chop(1);
        return QStringLiteral("Quorvel did not answer (%1). Open Quorvel, or wait until it has started, and try again.").arg(cause);
    }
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
