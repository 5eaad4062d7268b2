#pragma once
// The app as a process of its own on the test services, with the test's QUORVEL_HOME.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include "TestSupport.h"

inline QProcessEnvironment appEnvironment(const QString& platform = "offscreen")
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", platform);
    env.insert("QUORVEL_HOME", TestSupport::homeFolder());
    return env;
}

/// The first instance of the app, until the test ends.
struct RunningApp {
    QProcess process;
    QByteArray output;
    explicit RunningApp(const QString& platform = "offscreen", const QStringList& arguments = {},
                        const QProcessEnvironment& environment = {})
    {
        QProcessEnvironment env = appEnvironment(platform);
        for (const QString& key : environment.keys())
            env.insert(key, environment.value(key));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(TestSupport::binary("quorvel"), arguments);
    }
    bool waitForOutput(const QByteArray& text, std::chrono::milliseconds timeout = std::chrono::seconds(15))
    {
        return TestSupport::waitFor([&] { output += process.readAll(); return output.contains(text); }, timeout);
    }
    /// The main thread's stack (through gdb, when installed): where the app stands when it does not answer.
    QString mainThreadStack()
    {
        const QString gdb = QStandardPaths::findExecutable("gdb");
        if (gdb.isEmpty() || process.state() != QProcess::Running)
            return {};
        QProcess trace;
        trace.start(gdb, {"-batch", "-nx", "-p", QString::number(process.processId()), "-ex", "thread apply 1 bt 40"});
        trace.waitForFinished(60000);
        return QString::fromLocal8Bit(trace.readAllStandardOutput());
    }
    ~RunningApp()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
    }
};
