#pragma once
// Another process on the test's session bus: a small Python program (dbus-python, GLib's loop)
// that owns a bus name and serves what its script defines, and that a test can stop (SIGSTOP)
// to play a peer that takes calls and never answers.

#include "TestSupport.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <chrono>
#include <csignal>

struct BusPeer {
    QProcess process;
    QByteArray output;

    /// `script` runs after dbus-python is set up on the session bus as `bus`; it prints "ready"
    /// once it serves.
    bool start(const QString& script)
    {
        const QString prelude = QStringLiteral(
            "import sys\n"
            "import dbus, dbus.service, dbus.mainloop.glib\n"
            "from gi.repository import GLib\n"
            "dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)\n"
            "bus = dbus.SessionBus()\n");
        const QString loop = QStringLiteral("\nprint('ready', flush=True)\nGLib.MainLoop().run()\n");
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The system's Python: its dbus and gi modules are Debian's.
        process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), prelude + script + loop});
        return process.waitForStarted(10000) && said("ready\n", std::chrono::seconds(20));
    }
    bool said(const QByteArray& text, std::chrono::milliseconds within)
    {
        return TestSupport::waitFor([&] {
            output += process.readAllStandardOutput();
            return output.contains(text) || process.state() != QProcess::Running;
        }, within) && output.contains(text);
    }
    void signal(int sig) { TestSupport::signalWhileRunning(process, sig); }
    /// Whether it is stopped now: a SIGSTOP of this test's took effect and nothing else continued it.
    bool isStopped() const { return TestSupport::isStopped(process); }
    ~BusPeer()
    {
        signal(SIGCONT);
        process.kill();
        process.waitForFinished(5000);
    }
};
