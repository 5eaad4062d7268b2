#pragma once
// The assistant's vocabulary and its one policy: sixteen fixed actions, each with an effect and
// the surfaces allowed to invoke it, and the check that either allows an invocation or names
// exactly one refusal. Ids, surfaces and engines are stored and sent as their raw strings.

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "Assistant/AssistantRefusal.h"

enum class AssistantActionID {
    proposeEvent,
    proposeReminder,
    proposeMessageDraft,
    proposeEmailDraft,
    approvePending,
    rejectPending,
    undoAction,
    recallMemory,
    upsertMemory,
    deleteMemory,
    searchNotes,
    askNotes,
    transformSelection,
    answerSelection,
    replaceSelection,
    summarizeJournal,
};

enum class AssistantSurface { ui, keyboard, siri, shortcuts, pipeline, nudge, mac, mcp };
enum class AssistantEngine { appleIntelligence, localModel, cloud, none };
enum class AssistantEffect { read, propose, commit, localWrite, externalSend };

namespace AssistantVocabulary {
QString rawValue(AssistantActionID id);
QString rawValue(AssistantSurface surface);
QString rawValue(AssistantEngine engine);
QString rawValue(AssistantEffect effect);
/// Exact, case-sensitive parses of the raw strings; anything else is none.
std::optional<AssistantActionID> actionID(const QString& raw);
std::optional<AssistantSurface> surface(const QString& raw);
std::optional<AssistantEngine> engine(const QString& raw);
std::optional<AssistantEffect> effect(const QString& raw);
/// The text that names an action in activity-log summaries ("Dismiss", "Propose message").
QString title(AssistantActionID id);
QList<AssistantActionID> allActionIDs();
QList<AssistantSurface> allSurfaces();
QList<AssistantEngine> allEngines();
}

inline size_t qHash(AssistantSurface s, size_t seed = 0) { return ::qHash(int(s), seed); }
inline size_t qHash(AssistantActionID a, size_t seed = 0) { return ::qHash(int(a), seed); }

/// Who invokes an action and how.
struct AssistantInvocationContext {
    AssistantSurface surface = AssistantSurface::ui;
    AssistantEngine engine = AssistantEngine::none;
    bool humanGesture = false;    ///< a click or key press in the app's own interface
    bool confirmedByUser = false; ///< confirmed in a separate step
    bool operator==(const AssistantInvocationContext&) const = default;
};

/// One catalogue entry.
struct AssistantAction {
    AssistantActionID id;
    AssistantEffect effect;
    QSet<AssistantSurface> allowedSurfaces;
    bool operator==(const AssistantAction&) const = default;

    /// The sixteen entries in id order.
    static const QList<AssistantAction>& catalog();
    /// Every id has exactly one entry.
    static const AssistantAction& entry(AssistantActionID id);

    /// None when `context` may invoke this action; else the one refusal.
    std::optional<AssistantRefusal> policyRefusal(const AssistantInvocationContext& context) const;
};
