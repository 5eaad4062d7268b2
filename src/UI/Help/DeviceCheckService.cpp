#include "UI/Help/DeviceCheckService.h"

#include <memory>

LinuxDeviceAttestation& LinuxDeviceAttestation::shared()
{
    static LinuxDeviceAttestation instance;
    return instance;
}

QString DeviceCheckError::description() const
{
    switch (kind) {
    case Case::tokenGenerationFailed: return QStringLiteral("Failed to generate device token: ") + platformError;
    case Case::notSupported: return QStringLiteral("Device verification is not available on Linux");
    case Case::noTokenData: return QStringLiteral("No token data received from the device verification service");
    }
    return {};
}

namespace DeviceCheckService {

void generateToken(DeviceAttestation& platform, Completion done)
{
    if (!platform.isSupported()) {
        done(std::unexpected(DeviceCheckError{DeviceCheckError::Case::notSupported, {}}));
        return;
    }
    // The platform may call back more than once by mistake; the caller hears only the first.
    auto pending = std::make_shared<Completion>(std::move(done));
    platform.generateToken([pending](std::optional<QByteArray> token, std::optional<QString> error) {
        if (!*pending)
            return;
        const Completion finish = std::exchange(*pending, Completion{});
        if (error)
            finish(std::unexpected(DeviceCheckError{DeviceCheckError::Case::tokenGenerationFailed, *error}));
        else if (token)
            finish(QString::fromLatin1(token->toBase64()));
        else
            finish(std::unexpected(DeviceCheckError{DeviceCheckError::Case::noTokenData, {}}));
    });
}

}
