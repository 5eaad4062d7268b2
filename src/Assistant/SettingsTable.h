#pragma once
// The settings of the assistant, the agent and the work journal (see Platform/Setting.h).

#include "Platform/Setting.h"

#include <QStringList>

namespace Settings {
// ---- the agent ---------------------------------------------------------------------------------------
/// The agent may run shell commands at all.
inline const Setting<bool> agentEnableShellCommands{"agentEnableShellCommands", true};
/// Commands judged safe run without asking.
inline const Setting<bool> agentAutoRunSafeCommands{"agentAutoRunSafeCommands", true};
/// The agent runs on the system's own language model (none on this system: kept off).
inline const Setting<bool> useAppleIntelligenceForAgent{"useAppleIntelligenceForAgent", false};
/// The user picked the agent's model themselves (the start-up correction leaves it alone).
inline const Setting<bool> agentBrainExplicitlyChosen{"agentBrainExplicitlyChosen", false};
/// MCP clients may read (not only propose) through the assistant.
inline const Setting<bool> assistantMCPReadsEnabled{"assistantMCPReadsEnabled", false};

// ---- the selection assistant's shortcut (both absent or invalid: Ctrl+Shift+Space) ------------------
inline const Setting<qint64> selectionAssistantKeyCode{"selectionAssistantKeyCode", 0};
inline const Setting<qint64> selectionAssistantModifiers{"selectionAssistantModifiers", 0};

// ---- the work journal -------------------------------------------------------------------------------
inline const Setting<bool> workJournalEnabled{"workJournalEnabled", false};
inline const Setting<bool> workJournalPaused{"workJournalPaused", false};
/// The user's excluded app ids, in the order they were added.
inline const Setting<QStringList> workJournalExcludedApps{"workJournalExcludedApps", QStringList()};
}
