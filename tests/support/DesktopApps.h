#pragma once
// Real apps people type into, started on the test desktop with folders of their own and stopped
// when the object goes: Firefox ESR and Chromium on a page, and mousepad (a GTK 3 editor) on a new file; and
// a page for the browser on the loopback.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <unistd.h>

#include "TestSupport.h"

/// A browser's process with a home folder of its own, stopped when the object goes.
class BrowserProcess {
public:
    BrowserProcess() = default;
    BrowserProcess(const BrowserProcess&) = delete;
    BrowserProcess& operator=(const BrowserProcess&) = delete;
    ~BrowserProcess()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    qint64 pid() const { return m_process.processId(); }
    QString output() { return QString::fromUtf8(m_process.readAll()); }

protected:
    QTemporaryDir m_home;
    QProcess m_process;
};

/// Firefox ESR (else Firefox) showing one page, with a profile that asks nothing at its start.
class FirefoxProcess : public BrowserProcess {
public:
    bool start(const QString& url)
    {
        QString program = QStandardPaths::findExecutable(QStringLiteral("firefox-esr"));
        if (program.isEmpty())
            program = QStandardPaths::findExecutable(QStringLiteral("firefox"));
        if (program.isEmpty() || !m_home.isValid())
            return false;
        const QString profile = m_home.filePath(QStringLiteral("firefox-profile"));
        QDir().mkpath(profile);
        QFile prefs(profile + QStringLiteral("/user.js"));
        if (!prefs.open(QIODevice::WriteOnly))
            return false;
        prefs.write("user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                    "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                    "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                    "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
                    "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
                    "user_pref(\"app.update.enabled\", false);\n"
                    "user_pref(\"browser.sessionstore.resume_from_crash\", false);\n");
        prefs.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("GNOME_ACCESSIBILITY"), QStringLiteral("1"));
        env.insert(QStringLiteral("MOZ_CRASHREPORTER_DISABLE"), QStringLiteral("1"));
        // Containers give no user namespaces for the content sandbox.
        env.insert(QStringLiteral("MOZ_DISABLE_CONTENT_SANDBOX"), QStringLiteral("1"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, {QStringLiteral("--no-remote"), QStringLiteral("--new-instance"), QStringLiteral("--profile"),
                                  profile, url});
        return m_process.waitForStarted(10000);
    }
};

/// Chromium showing one page as a user starts it from the menu: without the flag that switches
/// its pages' accessibility on from the start, with a profile that asks nothing at its start.
class ChromiumProcess : public BrowserProcess {
public:
    bool start(const QString& url)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (program.isEmpty() || !m_home.isValid())
            return false;
        QStringList arguments = {QStringLiteral("--user-data-dir=") + m_home.filePath(QStringLiteral("profile")),
                                 QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
                                 QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
                                 QStringLiteral("--disable-sync"), QStringLiteral("--disable-gpu"), QStringLiteral("--password-store=basic"),
                                 QStringLiteral("--ozone-platform=x11")};
        if (geteuid() == 0)
            arguments << QStringLiteral("--no-sandbox");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, arguments << url);
        return m_process.waitForStarted(20000);
    }
};

/// Mousepad on a new file of its own, with its settings in folders of its own.
class MousepadProcess {
public:
    bool start()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("mousepad"));
        if (program.isEmpty() || !m_home.isValid())
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, {QStringLiteral("--disable-server"), m_home.filePath(QStringLiteral("notes.txt"))});
        return m_process.waitForStarted(10000);
    }
    ~MousepadProcess()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    qint64 pid() const { return m_process.processId(); }

private:
    QTemporaryDir m_home;
    QProcess m_process;
};

/// Answers every request with one small page.
class LoopbackPage : public QTcpServer {
public:
    explicit LoopbackPage(QByteArray html)
        : m_html(std::move(html))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    if (!m_request.contains("\r\n\r\n"))
                        return;
                    m_request.clear();
                    socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                                  + QByteArray::number(m_html.size()) + "\r\nConnection: close\r\n\r\n" + m_html);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    QByteArray m_html;
    QByteArray m_request;
};
