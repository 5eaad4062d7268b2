#pragma once
// The delivery matrix's GTK 3 window (DeliveryMatrix/gtk_field.py, an entry and a text view) as
// a process of the test's: commands go to it as JSON lines, and what it holds, and the keys it
// got, are read from the file it rewrites on every change.

#include "TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

class GtkFieldProcess {
public:
    ~GtkFieldProcess()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("{\"quit\": true}\n");
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    /// Starts the window on the compositor (`extra`: more of its environment); empty once it has
    /// said it is ready, else why not.
    QString start(const QProcessEnvironment& extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        env.insert(extra);
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUORVEL_TEST_FIXTURES "/../DeliveryMatrix/gtk_field.py"),
                                                              QStringLiteral("3"), out()});
        if (!m_process.waitForStarted(10000) || !reply().value(QStringLiteral("ready")).toBool())
            return QStringLiteral("the GTK window did not come up: ") + QString::fromUtf8(m_process.readAllStandardError());
        return {};
    }
    bool send(const QJsonObject& command)
    {
        m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
        return reply().value(QStringLiteral("ok")).toBool();
    }
    qint64 pid() const { return m_process.processId(); }
    /// What the window wrote last.
    QJsonObject state() const
    {
        QFile file(out());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

private:
    QString out() const { return m_dir.filePath(QStringLiteral("field.json")); }
    QJsonObject reply()
    {
        QJsonObject result;
        TestSupport::waitFor([&] {
            while (m_process.canReadLine())
                if (const QJsonDocument doc = QJsonDocument::fromJson(m_process.readLine()); doc.isObject()) {
                    result = doc.object();
                    return true;
                }
            return m_process.state() == QProcess::NotRunning;
        }, std::chrono::seconds(60));
        return result;
    }
    QTemporaryDir m_dir;
    QProcess m_process;
};
