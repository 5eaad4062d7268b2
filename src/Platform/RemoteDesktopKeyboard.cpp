#include "Platform/RemoteDesktopKeyboard.h"

#include "Platform/ActiveKeymap.h"
#include "Platform/PortalParentWindow.h"
#include "Platform/StdoutLog.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QEventLoop>
#include <algorithm>
#include <QThread>
#include <QTimer>
#include <QVariantMap>
#include <atomic>

#include <xkbcommon/xkbcommon.h>

namespace {
void log(const QString& message) { StdoutLog::line(QStringLiteral("RemoteDesktop"), message); }

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString remoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");

constexpr uint keyboardDevice = 1;
constexpr unsigned long returnKeysym = 0xff0d;
constexpr unsigned long tabKeysym = 0xff09;

unsigned long keysymFor(char32_t cp)
{
    if (cp == U'\n' || cp == U'\r')
        return returnKeysym;
    if (cp == U'\t')
        return tabKeysym;
    return xkb_utf32_to_keysym(cp);
}

/// Receives one portal request's Response signal.
class ResponseWaiter : public QObject {
    Q_OBJECT
public:
    QEventLoop loop;
    bool answered = false;
    uint response = 2;
    QVariantMap results;

public slots:
    void onResponse(uint code, const QVariantMap& values)
    {
        answered = true;
        response = code;
        results = values;
        loop.quit();
    }
};

/// The answers to a key's press and release, in the order they came. The portal answers a key
/// call once it has passed the key on, each call in a thread of its own under the session's lock,
/// and its answers leave in the order it passed the keys on: answers in reverse order mean the
/// release went on before the press.
class TapReplies : public QObject {
    Q_OBJECT
public:
    QEventLoop loop;
    QList<bool> order; // true: the press's answer
    bool failed = false;

public slots:
    void pressAnswered(const QDBusMessage&) { answered(true, false); }
    void pressFailed(const QDBusError&) { answered(true, true); }
    void releaseAnswered(const QDBusMessage&) { answered(false, false); }
    void releaseFailed(const QDBusError&) { answered(false, true); }

private:
    void answered(bool press, bool error)
    {
        order.append(press);
        failed = failed || error;
        if (order.size() == 2)
            loop.quit();
    }
};

}

struct RemoteDesktopKeyboard::Impl {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QString session;
    QSet<unsigned long> keysyms;

    /// A handle token no other request of this process has had: the portal makes the request's
    /// object path of our bus name (the process's one session connection) and the token, so two
    /// keyboards counting on their own would wait on the same object for each other's answers.
    static QString nextToken()
    {
        static std::atomic<quint64> issued{0};
        return QStringLiteral("quorvel%1_%2").arg(QCoreApplication::applicationPid()).arg(++issued);
    }

    QString requestPath(const QString& handle) const
    {
        QString sender = bus.baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, handle);
    }

    /// Calls a portal method that answers through a Request object, and waits for its answer.
    std::expected<QVariantMap, Error> request(const QString& method, QList<QVariant> args, QVariantMap options,
                                              std::chrono::milliseconds timeout)
    {
        const QString handle = nextToken();
        options.insert(QStringLiteral("handle_token"), handle);
        args.append(options);
        ResponseWaiter waiter;
        // Subscribed before the call: the answer may come before the call returns.
        const QString path = requestPath(handle);
        bus.connect(portalService, path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), &waiter,
                    SLOT(onResponse(uint, QVariantMap)));
        QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, remoteDesktop, method);
        call.setArguments(args);
        const QDBusMessage reply = bus.call(call, QDBus::Block, int(callTimeout.count() * 1000));
        if (reply.type() == QDBusMessage::ErrorMessage) {
            bus.disconnect(portalService, path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), &waiter,
                           SLOT(onResponse(uint, QVariantMap)));
            log(QStringLiteral("%1 failed: %2").arg(method, reply.errorName()));
            return std::unexpected(Error::unavailable);
        }
        if (!waiter.answered) {
            QTimer::singleShot(timeout, &waiter.loop, &QEventLoop::quit);
            waiter.loop.exec();
        }
        bus.disconnect(portalService, path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), &waiter,
                       SLOT(onResponse(uint, QVariantMap)));
        if (!waiter.answered) {
            log(QStringLiteral("%1: no answer in time").arg(method));
            return std::unexpected(Error::refused);
        }
        if (waiter.response != 0) {
            log(QStringLiteral("%1 refused (response %2)").arg(method).arg(waiter.response));
            return std::unexpected(Error::refused);
        }
        return waiter.results;
    }

    /// One key event, once the portal has passed it on (the next event follows it).
    bool keysym(unsigned long sym, bool down)
    {
        const QDBusMessage reply = bus.call(keysymCall(sym, down), QDBus::Block, int(callTimeout.count() * 1000));
        return reply.type() != QDBusMessage::ErrorMessage;
    }

    QDBusMessage keysymCall(unsigned long sym, bool down) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, remoteDesktop, QStringLiteral("NotifyKeyboardKeysym"));
        call.setArguments({QVariant::fromValue(QDBusObjectPath(session)), QVariantMap{}, int(sym), uint(down ? 1 : 0)});
        return call;
    }

    /// A key's press and release, sent back to back. Waiting for the press's answer before the
    /// release left the key down at the app for as long as that answer took (the portal, the bus
    /// and this thread each running late on a busy machine): past the app's repeat delay the app
    /// typed the key again itself. Sent together, the two travel together. Where the portal passed
    /// the release on first (its answers say so), the desktop holds the key down: it is released
    /// once more, after the press.
    bool tap(unsigned long sym)
    {
        TapReplies replies;
        const int timeout = int(callTimeout.count() * 1000);
        bool sent = false;
        const auto send = [&] {
            sent = bus.callWithCallback(keysymCall(sym, true), &replies, SLOT(pressAnswered(QDBusMessage)), SLOT(pressFailed(QDBusError)),
                                        timeout)
                && bus.callWithCallback(keysymCall(sym, false), &replies, SLOT(releaseAnswered(QDBusMessage)),
                                        SLOT(releaseFailed(QDBusError)), timeout);
        };
        // The bus connection writes what other threads send from a thread of its own, woken for
        // each message: from this thread the press could leave alone, the release a turn of that
        // thread later. Sent from the connection's thread, both are written at once.
        QObject* connectionThread = bus.interface();
        if (connectionThread && connectionThread->thread() != QThread::currentThread())
            QMetaObject::invokeMethod(connectionThread, send, Qt::BlockingQueuedConnection);
        else
            send();
        if (!sent)
            return false;
        if (replies.order.size() < 2) {
            QTimer::singleShot(timeout + 1000, &replies.loop, &QEventLoop::quit);
            replies.loop.exec();
        }
        if (replies.order.size() < 2 || replies.failed)
            return false;
        if (!replies.order.first()) {
            log(QStringLiteral("A key's release went on before its press: releasing it again"));
            return keysym(sym, false);
        }
        return true;
    }

    ~Impl()
    {
        if (!session.isEmpty()) {
            QDBusMessage close = QDBusMessage::createMethodCall(portalService, session, QStringLiteral("org.freedesktop.portal.Session"),
                                                                QStringLiteral("Close"));
            bus.call(close, QDBus::Block, 2000);
        }
    }
};

RemoteDesktopKeyboard::RemoteDesktopKeyboard(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
RemoteDesktopKeyboard::~RemoteDesktopKeyboard() = default;

QSet<unsigned long> RemoteDesktopKeyboard::activeKeymapKeysyms() { return ActiveKeymap::load().keysyms(); }

std::expected<std::unique_ptr<RemoteDesktopKeyboard>, KeyInjectionRoute::Error> RemoteDesktopKeyboard::open()
{
    auto impl = std::make_unique<Impl>();
    if (!impl->bus.isConnected())
        return std::unexpected(Error::unavailable);
    // The bus starts the portal at its first use, and the portal starts the desktop's backends
    // before it answers: at login or on a busy machine that took longer than a call's deadline,
    // and the call that ran out said the desktop had no portal. It is started first and waited
    // for as long as the bus lets a service take to start; a desktop without one says so at once.
    const QDBusMessage start = impl->bus.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("StartServiceByName"))
            << portalService << uint(0),
        QDBus::Block, int(std::chrono::duration_cast<std::chrono::milliseconds>(startTimeout).count()));
    if (start.type() == QDBusMessage::ErrorMessage) {
        log(QStringLiteral("The desktop's portal did not start (%1)").arg(start.errorName()));
        return std::unexpected(Error::unavailable);
    }
    const QDBusMessage version = impl->bus.call(
        QDBusMessage::createMethodCall(portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"))
            << remoteDesktop << QStringLiteral("version"),
        QDBus::Block, int(callTimeout.count() * 1000));
    if (version.type() == QDBusMessage::ErrorMessage) {
        log(QStringLiteral("The desktop has no RemoteDesktop portal (%1)").arg(version.errorName()));
        return std::unexpected(Error::unavailable);
    }
    const auto created = impl->request(QStringLiteral("CreateSession"), {},
                                       {{QStringLiteral("session_handle_token"), impl->nextToken()}},
                                       std::chrono::duration_cast<std::chrono::milliseconds>(callTimeout));
    if (!created)
        return std::unexpected(created.error());
    impl->session = created->value(QStringLiteral("session_handle")).toString();
    if (impl->session.isEmpty())
        return std::unexpected(Error::failed);
    const QVariant sessionArg = QVariant::fromValue(QDBusObjectPath(impl->session));
    const auto selected = impl->request(QStringLiteral("SelectDevices"), {sessionArg}, {{QStringLiteral("types"), keyboardDevice}},
                                        std::chrono::duration_cast<std::chrono::milliseconds>(callTimeout));
    if (!selected)
        return std::unexpected(selected.error());
    // On GNOME this is where the user is asked, in a dialog the desktop shows over the app's
    // focused window (without it the dialog opened behind that window).
    const QString parent = PortalParentWindow::current();
    log(parent.isEmpty() ? QStringLiteral("Asking the desktop for keyboard input")
                         : QStringLiteral("Asking the desktop for keyboard input, over Quorvel's window (%1)").arg(parent.section(QLatin1Char(':'), 0, 0)));
    const auto started = impl->request(QStringLiteral("Start"), {sessionArg, parent}, {},
                                       std::chrono::duration_cast<std::chrono::milliseconds>(approvalTimeout));
    if (!started)
        return std::unexpected(started.error());
    if (!(started->value(QStringLiteral("devices")).toUInt() & keyboardDevice)) {
        log(QStringLiteral("The desktop started the session without the keyboard"));
        return std::unexpected(Error::refused);
    }
    // mutter makes the session's keyboard at its first key, and the keys of its first moments
    // are lost (the first one to five of a text sent first, measured on headless mutter 43): a
    // Shift, which types nothing, goes first, and the keys after it wait for the portal's answers
    // to its press and release: they found the keyboard there, and a pause after the answers
    // added nothing (17 texts of 17 arrived whole without one, typed at once into a window
    // already in front and into one started after the session; KWin lost no key even without
    // the Shift). The session is kept for the app's life: this is paid once.
    if (!impl->keysym(0xffe1, true) || !impl->keysym(0xffe1, false))
        log(QStringLiteral("The desktop did not take the session's first key"));
    impl->keysyms = activeKeymapKeysyms();
    log(QStringLiteral("Keyboard input session started (%1 keysyms in the active keymap)").arg(impl->keysyms.size()));
    return std::unique_ptr<RemoteDesktopKeyboard>(new RemoteDesktopKeyboard(std::move(impl)));
}

QString RemoteDesktopKeyboard::name() const { return QStringLiteral("the RemoteDesktop portal"); }

bool RemoteDesktopKeyboard::canType(const QString& text) const
{
    for (char32_t cp : text.toUcs4()) {
        const unsigned long sym = keysymFor(cp);
        if (sym == 0 || !d->keysyms.contains(sym))
            return false;
    }
    return true;
}

std::expected<int, KeyInjectionRoute::Error> RemoteDesktopKeyboard::typeText(const QString& text, std::chrono::milliseconds settle)
{
    if (!canType(text))
        return std::unexpected(Error::keyNotInKeymap);
    int sent = 0;
    for (char32_t cp : text.toUcs4()) {
        const unsigned long sym = keysymFor(cp);
        if (!d->tap(sym))
            return std::unexpected(Error::failed);
        ++sent;
    }
    if (settle.count() > 0)
        QThread::msleep(static_cast<unsigned long>(settle.count()));
    return sent;
}

std::expected<void, KeyInjectionRoute::Error> RemoteDesktopKeyboard::tapKey(unsigned long key, int count, const QList<unsigned long>& modifiers)
{
    if (!d->keysyms.contains(key))
        return std::unexpected(Error::keyNotInKeymap);
    bool ok = true;
    for (unsigned long m : modifiers)
        ok = d->keysym(m, true) && ok;
    for (int i = 0; i < count; ++i)
        ok = d->tap(key) && ok;
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        ok = d->keysym(*it, false) && ok;
    if (!ok)
        return std::unexpected(Error::failed);
    return {};
}

std::expected<void, KeyInjectionRoute::Error> RemoteDesktopKeyboard::sendKey(unsigned long keysym, bool down)
{
    if (!d->keysyms.contains(keysym))
        return std::unexpected(Error::keyNotInKeymap);
    if (!d->keysym(keysym, down))
        return std::unexpected(Error::failed);
    return {};
}

bool RemoteDesktopKeyboard::waitForModifiersReleased(std::chrono::milliseconds timeout)
{
    // The portal's keys join the user's on the desktop's keyboard: a hotkey's modifier still
    // held would turn Ctrl+V into another shortcut.
    return waitForShortcutKeysUp(timeout, QStringLiteral("RemoteDesktop"));
}

#include "RemoteDesktopKeyboard.moc"
