#pragma once
// The device token sent with every issue report. The platform is reached through
// `DeviceAttestation`; Linux has no attestation service, so `LinuxDeviceAttestation` reports
// itself unsupported and every call ends with `notSupported` without asking for a token.
// Nothing is cached, logged or retried: each call asks the platform afresh.

#include <QByteArray>
#include <QString>
#include <expected>
#include <functional>
#include <optional>

class DeviceAttestation {
public:
    /// Called exactly once by `generateToken`, with optional token bytes and an optional error text.
    using Handler = std::function<void(std::optional<QByteArray> token, std::optional<QString> error)>;
    virtual ~DeviceAttestation() = default;
    virtual bool isSupported() const = 0;
    virtual void generateToken(Handler handler) = 0;
};

/// The platform on Linux: no device attestation exists.
class LinuxDeviceAttestation : public DeviceAttestation {
public:
    bool isSupported() const override { return false; }
    void generateToken(Handler handler) override { handler(std::nullopt, QStringLiteral("not supported")); }
    static LinuxDeviceAttestation& shared();
};

struct DeviceCheckError {
    enum class Case { tokenGenerationFailed, notSupported, noTokenData };
    Case kind = Case::notSupported;
    QString platformError; ///< for tokenGenerationFailed
    QString description() const;
};

namespace DeviceCheckService {
using Completion = std::function<void(std::expected<QString, DeviceCheckError>)>;
/// Asks `platform` for a fresh token and hands its Base64 text to `done` (exactly once).
void generateToken(DeviceAttestation& platform, Completion done);
}
