#pragma once
// The desktop's notifications with actions: the freedesktop notification server on the session
// bus (org.freedesktop.Notifications). A notification is posted with its title, body, action
// buttons and whether it plays the server's sound; the server answers with its own id, and a
// button the user chooses comes back as `actionInvoked` with that id and the button's key.
// Only signals sent by the process that owns the server's name are taken.
//
// Where no server answers (no session bus, no notification daemon), posting fails with a text
// that says so; nothing is shown and nothing pretends to be.

#include <QObject>
#include <QString>
#include <QStringList>
#include <expected>
#include <functional>

class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    struct Action {
        QString key;   ///< what `actionInvoked` reports ("RECORD_MEETING")
        QString title; ///< the button's text
    };
    struct Notification {
        QString title;
        QString body;
        QList<Action> actions;
        bool sound = true; ///< false: the server is asked to stay quiet
    };
    using Posted = std::function<void(std::expected<quint32, QString>)>;
    using Answer = std::function<void(std::expected<QString, QString>)>;

    explicit DesktopNotifications(QObject* parent = nullptr);
    ~DesktopNotifications() override;
    static DesktopNotifications& shared();

    /// Posts the notification; `done` (on this thread) gets the server's id or why it failed.
    virtual void post(const Notification& notification, Posted done = {});
    /// Whether a server answers: its name ("dunst", "Notification Daemon"), or why not.
    virtual void checkServer(Answer done);

signals:
    /// A button of a notification posted here was chosen.
    void actionInvoked(quint32 id, const QString& key);
    /// The notification went away (expired, dismissed, closed).
    void closed(quint32 id);

protected:
    /// For stand-ins in tests: connects to no bus.
    struct NoBus {};
    DesktopNotifications(NoBus, QObject* parent);

private slots:
    void onActionInvoked(uint id, const QString& key);
    void onClosed(uint id, uint reason);
};
