#pragma once
// The relay's failures, each with the text the AI client is shown for a failed tool call.

#include <QString>

struct RelayError {
    enum class Case {
        portFileUnreadable,  ///< payload: why
        serverError,         ///< payload: the app's message
        portFileNotFound,
        connectionTimedOut,
        invalidResponse,
        appNotRunning,
        portHeldByOtherUser, ///< the port answers, but from a socket of another user
        launchFailed,        ///< payload: the launcher's text
        connectionFailed,    ///< payload: the WebSocket client's text
    };
    Case kind;
    QString payload;

    static RelayError of(Case kind, QString payload = QString()) { return RelayError{kind, std::move(payload)}; }
    QString description() const;
    bool operator==(const RelayError&) const = default;
};
