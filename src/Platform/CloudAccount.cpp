#include "Platform/CloudAccount.h"

namespace CloudAccount {
Status status() { return Status::noAccount; }

QString description(Status status)
{
    switch (status) {
    case Status::available: return {};
    case Status::couldNotDetermine: return QStringLiteral("The cloud account status could not be determined.");
    case Status::restricted: return QStringLiteral("The cloud account is restricted.");
    case Status::noAccount: return QStringLiteral("No cloud account is available on Linux; records are kept on this computer only.");
    case Status::temporarilyUnavailable: return QStringLiteral("The cloud account is temporarily unavailable.");
    }
    return {};
}
}
