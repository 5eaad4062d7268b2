#pragma once
// The selection popup's model: the snapshot of the selection, the phase the popup shows and
// the custom-prompt text. Every action, delivery and undo goes through the assistant
// dispatcher as one request; failures become phases with fixed sentences. Main thread.

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <variant>

#include "Assistant/AssistantDispatcher.h"
#include "Assistant/AssistantMemoryContext.h"
#include "Assistant/SelectionCapture.h"

struct SelectionPopupAction {
    enum class Kind { custom, proofread, rewriteFriendly, rewriteProfessional, rewriteShorter, answer, askMemory };
    Kind kind = Kind::proofread;
    QString instruction; ///< custom only
    bool operator==(const SelectionPopupAction&) const = default;

    static SelectionPopupAction of(Kind kind) { return {kind, {}}; }
    static SelectionPopupAction custom(const QString& instruction) { return {Kind::custom, instruction}; }
    QString id() const;
    QString logTitle() const;
    AssistantActionID assistantAction() const;
    /// The TASK line's instruction.
    QString taskInstruction() const;
};

/// What shows the popup: the panel.
class SelectionPopupPresenting {
public:
    virtual ~SelectionPopupPresenting() = default;
    virtual void dismiss() = 0;
    virtual void stepAside() = 0;
    virtual void comeBack() = 0;
};

class SelectionPopupController : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maxSelectionLength = 6000;
    using Dispatch = std::function<void(const AssistantActionRequest&, AssistantDispatcher::Completion)>;
    using MemoryLookup = std::function<QList<AssistantMemoryContext::Item>(const QString& query, const std::optional<QString>& bundleID)>;

    struct Result {
        SelectionPopupAction action;
        QString text;
        QString logEntryID;
        bool operator==(const Result&) const = default;
    };
    struct Phase {
        enum class Kind { working, result, delivered, message, reading, ready };
        Kind kind = Kind::reading;
        std::optional<SelectionPopupAction> action; ///< working
        std::optional<Result> result;               ///< result
        QString message;                            ///< delivered, message
        std::optional<QString> undoEntryID;         ///< delivered
        bool operator==(const Phase&) const = default;
        static Phase reading() { return {}; }
        static Phase ready() { return {Kind::ready, {}, {}, {}, {}}; }
        static Phase working(const SelectionPopupAction& a) { return {Kind::working, a, {}, {}, {}}; }
        static Phase showing(const Result& r) { return {Kind::result, {}, r, {}, {}}; }
        static Phase delivered(const QString& m, std::optional<QString> undo = std::nullopt) { return {Kind::delivered, {}, {}, m, undo}; }
        static Phase saying(const QString& m) { return {Kind::message, {}, {}, m, {}}; }
    };

    static const QString instructions;

    SelectionPopupController(Dispatch dispatch, MemoryLookup memory, std::function<void(const QString&)> dropUndo,
                             QObject* parent = nullptr);
    /// The app's: the shared dispatcher and the learned profile's memory.
    static std::unique_ptr<SelectionPopupController> makeShared();
    static QList<AssistantMemoryContext::Item> memoryLookup(const QString& query, const std::optional<QString>& bundleID);

    const Phase& phase() const { return m_phase; }
    const std::optional<SelectionCapture>& capture() const { return m_capture; }
    QString customPrompt() const { return m_customPrompt; }
    void setCustomPrompt(const QString& text);
    SelectionPopupPresenting* presenter = nullptr;

    void apply(const SelectionCapture& capture);
    std::optional<QString> selectedText() const;
    void run(const SelectionPopupAction& action);
    void runCustomPrompt();
    void back();
    void deliver(bool copy);
    void undo();
    void expireUndo();

    static AssistantGenerationRequest makeGenerationRequest(const SelectionPopupAction& action, const QString& selectedText,
                                                            const std::optional<QString>& memoryLines = std::nullopt);

signals:
    void phaseChanged();
    void customPromptChanged();

private:
    void setPhase(Phase phase);
    bool withinLimit() const;
    static AssistantInvocationContext context();
    static QString refusalMessage(const AssistantDispatchResult& result);

    Dispatch m_dispatch;
    MemoryLookup m_memory;
    std::function<void(const QString&)> m_dropUndo;
    Phase m_phase;
    std::optional<SelectionCapture> m_capture;
    QString m_customPrompt;
};
