#include "Platform/PermissionProbes.h"

#include "Platform/DesktopSession.h"

#include "Platform/AtSpiAccess.h"
#include "Platform/PulseConnection.h"
#include "Platform/X11ProcessSetup.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

QString PermissionProbes::microphone()
{
    auto problem = [](const QString& why) {
        return QStringLiteral("No microphone could be opened (%1). Check the sound settings and that PulseAudio or PipeWire is running.").arg(why);
    };
    const QString late = QStringLiteral("the sound server did not answer within %1 s").arg(PulseConnection::answerTimeout.count() / 1000);
    PulseConnection pulse;
    if (!pulse.connect())
        return problem(pulse.timedOut ? late : QStringLiteral("Connection refused"));
    QString why;
    {
        PulseConnection::Lock lock(pulse.loop);
        const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, 16000, 1};
        pa_stream* stream = pa_stream_new(pulse.context, "permission check", &sampleFormat, nullptr);
        if (!stream)
            return problem(QString::fromUtf8(pa_strerror(pa_context_errno(pulse.context))));
        pa_stream_set_state_callback(stream, &PulseConnection::signalLoop, pulse.loop);
        const bool opened = pa_stream_connect_record(stream, nullptr, nullptr, PA_STREAM_NOFLAGS) >= 0 && pulse.waitUntilReady(stream);
        if (!opened)
            why = pulse.timedOut ? late : QString::fromUtf8(pa_strerror(pa_context_errno(pulse.context)));
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    return why.isEmpty() ? QString() : problem(why);
}

QString PermissionProbes::accessibility()
{
    const QString problem = AtSpiAccess::busProblem();
    if (problem.isEmpty())
        return {};
    return QStringLiteral("The accessibility bus is not available (%1). Turn on assistive technologies in the desktop's accessibility settings.").arg(problem);
}

QString PermissionProbes::screenRecording()
{
    Display* d = X11ProcessSetup::openConnection(nullptr);
    if (!d)
        return QStringLiteral("No X11 display can be read (Wayland sessions do not allow it).");
    XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, 1, 1, AllPlanes, ZPixmap);
    const bool ok = image != nullptr;
    if (image)
        XDestroyImage(image);
    X11ProcessSetup::closeConnection(d);
    return ok ? QString() : QStringLiteral("The X server does not let the app read the screen.");
}

QString PermissionProbes::inputMonitoring()
{
    // On Wayland the desktop sees the shortcut's keys and sets Quorvel's action going (its
    // global shortcuts, or a command of Quorvel's it runs), and the text goes in over
    // accessibility or the desktop's own input route: Quorvel watches no keys, so nothing is
    // missing whether or not an XWayland display answers.
    if (DesktopSession::current().isWayland())
        return {};
    Display* d = X11ProcessSetup::openConnection(nullptr);
    if (!d)
        return QStringLiteral("No X11 display to watch keys on (Wayland sessions do not allow global keys).");
    int opcode = 0, event = 0, error = 0, major = 0, minor = 0;
    const bool xi = XQueryExtension(d, "XInputExtension", &opcode, &event, &error);
    const bool xtest = XTestQueryExtension(d, &event, &error, &major, &minor);
    X11ProcessSetup::closeConnection(d);
    if (!xi)
        return QStringLiteral("The X server has no XInput2 extension, so global keys cannot be watched.");
    if (!xtest)
        return QStringLiteral("The X server has no XTest extension, so text cannot be typed into other apps.");
    return {};
}

bool PermissionProbes::fileManagerOnSessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString name = QStringLiteral("org.freedesktop.FileManager1");
    return bus.isConnected() && bus.interface()
        && (bus.interface()->isServiceRegistered(name).value() || bus.interface()->activatableServiceNames().value().contains(name));
}

bool PermissionProbes::sessionBusConnected()
{
    return QDBusConnection::sessionBus().isConnected();
}

namespace {
QDBusMessage accessibilityOn()
{
    // A plain call (a proxy object would first wait for the launcher to describe itself).
    QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set.setArguments({QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(true))});
    return set;
}
}

void PermissionProbes::switchAccessibilityBusOn()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.call(accessibilityOn(), QDBus::Block, 1000);
}

void PermissionProbes::askAccessibilityBusOn()
{
    // The answer (or the bus's time-out) is dropped when it comes.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.asyncCall(accessibilityOn(), 1000);
}
