#pragma once
// The three collaborators through which the dispatcher reaches language models and other apps:
// a text generator, a committer of approved proposals and a deliverer of text. Every call is
// made on the main thread; the asynchronous ones answer through a completion called exactly
// once, on the main thread.

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include "Assistant/AssistantAction.h"

struct AssistantGenerationRequest {
    QString instructions;
    QString input;
    int maxTokens = 512;
    bool operator==(const AssistantGenerationRequest&) const = default;
};

struct AssistantGenerationOutcome {
    enum class Kind { generated, unavailable, failed };
    Kind kind = Kind::failed;
    QString text;                                    ///< generated: the answer
    AssistantEngine engine = AssistantEngine::none; ///< generated: who answered
    QString message;                                 ///< unavailable / failed: for the user
    static AssistantGenerationOutcome generated(const QString& text, AssistantEngine engine) { return {Kind::generated, text, engine, {}}; }
    static AssistantGenerationOutcome unavailable(const QString& message) { return {Kind::unavailable, {}, AssistantEngine::none, message}; }
    static AssistantGenerationOutcome failed(const QString& message) { return {Kind::failed, {}, AssistantEngine::none, message}; }
    bool operator==(const AssistantGenerationOutcome&) const = default;
};

class AssistantTextGenerating {
public:
    virtual ~AssistantTextGenerating() = default;
    virtual void generate(const AssistantGenerationRequest& request, std::function<void(AssistantGenerationOutcome)> done) = 0;
};

/// Carries out an approved proposal. Each answers whether it worked; opening a composer or a
/// calendar app can take a moment, so the answer comes through `done`.
class AssistantCommitting {
public:
    using Done = std::function<void(bool)>;
    virtual ~AssistantCommitting() = default;
    virtual void createEvent(const QString& title, const QDateTime& start, const QDateTime& end, const QString& notes, Done done) = 0;
    virtual void createReminder(const QString& title, const std::optional<QDateTime>& due, const QString& notes, Done done) = 0;
    virtual void openMessageDraft(const QString& text, Done done) = 0;
    virtual void openEmailDraft(const QString& subject, const QString& body, Done done) = 0;
};

/// Puts text into the app the user works in. Locations and lengths count UTF-16 units; no
/// process id means the element with the keyboard focus system-wide. Reading the app's text asks
/// another process (and the display), so the answers come through `done`, on the caller's thread.
class AssistantTextDelivering {
public:
    virtual ~AssistantTextDelivering() = default;
    virtual void injectText(const QString& text, std::optional<qint32> targetPID, std::function<void(bool pasted)> done) = 0;
    /// Where the selection starts in the focused element; none when it can't be read.
    virtual void selectionLocation(std::optional<qint32> targetPID, std::function<void(std::optional<qint64>)> done) = 0;
    /// Selects the range and hands on its text; none when it can't be selected and read back.
    virtual void textInRange(qint64 location, qint64 length, std::optional<qint32> targetPID,
                             std::function<void(std::optional<QString>)> done) = 0;
    virtual void copyToClipboard(const QString& text) = 0;
};
