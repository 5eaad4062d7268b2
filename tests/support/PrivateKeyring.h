#pragma once
// gnome-keyring's secrets component on the test session's private bus, unlocked with a
// throwaway password, its files in a folder of the test's own. It owns org.freedesktop.secrets
// while it runs, and the name is free again before the destructor returns, so a keyring test
// that follows never talks to a daemon on its way out.

#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

class PrivateKeyring {
public:
    explicit PrivateKeyring(QString root) : m_root(std::move(root)) {}
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;
    ~PrivateKeyring() { stop(); }

    static bool nameOwned()
    {
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        return bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
    }

    /// Starts the daemon and waits until it owns the name; false (with the daemon's output in
    /// `why`) when it doesn't.
    bool start(QString* why = nullptr)
    {
        // A daemon of an earlier test may still be giving the name back.
        TestSupport::waitFor([] { return !nameOwned(); }, std::chrono::seconds(10));
        QDir().mkpath(m_root + QStringLiteral("/data"));
        QDir().mkpath(m_root + QStringLiteral("/runtime"));
        QFile::setPermissions(m_root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_root + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("HOME"), m_root);
        daemon.setProcessEnvironment(env);
        daemon.setProcessChannelMode(QProcess::MergedChannels);
        daemon.start(QStringLiteral("gnome-keyring-daemon"),
                     {QStringLiteral("--foreground"), QStringLiteral("--replace"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!daemon.waitForStarted(10000)) {
            if (why)
                *why = daemon.errorString();
            return false;
        }
        daemon.write("test-password");
        daemon.closeWriteChannel();
        const bool owned = TestSupport::waitFor(nameOwned, std::chrono::seconds(20));
        if (!owned && why)
            *why = QString::fromUtf8(daemon.readAll());
        return owned;
    }

    void stop()
    {
        if (daemon.state() == QProcess::NotRunning)
            return;
        daemon.terminate();
        if (!daemon.waitForFinished(5000)) {
            daemon.kill();
            daemon.waitForFinished(5000);
        }
        TestSupport::waitFor([] { return !nameOwned(); }, std::chrono::seconds(10));
    }

    QProcess daemon;

private:
    QString m_root;
};
