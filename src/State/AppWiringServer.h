#pragma once
// Connects the local WebSocket server and the shared read-aloud and recording actions to the
// app: the app state reads aloud, the meeting pipeline records, the D-Bus methods and the
// command-line flags use the same actions as the server.

#include <QString>

class AgentActions;
class AppInstanceService;
class AppState;
class WebSocketServer;

/// Makes the server and the actions (once), hands the actions to `service`'s methods and
/// starts the server.
void wireServer(AppState& state, AppInstanceService& service);
/// The actions made by `wireServer`, or none before it ran.
AgentActions* serverActions();
WebSocketServer* webSocketServer();
