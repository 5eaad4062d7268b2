#pragma once
// One exchange with the app's local WebSocket server per call: make sure the app runs
// (launching it when the caller allows), read the port file, connect with the "quorvel-relay"
// subprotocol and no Origin, wait for the answer to a status probe, check that the server's
// socket belongs to this user, send one request with the token and a fresh id, wait for the
// reply with that id, close. Nothing is kept between calls.
//
// The calls block the calling thread but keep its events flowing (local event loops), so
// several threads may each run an exchange at once. Calls that find the app down at the same
// time launch it once: the first launches, the others wait for the port file like it does.

#include "Relay/RelayError.h"
#include "Relay/RelayFiles.h"
#include "Relay/RelayTiming.h"

#include <QJsonObject>
#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QWebSocket;

namespace RelayClient {

inline constexpr const char* subprotocol = "quorvel-relay";
inline constexpr const char* busName = "com.halcyra.app";
inline constexpr double initialDelay = 0.1;
inline constexpr double maxDelay = 0.5;
inline constexpr int maxReplyFrames = 20;
/// The shortest wait for a reply, in seconds.
inline constexpr double replyWaitFloor = 30.0;
/// The shortest wait, in seconds, for an app the relay has just launched to write its port
/// file and listen: its start-up can take longer than a call's own timeout on a busy machine.
inline constexpr double launchWaitFloor = 30.0;

/// The launches of one program: a launch counts for the calls that start while it comes up.
/// An app seen running after its launch has come up: found down again, it has ended, and the
/// next call launches it at once.
struct Launches {
    std::mutex lock;
    std::optional<double> last;   ///< `timing.now()` of the last launch
    std::optional<double> seenUp; ///< `timing.now()` before the latest look that found the app running
};

/// What an exchange needs from outside; `live()` is the real one.
struct Dependencies {
    RelayTiming timing;
    /// Whether the app runs (its session-bus name has an owner).
    std::function<bool()> isAppRunning;
    /// Starts the app in the background; the error text when it can't.
    std::function<std::optional<QString>()> launchApp;
    /// The shortest reply wait; tests lower it.
    double replyWaitFloor = RelayClient::replyWaitFloor;
    /// The shortest wait for a launched app to come up; tests lower it.
    double launchWaitFloor = RelayClient::launchWaitFloor;
    /// Shared by the calls of this program (one for `live()`).
    std::shared_ptr<Launches> launches = std::make_shared<Launches>();

    static Dependencies live();
};

/// The owner of the session-bus name; without a session bus a port file with a port decides.
bool isAppRunning();

/// The request text: `type`, then `data` and `requestId` when given, as compact JSON.
QString encode(const QString& type, const std::optional<QJsonObject>& data, const std::optional<QString>& requestId);

using Connection = std::unique_ptr<QWebSocket>;
/// Connects to ws://127.0.0.1:port and waits for any answer to the status probe, retrying with
/// back-off until `timeout`; fails with the last attempt's error. Each try takes the port the
/// port file names then, when it names one (`port` until it does).
std::expected<Connection, RelayError> connectWithBackoff(quint16 port, double timeout, double initialDelay, double maxDelay,
                                                         const RelayTiming& timing);
/// The first text frame whose `requestId` equals `requestId`, among at most `maxMessages`
/// frames, within `timeout` seconds (on time-out the connection is closed with 1001).
std::expected<QJsonObject, RelayError> receiveReply(QWebSocket& socket, const QString& requestId, double timeout, int maxMessages);
/// True when the server's end of this open loopback connection belongs to this process's user.
bool serverIsOurs(const QWebSocket& socket);
/// Closes with `code` and waits briefly for the close to go out.
void close(QWebSocket& socket, int code);

/// One exchange; the reply object, or why it failed.
std::expected<QJsonObject, RelayError> relay(const QString& type, const std::optional<QJsonObject>& data, bool launchIfNeeded,
                                             double timeout, const Dependencies& environment = Dependencies::live());

}
