// Shows and hides one of the toolkit's popups again and again while it draws, on the desktop's
// compositor, to count the hides that abort the app (a popup hidden while the compositor's answer
// to its last frame is being handled on Qt's frame thread: libwayland's double free).
//
//   quorvel-test-popup-stress menu|tooltip HIDES [--toolkit]
//
// Each round the popup shows, draws a few frames (a menu's content draws without pause; a tooltip
// draws a new text at each frame of the window it belongs to), and goes from that window's
// drawing, when the compositor answers both windows' frames together: a menu hidden as a
// triggered item hides it, a tooltip at a click. It prints "at N" every 10 hides and "hides N"
// when it exits 0 after HIDES hides; an abort ends it at once. With --toolkit the app's own handling is left out: the
// popups are the toolkit's as they are.

#include "Base/WaylandWindowHide.h"
#include "Platform/SyntheticKeyboard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QWidgetAction>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <memory>

namespace {
/// Draws again as soon as it has drawn, counting its frames.
struct Drawing : QWidget {
    int frames = 0;
    std::function<void()> onFrame;
    void paintEvent(QPaintEvent*) override
    {
        ++frames;
        QPainter(this).fillRect(rect(), QColor::fromHsv((frames * 7) % 360, 200, 200));
        update();
        if (onFrame)
            onFrame();
    }
};

bool isPopupWindow(const QWidget* widget)
{
    const Qt::WindowType type = widget->window()->windowType();
    return type == Qt::ToolTip || type == Qt::Popup;
}

/// Whether `widget`'s window is on screen (the toolkit's tooltip label drawn for the app's own
/// tooltip window is not).
bool onScreen(const QWidget* widget)
{
    const QWindow* window = widget->window()->windowHandle();
    return window && window->isVisible();
}

/// Counts the frames the app's popups draw on screen (a tooltip's, whichever window shows it),
/// and whether one shows.
struct PopupWatch : QObject {
    int frames = 0;
    bool keyPressed = false;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && isPopupWindow(static_cast<QWidget*>(watched))
            && onScreen(static_cast<QWidget*>(watched)))
            ++frames;
        if (event->type() == QEvent::KeyPress)
            keyPressed = true;
        return false;
    }
    static bool anyShown()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && isPopupWindow(top) && onScreen(top))
                return true;
        return false;
    }
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3 || (args[1] != QLatin1String("menu") && args[1] != QLatin1String("tooltip"))) {
        std::fprintf(stderr, "usage: quorvel-test-popup-stress menu|tooltip HIDES [--toolkit]\n");
        return 64;
    }
    const bool menuCase = args[1] == QLatin1String("menu");
    const int wanted = args[2].toInt();
    if (!args.contains(QLatin1String("--toolkit")))
        WaylandWindowHide::install(); // as the app does at its start

    PopupWatch watch;
    app.installEventFilter(&watch);

    Drawing window;
    window.setWindowTitle(QStringLiteral("Quorvel popup stress"));
    window.resize(400, 300);
    auto* target = new QWidget(&window);
    target->setGeometry(40, 40, 200, 100);
    target->setToolTip(QStringLiteral("target"));

    QMenu menu(&window);
    auto* inMenu = new Drawing;
    inMenu->setMinimumSize(160, 60);
    auto* drawingAction = new QWidgetAction(&menu);
    drawingAction->setDefaultWidget(inMenu);
    menu.addAction(drawingAction);
    menu.addAction(QStringLiteral("An item"));

    enum class Step { show, drawing } step = Step::show;
    int hides = 0, round = 0, framesBefore = 0, tipFrame = 0;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    const QPoint tipAt = target->geometry().center();

    // A menu is the compositor's popup only once the app has had a key or a click (the toolkit
    // asks for the popup with that input's serial); headless, a key typed through the desktop's
    // virtual keyboard stands in for the user's (kept open: one that goes takes the focus with
    // it). Until then the toolkit makes a menu a window of its own.
    std::unique_ptr<SyntheticKeyboard> keyboard;
    window.onFrame = [&] {
        if (menuCase && !watch.keyPressed) {
            if (!window.isActiveWindow())
                return;
            if (!keyboard) {
                auto opened = SyntheticKeyboard::open();
                if (!opened) {
                    std::printf("no keyboard: %s\n", qPrintable(SyntheticKeyboard::description(opened.error())));
                    QCoreApplication::exit(3);
                    return;
                }
                keyboard = std::move(*opened);
            }
            (void)keyboard->tapKey(SyntheticKeyboard::keyShift, 1); // a new keyboard's first key is lost: again until one arrives
            return;
        }
        switch (step) {
        case Step::show:
            if (PopupWatch::anyShown())
                return; // the last one still goes
            if (hides >= wanted) {
                std::printf("hides %d\n", hides);
                std::fflush(stdout);
                QCoreApplication::exit(0);
                window.onFrame = nullptr;
                return;
            }
            framesBefore = watch.frames;
            if (menuCase)
                menu.popup(window.mapToGlobal(QPoint(60, 60)));
            else
                QToolTip::showText(window.mapToGlobal(tipAt), QStringLiteral("Tip %1").arg(round), target);
            step = Step::drawing;
            sinceProgress.restart();
            return;
        case Step::drawing:
            if (!menuCase) // the tooltip draws again: a new text
                QToolTip::showText(window.mapToGlobal(tipAt), QStringLiteral("Tip %1 · %2").arg(round).arg(++tipFrame), target);
            if (watch.frames < framesBefore + 2 + round % 3)
                return;
            // Gone from this window's drawing: the compositor answers both windows' frames together.
            if (menuCase) {
                menu.hide();
            } else {
                const QPointF at(tipAt - target->pos());
                QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(target, &press); // a click hides a tooltip at once
                QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(target, &release);
            }
            ++hides;
            ++round;
            if (hides % 10 == 0) { // how far it got, should the next hide abort it
                std::printf("at %d\n", hides);
                std::fflush(stdout);
            }
            step = Step::show;
            sinceProgress.restart();
            return;
        }
    };

    QTimer stuck;
    QObject::connect(&stuck, &QTimer::timeout, [&] {
        if (sinceProgress.elapsed() > 30000) {
            std::printf("hides %d\nstuck: the popup did not %s (menu shown %d, exposed %d; popup frames %d)\n", hides,
                        step == Step::show ? "go" : "draw", menu.isVisible(), menu.windowHandle() && menu.windowHandle()->isExposed(), watch.frames);
            std::fflush(stdout);
            QCoreApplication::exit(2);
        }
    });
    stuck.start(1000);
    window.show();
    return app.exec();
}
