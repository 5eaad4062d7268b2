#pragma once
// Binary secrets in the desktop's Secret Service (gnome-keyring, KWallet's bridge) through
// libsecret, found by two attributes, "service" and "account", in the default collection.
// Calls are synchronous and made on the caller's thread. A failure carries the GLib error code
// and message; secrets themselves never reach a message or the log.

#include <QByteArray>
#include <QString>
#include <expected>
#include <optional>

namespace DesktopSecrets {

struct Failure {
    int status = 0;  ///< the GLib error code (never 0 for a real failure)
    QString message; ///< the GLib message, for the user
};

/// True when a Secret Service runs on the session bus now. Only a running service counts: the
/// check never starts one through D-Bus activation (which could wait on an unlock prompt).
bool isRunning();

/// The secret stored under (service, account); none when there is no such item.
std::expected<std::optional<QByteArray>, Failure> lookup(const QString& service, const QString& account);
/// Stores `secret` (content type application/octet-stream) under (service, account) with `label`,
/// replacing an item with the same attributes.
std::expected<void, Failure> store(const QString& service, const QString& account, const QString& label,
                                   const QByteArray& secret);
/// Removes the item; a missing item or an unreachable service is no error.
void remove(const QString& service, const QString& account);

}
