#pragma once
// A notification server of the test's own: what is posted is kept, each gets the next id, and
// the test chooses a button as a user would. Posting can be made to fail.

#include "Platform/DesktopNotifications.h"

#include <optional>

class FakeNotifications : public DesktopNotifications {
public:
    FakeNotifications() : DesktopNotifications(NoBus{}, nullptr) {}
    QList<std::pair<quint32, Notification>> posted;
    int serverChecks = 0;
    std::optional<QString> failure; ///< set: posting and the server check fail with it

    void post(const Notification& n, Posted done) override
    {
        if (failure) {
            if (done)
                done(std::unexpected(*failure));
            return;
        }
        const quint32 id = quint32(posted.size() + 1);
        posted.append({id, n});
        if (done)
            done(id);
    }
    void checkServer(Answer done) override
    {
        ++serverChecks;
        failure ? done(std::unexpected(*failure)) : done(QStringLiteral("test server"));
    }
    void choose(quint32 id, const QString& key) { emit actionInvoked(id, key); }
    QStringList titles() const
    {
        QStringList out;
        for (const auto& [id, n] : posted)
            out << n.title;
        return out;
    }
};
