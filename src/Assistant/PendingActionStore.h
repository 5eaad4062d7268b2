#pragma once
// The assistant's proposals (an event, a reminder, a message or e-mail draft) that wait for the
// user's approval, kept newest first in "PendingActions.json" in the private assistant folder.
// The store holds and answers; the dispatcher decides. A proposal stops being listed 604800 s
// after it was made, and resolved ones are pruned once they are that old. Main thread only.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

enum class PendingActionKind { event, reminder, message, email };
enum class PendingActionStatus { pending, approved, rejected, expired, committed, handedOff, failed };

namespace PendingActionKinds {
QString rawValue(PendingActionKind kind);
std::optional<PendingActionKind> fromRaw(const QString& raw);
QList<PendingActionKind> allCases();
}
namespace PendingActionStatuses {
QString rawValue(PendingActionStatus status);
std::optional<PendingActionStatus> fromRaw(const QString& raw);
}

/// What a proposal says: its kind and content, as drafted and as stored.
struct PendingActionContent {
    PendingActionKind kind = PendingActionKind::event;
    QString title;
    std::optional<QDateTime> start;
    std::optional<qint64> durationMinutes;
    std::optional<QDateTime> due;
    std::optional<QString> body;
    std::optional<QString> recipientName;
    QStringList sourceNoteIDs;
    bool tainted = false; ///< the content came from an outside client, not the user's words
    bool operator==(const PendingActionContent&) const = default;
};

struct PendingAction : PendingActionContent {
    QString id;
    QString surface;
    QString engine;
    QDateTime createdAt;
    PendingActionStatus status = PendingActionStatus::pending;
    bool operator==(const PendingAction&) const = default;

    QJsonObject toJson() const;
    /// None when a required key is missing, a value has the wrong type, or a date is not in
    /// the file's form.
    static std::optional<PendingAction> fromJson(const QJsonObject& object);
};

/// The user's changes at approval; an absent field means "no change".
struct PendingActionEdits {
    std::optional<QString> title;
    std::optional<QDateTime> start;
    std::optional<QDateTime> due;
    std::optional<QString> body;
    bool operator==(const PendingActionEdits&) const = default;
};

class PendingActionStore : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maxAgeSeconds = 604800;
    static constexpr const char* fileName = "PendingActions.json";

    /// The store of the file in the assistant folder.
    explicit PendingActionStore(QObject* parent = nullptr);
    /// The store of `fileURL`; loads it now.
    explicit PendingActionStore(const QString& fileURL, QObject* parent = nullptr);
    static PendingActionStore& shared();

    const QList<PendingAction>& actions() const { return m_actions; }
    /// Replaces the list; does not save.
    void setActions(const QList<PendingAction>& actions);
    QString fileURL() const { return m_fileURL; }

    /// In list order: pending and at most 604800 s old at `now` (a later `createdAt` counts).
    QList<PendingAction> pendingActions(const QDateTime& now) const;
    std::optional<PendingAction> action(const QString& id) const;
    /// Inserts at the front, then saves.
    void add(const PendingAction& action);
    /// Changes the first element with `id` in place and saves; none (and no save) without one.
    std::optional<PendingAction> update(const QString& id, const std::function<void(PendingAction&)>& change);
    /// Removes resolved proposals older than 604800 s; saves when it removed any.
    void pruneResolved(const QDateTime& now);
    void save();

    /// Whether `createdAt` lies more than 604800 s before `now` (milliseconds count).
    static bool isOlderThanMaxAge(const QDateTime& createdAt, const QDateTime& now);

signals:
    void actionsChanged();

private:
    QString m_fileURL;
    QList<PendingAction> m_actions;
};
