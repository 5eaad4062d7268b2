#include "AccessiblePress.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QWidget>

#include "TestSupport.h"

using namespace std::chrono_literals;

namespace AccessiblePress {

QString press(QWidget* control)
{
    const QPointer<QWidget> alive(control);
    QAccessibleInterface* self = QAccessible::queryAccessibleInterface(control);
    const QString name = self ? self->text(QAccessible::Name) : QString();
    if (name.isEmpty())
        return QStringLiteral("has no accessible name to be found by");
    if (!self->actionInterface() || self->actionInterface()->actionNames().isEmpty())
        return QStringLiteral("offers no accessibility action (a click is all that works)");
    // A popup (the tray's panel) is left out of the application's windows on the bus: a screen
    // reader meets it through its events. Its controls get the action the bus would bring them.
    QString action;
    if (control->window()->windowType() == Qt::Popup) {
        action = self->actionInterface()->actionNames().first();
        self->actionInterface()->doAction(action);
    } else {
        const QPoint at = control->mapToGlobal(control->rect().center());
        QProcess script;
        script.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUORVEL_APP_TESTS_DIR "/atspi_press.py"), QString::number(QCoreApplication::applicationPid()),
                                                          name, QString::number(at.x()), QString::number(at.y())});
        // This thread answers the bus while the helper asks: it never waits on it.
        if (!TestSupport::waitFor([&] { return script.state() == QProcess::NotRunning; }, 60s)) {
            script.kill();
            script.waitForFinished(5000);
            return QStringLiteral("the accessibility bus gave no answer within a minute");
        }
        const QJsonObject answer = QJsonDocument::fromJson(script.readAllStandardOutput()).object();
        action = answer.value(QStringLiteral("pressed")).toString();
        if (action.isEmpty())
            return QStringLiteral("could not be pressed over accessibility: %1%2")
                .arg(answer.value(QStringLiteral("error")).toString(), QString::fromUtf8(script.readAllStandardError()).trimmed().right(300));
    }
    // A press may take its control away (a list made again as the row opens): it came through.
    if (!alive)
        return {};
    // A button's Press animates a click: it is down until the click comes.
    QPointer<QAbstractButton> button = qobject_cast<QAbstractButton*>(control);
    if (button && !TestSupport::waitFor([&] { return !button || !button->isDown(); }, 10s))
        return QStringLiteral("its accessibility action \"%1\" went down and never came to a click").arg(action);
    return {};
}

QString hiddenPart(QWidget* widget)
{
    const QRect own = widget->rect();
    for (QWidget* outer = widget->parentWidget(); outer; outer = outer->parentWidget()) {
        const QRect there(widget->mapTo(outer, QPoint(0, 0)), own.size());
        if (!outer->rect().contains(there))
            return QStringLiteral("lies at %1,%2 %3x%4 in a %5 of %6x%7, which cuts it")
                .arg(there.x()).arg(there.y()).arg(there.width()).arg(there.height())
                .arg(QString::fromLatin1(outer->metaObject()->className())).arg(outer->width()).arg(outer->height());
        if (outer->isWindow())
            break;
    }
    const QRect global(widget->mapToGlobal(QPoint(0, 0)), own.size());
    if (QScreen* screen = widget->screen(); screen && !screen->availableGeometry().contains(global))
        return QStringLiteral("lies at %1,%2 %3x%4, beyond the screen's edge").arg(global.x()).arg(global.y()).arg(global.width()).arg(global.height());
    return {};
}
}
