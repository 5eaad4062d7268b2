#pragma once
// The "another app" test helper as a real X11 client of the test display (its own process,
// WM_CLASS "quorvel-test-another-app"). Quits it when destroyed.

#include "TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

/// The "another app" helper as a real X11 client of the test display.
class AnotherApp {
public:
    explicit AnotherApp(const QProcessEnvironment& extraEnv = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        for (const QString& key : extraEnv.keys())
            env.insert(key, extraEnv.value(key));
        m_process.setProcessEnvironment(env);
        m_process.start(TestSupport::binary(QStringLiteral("quorvel-test-another-app")), {});
        const QJsonObject ready = readReply();
        m_pid = ready.value(QStringLiteral("pid")).toInteger();
        m_window = quint64(ready.value(QStringLiteral("winId")).toInteger());
    }
    ~AnotherApp()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    qint64 pid() const { return m_pid; }
    quint64 window() const { return m_window; }

private:
    QJsonObject readReply()
    {
        QByteArray line;
        TestSupport::waitFor([&] {
            if (m_process.canReadLine())
                line = m_process.readLine();
            return !line.isEmpty() || m_process.state() == QProcess::NotRunning;
        }, std::chrono::seconds(10));
        return QJsonDocument::fromJson(line).object();
    }
    QProcess m_process;
    qint64 m_pid = 0;
    quint64 m_window = 0;
};
