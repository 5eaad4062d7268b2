#pragma once
// Drives the "another app" test helper (tests/helpers/another_app) as a separate process and a
// real X11 client of the test display: one command line in, one JSON line out. Quits it when
// destroyed.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "Platform/X11FrontApp.h"
#include "TestSupport.h"

class AnotherAppProcess {
public:
    AnotherAppProcess() = default;
    ~AnotherAppProcess() { stop(); }
    AnotherAppProcess(const AnotherAppProcess&) = delete;
    AnotherAppProcess& operator=(const AnotherAppProcess&) = delete;

    /// Starts the helper (our environment plus `extra`) and waits for its window to take the
    /// keyboard focus. False (with `error()`) when it did not come up.
    bool start(const QProcessEnvironment& extra = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A real window on the test display, whatever platform this test process runs on.
        if (!qEnvironmentVariableIsEmpty("DISPLAY"))
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        for (const QString& key : extra.keys())
            environment.insert(key, extra.value(key));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(TestSupport::binary(QStringLiteral("quorvel-test-another-app")), {});
        if (!m_process.waitForStarted(5000)) {
            m_error = QStringLiteral("could not start the helper");
            return false;
        }
        const QJsonObject ready = readReply(60000);
        if (!ready.value(QStringLiteral("ready")).toBool()) {
            m_error = QStringLiteral("the helper did not report ready: ") + QString::fromUtf8(m_process.readAllStandardError());
            return false;
        }
        m_pid = ready.value(QStringLiteral("pid")).toInteger();
        m_window = quint64(ready.value(QStringLiteral("winId")).toInteger());
        // Keys go to the window with the input focus: wait until the window manager has given
        // it to the helper, asking again every few seconds (a window manager on a machine busy
        // with the other tests can be slow to).
        if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
            const auto focused = [&] { return X11FrontApp::inputFocusPid() == m_pid; };
            bool gotFocus = TestSupport::waitFor(focused, std::chrono::seconds(2));
            for (int attempt = 0; !gotFocus && attempt < 6; ++attempt) {
                X11FrontApp::activate(m_pid);
                gotFocus = TestSupport::waitFor(focused, std::chrono::seconds(3));
            }
            if (!gotFocus) {
                m_error = QStringLiteral("the helper's window did not get the keyboard focus");
                return false;
            }
            // A window of this process that had the focus hears it went once its event comes.
            if (QGuiApplication::platformName() == QLatin1String("xcb")
                && !TestSupport::waitFor([] { return QGuiApplication::focusWindow() == nullptr; }, std::chrono::seconds(10))) {
                m_error = QStringLiteral("a window of the test kept the focus the helper's window took");
                return false;
            }
        }
        // A fresh Qt app registers with the accessibility bus a moment after its window shows.
        if (const QString why = waitUntilAccessible(environment); !why.isEmpty()) {
            m_error = why;
            return false;
        }
        return true;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        if (!m_process.waitForFinished(2000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    /// Sends one command and waits for its answer, keeping our own event loop running (our
    /// process may own the clipboard the helper reads). Empty when none came in time; the
    /// answer that comes later is dropped, never taken for the next command's.
    QJsonObject command(const QString& line, int timeoutMs = 30000)
    {
        m_process.write(line.toUtf8() + '\n');
        return readReply(timeoutMs);
    }

    /// `text` as a JSON string literal, the way the helper's commands take text.
    static QString quoted(const QString& text)
    {
        QJsonArray a{text};
        QByteArray json = QJsonDocument(a).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(json.mid(1, json.size() - 2));
    }

    /// The field's text; a helper that does not answer fails the test (an empty text would
    /// pass for one).
    QString fieldText(const QString& which)
    {
        const QJsonObject reply = command(QStringLiteral("get ") + which);
        if (!reply.contains(QStringLiteral("text")))
            ADD_FAILURE() << "the helper did not answer \"get " << which.toStdString() << "\"";
        return reply.value(QStringLiteral("text")).toString();
    }

    /// The key presses the helper's fields received, oldest first ("Ctrl+Shift+K", "A").
    QStringList keys() { return keyList(QStringLiteral("keys")); }
    /// The releases of those keys (not of the app's own repeats), oldest first: once a key's
    /// release is here, every repeat of it has been handled.
    QStringList released() { return keyList(QStringLiteral("released")); }

    qint64 pid() const { return m_pid; }
    /// Whether the helper is stopped now (SIGSTOP has taken effect, and nothing continued it).
    bool isStopped() const { return m_process.state() != QProcess::NotRunning && TestSupport::isStopped(m_pid); }
    /// The helper's top-level X11 window.
    quint64 window() const { return m_window; }
    QString error() const { return m_error; }

private:
    /// Waits until the helper's application is on the accessibility bus it reaches, with its
    /// window: asked of the bus's registry, which lists each application that has registered,
    /// and of the application itself. Nothing to wait for where that bus does not answer (the
    /// helper has none either). Empty, or what did not come.
    QString waitUntilAccessible(const QProcessEnvironment& environment) const
    {
        // The bus Qt's accessibility takes: the one the environment names, else the session's.
        QString address = environment.value(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        if (address.isEmpty()) {
            const QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                                    QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
            const QDBusReply<QString> reply = QDBusConnection::sessionBus().call(ask, QDBus::Block, 5000);
            address = reply.isValid() ? reply.value() : QString();
        }
        if (address.isEmpty())
            return {};
        const QString name = QStringLiteral("another-app-accessibility-%1").arg(m_pid);
        bool there = false;
        {
            QDBusConnection bus = QDBusConnection::connectToBus(address, name);
            if (!bus.isConnected()) {
                QDBusConnection::disconnectFromBus(name);
                return {};
            }
            const auto call = [&bus](const QString& service, const QString& path, const QString& interface, const QString& method,
                                     const QVariantList& arguments) {
                QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
                message.setArguments(arguments);
                return bus.call(message, QDBus::Block, 5000);
            };
            // The bus names of an accessible's children.
            const auto children = [&call](const QString& service, const QString& path) {
                QStringList names;
                const QDBusMessage reply = call(service, path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"), {});
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                    return names;
                const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
                list.beginArray();
                while (!list.atEnd()) {
                    QString child;
                    QDBusObjectPath childPath;
                    list.beginStructure();
                    list >> child >> childPath;
                    list.endStructure();
                    names << child;
                }
                list.endArray();
                return names;
            };
            there = TestSupport::waitFor([&] {
                for (const QString& app : children(QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root"))) {
                    const QDBusMessage pid = call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"), {app});
                    if (pid.type() == QDBusMessage::ReplyMessage && !pid.arguments().isEmpty() && pid.arguments().first().toLongLong() == m_pid)
                        return !children(app, QStringLiteral("/org/a11y/atspi/accessible/root")).isEmpty();
                }
                return false;
            }, std::chrono::seconds(60));
        }
        QDBusConnection::disconnectFromBus(name);
        return there ? QString() : QStringLiteral("the helper's window did not come onto the accessibility bus within a minute");
    }

    QStringList keyList(const QString& which)
    {
        QStringList out;
        for (const QJsonValue& v : command(QStringLiteral("keys")).value(which).toArray())
            out << v.toString();
        return out;
    }
    /// The next answer, after those of earlier commands that came too late.
    QJsonObject readReply(int timeoutMs)
    {
        QJsonObject result;
        ++m_unanswered;
        TestSupport::waitFor([&] {
            while (m_unanswered > 0 && m_process.canReadLine()) {
                const QJsonDocument doc = QJsonDocument::fromJson(m_process.readLine());
                if (doc.isObject() && --m_unanswered == 0) {
                    result = doc.object();
                    return true;
                }
            }
            return m_process.state() == QProcess::NotRunning;
        }, std::chrono::milliseconds(timeoutMs));
        return result;
    }

    QProcess m_process;
    qint64 m_pid = 0;
    quint64 m_window = 0;
    QString m_error;
    int m_unanswered = 0; ///< commands (the start counts as one) whose answer has not been read
};
