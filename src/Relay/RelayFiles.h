#pragma once
// The two small files the app leaves for the relay in its data folder: the WebSocket server's
// port ("agent-websocket-port") and the relay token ("agent-websocket-token"). The relay only
// reads them. The folder follows the app's own rule: $QUORVEL_HOME/data/Halcyra when
// QUORVEL_HOME is set, else "Halcyra" in the XDG data home (~/.local/share by default).

#include "Relay/RelayError.h"
#include "Relay/RelayTiming.h"

#include <QJsonObject>
#include <QString>
#include <expected>
#include <optional>

namespace RelayFiles {

inline constexpr const char* portFileName = "agent-websocket-port";
inline constexpr const char* tokenFileName = "agent-websocket-token";

/// The app's data folder, worked out anew on each call.
QString dataFolder();
QString portFilePath();
QString tokenFilePath();

/// A port file's content: optional sign ("-" only before zero), decimal digits, at most 65535,
/// white space around it ignored.
std::optional<quint16> parsePort(const QString& contents);
/// Reads the port file at once and then after each back-off sleep until it holds a port or
/// `timeout` has passed (looked at before each read); fails with `portFileNotFound`.
std::expected<quint16, RelayError> readPortWithBackoff(double timeout, double initialDelay, double maxDelay,
                                                       const RelayTiming& timing);

/// Exactly 64 hexadecimal digits (white space around ignored), letter case kept.
std::optional<QString> parseToken(const QString& contents);
std::optional<QString> readToken();
/// The request data with `token` set when there is one; absent data stays absent without one.
std::optional<QJsonObject> withToken(const std::optional<QJsonObject>& data, const std::optional<QString>& token);

/// A file read whole as UTF-8; none when it is missing, unreadable or not valid UTF-8.
std::optional<QString> readUtf8(const QString& path);

}
