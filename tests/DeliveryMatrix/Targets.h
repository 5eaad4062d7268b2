#pragma once
// The apps the delivery matrix dictates into, each a real program on the test display, and how
// the truth of each field is read back: the page's own report for the browsers (a loopback
// server the page posts every change to), the helper's own report for the Qt and GTK fields,
// the bytes the program in a terminal received (raw_input.py, into a file).

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <unistd.h>

#include "AnotherAppProcess.h"
#include "Platform/X11FrontApp.h"
#include "TestSupport.h"

using namespace std::chrono_literals;

/// True when a window manager runs on the test display.
inline bool windowManagerRuns() { return X11FrontApp::windowManagerRuns(); }

/// "`app` showed no window", and whether a window manager was there to list it.
inline QString noWindowShown(const QString& app)
{
    return app + QStringLiteral(" showed no window") + (windowManagerRuns() ? QString() : QStringLiteral(" (no window manager runs on the display)"));
}

/// Types `character` (a letter) into the window with the X input focus, by XTest.
bool typeIntoFocusedWindow(char character);

/// One field of one app, with the truth of its text.
class Target {
public:
    virtual ~Target() = default;
    /// Starts the app and gives it the keyboard focus; the error when it did not come up.
    virtual QString start() = 0;
    virtual qint64 pid() const = 0;
    /// Focuses `field` and sets its text (terminals: their program's output so far is kept and
    /// only what arrives from now on counts).
    virtual bool prepare(const QString& field, const QString& initial) = 0;
    /// The field's whole text now (terminals: the bytes received since `prepare`).
    virtual std::optional<QString> text() = 0;
    /// A terminal's program receives Return as a carriage return.
    virtual bool isTerminal() const { return false; }
    /// The key presses the field received since `prepare` (modifiers alone left out), where the
    /// app reports them.
    virtual std::optional<QStringList> keysReceived() { return std::nullopt; }

protected:
    /// Activates the app's window until it holds the input focus.
    bool focusWindow(qint64 processId)
    {
        const auto focused = [&] { return X11FrontApp::inputFocusPid() == processId; };
        if (TestSupport::waitFor(focused, 2s))
            return true;
        for (int attempt = 0; attempt < 10; ++attempt) {
            X11FrontApp::activate(processId);
            if (TestSupport::waitFor(focused, 3s))
                return true;
        }
        return false;
    }
};

// ---- Qt: the test suite's "another app" ---------------------------------------------------------

class QtFieldTarget : public Target {
public:
    QString start() override { return m_app.start() ? QString() : m_app.error(); }
    qint64 pid() const override { return m_app.pid(); }
    bool prepare(const QString& field, const QString& initial) override
    {
        m_field = field == QLatin1String("multi") ? QStringLiteral("plain") : QStringLiteral("line");
        m_app.command(QStringLiteral("set %1 %2").arg(m_field, AnotherAppProcess::quoted(initial)));
        m_app.command(QStringLiteral("focus ") + m_field);
        m_app.command(QStringLiteral("keys-clear"));
        return focusWindow(pid());
    }
    std::optional<QString> text() override { return m_app.fieldText(m_field); }
    std::optional<QStringList> keysReceived() override { return m_app.keys(); }
    /// The clipboard's text, as this app pastes it.
    std::optional<QString> clipboardText()
    {
        const QJsonObject reply = m_app.command(QStringLiteral("clipboard-get"));
        if (!reply.contains(QStringLiteral("text")))
            return std::nullopt;
        return reply.value(QStringLiteral("text")).toString();
    }

private:
    AnotherAppProcess m_app;
    QString m_field = QStringLiteral("line");
};

// ---- GTK 3 and GTK 4: a small window of the matrix's own --------------------------------------------

class GtkFieldTarget : public Target {
public:
    /// How the window reaches the desktop: an X11 client, or a Wayland one on or off the
    /// accessibility bus (off it, nothing can be put in at its caret: the desktop's keys must).
    enum class Session { x11, wayland, waylandWithoutAccessibility };
    explicit GtkFieldTarget(int version, Session session = Session::x11) : m_version(version), m_session(session) {}
    ~GtkFieldTarget() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("{\"quit\": true}\n");
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    QString start() override
    {
        m_out = m_dir.filePath(QStringLiteral("field.json"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GDK_BACKEND"), m_session == Session::x11 ? QStringLiteral("x11") : QStringLiteral("wayland"));
        env.insert(QStringLiteral("NO_AT_BRIDGE"), m_session == Session::waylandWithoutAccessibility ? QStringLiteral("1") : QStringLiteral("0"));
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUORVEL_DELIVERY_MATRIX_DIR "/gtk_field.py"),
                                                              QString::number(m_version), m_out});
        if (!m_process.waitForStarted(10000))
            return QStringLiteral("python3 did not start");
        const QJsonObject ready = reply(60000);
        if (!ready.value(QStringLiteral("ready")).toBool())
            return QStringLiteral("the GTK %1 field did not come up: %2").arg(m_version).arg(QString::fromUtf8(m_process.readAllStandardError()));
        m_pid = ready.value(QStringLiteral("pid")).toInteger();
        return focused() ? QString() : QStringLiteral("the GTK window did not get the focus");
    }
    qint64 pid() const override { return m_pid; }
    bool prepare(const QString& field, const QString& initial) override
    {
        m_field = field == QLatin1String("multi") ? QStringLiteral("view") : QStringLiteral("entry");
        const QJsonObject command{{"set", m_field}, {"text", initial}, {"focus", m_field}};
        m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
        if (!reply(10000).value(QStringLiteral("ok")).toBool())
            return false;
        return focused();
    }
    std::optional<QString> text() override
    {
        const auto now = state();
        return now ? std::optional<QString>(now->value(m_field).toString()) : std::nullopt;
    }
    /// Selects part of the prepared field's text (characters START to END).
    bool select(int start, int end)
    {
        const QJsonObject command{{"select", QJsonArray{start, end}}, {"in", m_field}};
        m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
        return reply(10000).value(QStringLiteral("ok")).toBool();
    }
    /// What is selected in the prepared field now (characters START to END; START == END: nothing).
    std::pair<int, int> selection()
    {
        m_process.write("{}\n"); // the state is written anew at each command
        if (!reply(10000).value(QStringLiteral("ok")).toBool())
            return {-1, -1};
        const QJsonArray bounds = state().value_or(QJsonObject()).value(m_field + QStringLiteral("Selection")).toArray();
        return {bounds.at(0).toInt(-1), bounds.at(1).toInt(-1)};
    }
    /// Whether the text view serves the primary selection (GTK 3; the entry always does).
    bool setViewServesPrimary(bool serves)
    {
        m_process.write(QJsonDocument(QJsonObject{{"viewPrimary", serves}}).toJson(QJsonDocument::Compact) + '\n');
        return reply(10000).value(QStringLiteral("ok")).toBool();
    }
    /// Whether the entry takes what is typed or pasted into it.
    bool setEditable(bool editable)
    {
        m_process.write(QJsonDocument(QJsonObject{{"editable", editable}}).toJson(QJsonDocument::Compact) + '\n');
        return reply(10000).value(QStringLiteral("ok")).toBool();
    }
    /// The keys other than modifiers that reached the window, each with the modifiers held
    /// ("ctrl+c"), as the window saw them (GTK 3).
    QStringList keys()
    {
        QStringList out;
        for (const QJsonValue& key : state().value_or(QJsonObject()).value(QStringLiteral("keys")).toArray())
            out << key.toString();
        return out;
    }
    /// How often the window stopped being the active one, as the window itself saw it.
    int focusLosses() { return state().value_or(QJsonObject()).value(QStringLiteral("focusLosses")).toInt(); }

private:
    std::optional<QJsonObject> state()
    {
        QFile file(m_out);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        if (!doc.isObject())
            return std::nullopt;
        return doc.object();
    }
    /// On X11 the window is given the focus; a Wayland compositor gives it to a new window
    /// itself, and only the window can tell.
    bool focused()
    {
        if (m_session == Session::x11)
            return focusWindow(m_pid);
        return TestSupport::waitFor([&] { return state().value_or(QJsonObject()).value(QStringLiteral("active")).toBool(); }, 60s);
    }
    QJsonObject reply(int timeoutMs)
    {
        QJsonObject result;
        TestSupport::waitFor([&] {
            while (m_process.canReadLine()) {
                const QJsonDocument doc = QJsonDocument::fromJson(m_process.readLine());
                if (doc.isObject()) {
                    result = doc.object();
                    return true;
                }
            }
            return m_process.state() == QProcess::NotRunning;
        }, std::chrono::milliseconds(timeoutMs));
        return result;
    }
    int m_version;
    Session m_session;
    QTemporaryDir m_dir;
    QString m_out;
    QString m_field = QStringLiteral("entry");
    QProcess m_process;
    qint64 m_pid = 0;
};

// ---- a GTK 3 editor: mousepad, read back over the accessibility bus -------------------------------------

class MousepadTarget : public Target {
public:
    ~MousepadTarget() override
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    QString start() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("mousepad")).isEmpty())
            return QStringLiteral("mousepad is not installed (scripts/packages/delivery.txt)");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("0"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("mousepad"), {QStringLiteral("--disable-server")});
        if (!m_process.waitForStarted(10000))
            return QStringLiteral("mousepad did not start");
        if (!TestSupport::waitFor([&] { return X11FrontApp::forPid(pid()).has_value(); }, 60s))
            return noWindowShown(QStringLiteral("mousepad")) + QStringLiteral(": ") + QString::fromUtf8(m_process.readAll());
        if (!TestSupport::waitFor([&] { return text().has_value(); }, 60s))
            return QStringLiteral("mousepad's text can't be read over accessibility");
        return focusWindow(pid()) ? QString() : QStringLiteral("mousepad did not get the focus");
    }
    qint64 pid() const override { return m_process.processId(); }
    /// A new window for each row: its text starts empty.
    bool prepare(const QString&, const QString& initial) override { return initial.isEmpty() && focusWindow(pid()); }
    std::optional<QString> text() override
    {
        QProcess read;
        read.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUORVEL_DELIVERY_MATRIX_DIR "/atspi_text.py"), QString::number(pid())});
        if (!read.waitForFinished(30000) || read.exitCode() != 0)
            return std::nullopt;
        const QJsonDocument doc = QJsonDocument::fromJson(read.readAllStandardOutput());
        if (!doc.isObject() || !doc.object().contains(QStringLiteral("text")))
            return std::nullopt;
        return doc.object().value(QStringLiteral("text")).toString();
    }

private:
    QProcess m_process;
};

// ---- terminals: the bytes their program receives -------------------------------------------------------

class TerminalTarget : public Target {
public:
    /// `program` with its arguments up to the command it runs (e.g. {"xterm", "-e"}).
    explicit TerminalTarget(QStringList command) : m_command(std::move(command)) {}
    ~TerminalTarget() override
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    QString start() override
    {
        if (QStandardPaths::findExecutable(m_command.front()).isEmpty())
            return m_command.front() + QStringLiteral(" is not installed (scripts/packages/delivery.txt)");
        m_out = m_dir.filePath(QStringLiteral("received"));
        // Raw mode: every byte the terminal sends reaches the file as it is (Return as CR, a
        // stray Escape or Ctrl+V as its control byte), and no key interrupts the program.
        QStringList arguments = m_command.mid(1);
        arguments << QStringLiteral("/usr/bin/python3") << QStringLiteral(QUORVEL_DELIVERY_MATRIX_DIR "/raw_input.py") << m_out;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(m_command.front(), arguments);
        if (!m_process.waitForStarted(10000))
            return m_command.front() + QStringLiteral(" did not start");
        const auto ended = [&] { return m_process.state() == QProcess::NotRunning ? QStringLiteral(" (it ended: ") + QString::fromUtf8(m_process.readAll()) + QLatin1Char(')') : QString(); };
        if (!TestSupport::waitFor([&] { return QFile::exists(m_out) || m_process.state() == QProcess::NotRunning; }, 60s) || !QFile::exists(m_out))
            return m_command.front() + QStringLiteral(" did not run its program") + ended();
        if (!TestSupport::waitFor([&] { return X11FrontApp::forPid(m_process.processId()).has_value(); }, 60s))
            return noWindowShown(m_command.front());
        if (!focusWindow(pid()))
            return m_command.front() + QStringLiteral(" did not get the focus");
        // The terminal may still be setting up its pty (and put back line editing for a moment):
        // it is ready once a key typed into its window reaches the program as it is, a lone
        // letter that line editing would hold back until a Return.
        if (!typeIntoFocusedWindow('q'))
            return QStringLiteral("the test could not type into ") + m_command.front();
        if (!TestSupport::waitFor([&] { return received().endsWith('q') || m_process.state() == QProcess::NotRunning; }, 60s) || !received().endsWith('q'))
            return m_command.front() + QStringLiteral(" did not pass a typed key to its program as it is (received \"") + QString::fromUtf8(received().toPercentEncoding()) + QStringLiteral("\")") + ended();
        return QString();
    }
    qint64 pid() const override { return m_process.processId(); }
    bool prepare(const QString&, const QString& initial) override
    {
        if (!initial.isEmpty())
            return false; // a terminal's line can't be preset
        m_offset = QFileInfo(m_out).size();
        return focusWindow(pid());
    }
    std::optional<QString> text() override
    {
        QFile file(m_out);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        file.seek(m_offset);
        return QString::fromUtf8(file.readAll());
    }
    bool isTerminal() const override { return true; }

private:
    QByteArray received() const
    {
        QFile file(m_out);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList m_command;
    QTemporaryDir m_dir;
    QString m_out;
    qint64 m_offset = 0;
    QProcess m_process;
};

// ---- browsers: a page that reports each change to a loopback server -------------------------------------

/// Serves the page and takes its reports; runs on the test's event loop.
class PageServer : public QObject {
public:
    PageServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray head = buffer->left(end);
                    qsizetype length = 0;
                    for (const QByteArray& line : head.split('\n'))
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    if (buffer->size() < end + 4 + length)
                        return;
                    handle(socket, head.left(head.indexOf('\r')), buffer->mid(end + 4, length));
                    buffer->clear();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }
    /// The page's last report: each field's text, the focused field, how often a field or the
    /// window lost the focus, and the last command it carried out.
    QJsonObject state() const { return m_state; }
    /// The page focuses `field` and sets its text; true once it reports having done so.
    bool command(const QString& field, const QString& text)
    {
        ++m_sequence;
        m_pending = QJsonObject{{"seq", m_sequence}, {"field", field}, {"text", text}};
        return TestSupport::waitFor([&] { return m_state.value(QStringLiteral("seq")).toInt() == m_sequence; }, 30s);
    }

private:
    void handle(QTcpSocket* socket, const QByteArray& requestLine, const QByteArray& body)
    {
        QByteArray type = "application/json";
        QByteArray content;
        if (requestLine.startsWith("POST /state")) {
            // Reports may arrive out of order (one request each): an earlier one never
            // replaces a later one of the same page load.
            const QJsonObject report = QJsonDocument::fromJson(body).object();
            const bool samePage = report.value(QStringLiteral("load")) == m_state.value(QStringLiteral("load"));
            if (!report.isEmpty() && (!samePage || report.value(QStringLiteral("report")).toInt() > m_state.value(QStringLiteral("report")).toInt()))
                m_state = report;
        } else if (requestLine.startsWith("GET /command")) {
            if (!m_pending.isEmpty())
                content = QJsonDocument(m_pending).toJson(QJsonDocument::Compact);
            m_pending = {};
        } else {
            QFile page(QStringLiteral(QUORVEL_DELIVERY_MATRIX_DIR "/page.html"));
            page.open(QIODevice::ReadOnly);
            content = page.readAll();
            type = "text/html; charset=utf-8";
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(content.size()) + "\r\n\r\n" + content);
        socket->disconnectFromHost();
    }
    QTcpServer m_server;
    QJsonObject m_state;
    QJsonObject m_pending;
    int m_sequence = 0;
};

class BrowserTarget : public Target {
public:
    /// `chromiumFromTheMenu`: Chromium as a user starts it, without the flag that switches its
    /// pages' accessibility on from the start.
    enum class Kind { firefox, chromium, chromiumFromTheMenu };
    /// `wayland`: the browser as a client of the session's Wayland compositor (Firefox only), its
    /// window known from the app-in-front tracker instead of the X server.
    explicit BrowserTarget(Kind kind, bool wayland = false) : m_kind(kind), m_wayland(wayland) {}
    ~BrowserTarget() override
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    QString start() override
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("MOZ_CRASHREPORTER_DISABLE"), QStringLiteral("1"));
        if (m_wayland)
            env.insert(QStringLiteral("MOZ_ENABLE_WAYLAND"), QStringLiteral("1"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        if (m_kind == Kind::firefox) {
            QFile prefs(m_profile.filePath(QStringLiteral("user.js")));
            prefs.open(QIODevice::WriteOnly);
            prefs.write("user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                        "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
                        "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                        "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                        "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
                        "user_pref(\"app.update.enabled\", false);\n");
            prefs.close();
            m_process.start(QStandardPaths::findExecutable(QStringLiteral("firefox-esr")),
                            {QStringLiteral("--no-remote"), QStringLiteral("--profile"), m_profile.path(), m_server.url()});
        } else {
            const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
            if (chromium.isEmpty())
                return QStringLiteral("chromium is not installed (scripts/packages/delivery.txt)");
            QStringList arguments = {QStringLiteral("--user-data-dir=") + m_profile.path(), QStringLiteral("--no-first-run"),
                                     QStringLiteral("--no-default-browser-check"), QStringLiteral("--disable-background-networking"),
                                     QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                                     QStringLiteral("--disable-gpu"), QStringLiteral("--password-store=basic"),
                                     QStringLiteral("--ozone-platform=x11")};
            if (m_kind == Kind::chromium)
                arguments << QStringLiteral("--force-renderer-accessibility");
            if (geteuid() == 0)
                arguments << QStringLiteral("--no-sandbox");
            arguments << m_server.url();
            m_process.start(chromium, arguments);
        }
        if (!m_process.waitForStarted(20000))
            return QStringLiteral("the browser did not start");
        if (!TestSupport::waitFor([&] { return !m_server.state().isEmpty(); }, 120s))
            return QStringLiteral("the page did not load: ") + QString::fromUtf8(m_process.readAll().right(2000));
        if (m_wayland) // a new window takes the focus; no client may give it
            return TestSupport::waitFor([&] { return X11FrontApp::inputFocusPid() == pid(); }, 60s) ? QString()
                                                                                                  : QStringLiteral("the browser did not get the focus");
        if (!TestSupport::waitFor([&] { return X11FrontApp::forPid(pid()).has_value(); }, 60s))
            return noWindowShown(QStringLiteral("the browser"));
        return focusWindow(pid()) ? QString() : QStringLiteral("the browser did not get the focus");
    }
    qint64 pid() const override { return m_process.processId(); }
    bool prepare(const QString& field, const QString& initial) override
    {
        m_field = field;
        if ((!m_wayland && !focusWindow(pid())) || !m_server.command(field, initial))
            return false;
        return TestSupport::waitFor([&] {
            return m_server.state().value(QStringLiteral("focused")).toString() == field && m_server.state().value(QStringLiteral("hasFocus")).toBool();
        }, 30s);
    }
    std::optional<QString> text() override { return m_server.state().value(m_field).toString(); }
    /// How often the page saw a field or its window lose the focus.
    int blurs() const { return m_server.state().value(QStringLiteral("blurs")).toInt(); }

private:
    Kind m_kind;
    bool m_wayland = false;
    QTemporaryDir m_home;
    QTemporaryDir m_profile;
    PageServer m_server;
    QString m_field;
    QProcess m_process;
};
