#pragma once
// One entry of the assistant's recent activity: what happened, its status, engine and time,
// the detail line, and Undo while the dispatcher can still undo it.

#include <QWidget>
#include <functional>
#include <optional>

#include "Assistant/AssistantActivityLog.h"

class AssistantDispatcher;
class HoverButton;
class QLabel;

class ActivityRow : public QWidget {
    Q_OBJECT
public:
    using OnResult = std::function<void(std::optional<QString>)>;
    ActivityRow(const AssistantLogEntry& entry, AssistantDispatcher& dispatcher, OnResult onResult, QWidget* parent = nullptr);

    /// "Local model", "No model" (any text that names no engine), ...
    static QString engineName(const QString& raw);
    /// "handed off · Local model · <time>".
    static QString metaLine(const AssistantLogEntry& entry);

    const AssistantLogEntry& entry() const { return m_entry; }
    HoverButton* undoButton() const { return m_undo; }

private:
    void undo();
    AssistantLogEntry m_entry;
    AssistantDispatcher& m_dispatcher;
    OnResult m_onResult;
    HoverButton* m_undo = nullptr;
};
