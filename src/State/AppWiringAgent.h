#pragma once
// Agent mode wired to the app: the dictation hands its agent requests to the agent service, whose
// cards land in the result overlay, whose model picker request opens the language-model picker
// and whose page reading goes to read-aloud. A command waiting for Run is dropped when another
// card replaces its own or the overlay closes.

#include <QList>
#include <QMetaObject>

class AppState;
class AgentService;

QList<QMetaObject::Connection> wireAgent(AppState& state);
/// The same with a given agent service (tests).
QList<QMetaObject::Connection> wireAgent(AppState& state, AgentService& agent);
