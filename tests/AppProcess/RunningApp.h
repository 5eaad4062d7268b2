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
    /// `environment` is added to the test's own; the variables named in `unset` are left out.
    explicit RunningApp(const QString& platform = "offscreen", const QStringList& arguments = {},
                        const QProcessEnvironment& environment = {}, const QStringList& unset = {})
    {
        QProcessEnvironment env = appEnvironment(platform);
        for (const QString& key : environment.keys())
            env.insert(key, environment.value(key));
        for (const QString& key : unset)
            env.remove(key);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(TestSupport::binary("quorvel"), arguments);
    }
    bool waitForOutput(const QByteArray& text, std::chrono::milliseconds timeout = std::chrono::seconds(15))
    {
        return TestSupport::waitFor([&] { output += process.readAll(); return output.contains(text); }, timeout);
    }
    /// How the app ended, for a failure's message: the signal that ended it (its core is in
    /// the kernel's core folder where the core limit allows one) or its exit code, with the
    /// last of what it wrote.
    std::string ended(qsizetype tail = 3000)
    {
        output += process.readAll();
        QString how;
        if (process.state() != QProcess::NotRunning)
            how = QStringLiteral("the app is still running");
        else if (process.exitStatus() == QProcess::CrashExit)
            how = QStringLiteral("the app (pid %1) ended by signal %2").arg(process.processId()).arg(process.exitCode());
        else
            how = QStringLiteral("the app ended with exit code %1").arg(process.exitCode());
        return how.toStdString() + ": " + output.right(tail).toStdString();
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
