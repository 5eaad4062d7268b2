#pragma once
// Buttons answer the accessibility bus as they answer a click. Qt's own interface gives a
// checkable button a "Toggle" action that only flips its checked state: the clicked signal the
// screens act on (a section chosen, a filter applied, a mode turned) never comes, and the press
// does nothing but move the check mark. Installed once, the interface given to every button
// animates a click for its action instead, as the space bar does, so toggled, clicked and the
// button's group all follow as after a mouse click; a button with a menu opens it.
//
// Widgets drawn by hand that act on a click answer the same way: a list row given its press
// (`setPress`) is a button whose "Press" runs what its click runs, a position bar given its seek
// (`setPosition`) is a slider whose value is the position and whose Increase and Decrease move
// it, and a stop overlay's "Press" stops what it shows, as a click on its control does.

#include <functional>

class QWidget;

namespace AccessibleButtons {
/// Installs the interface for the application's buttons; calls after the first do nothing.
/// Buttons asked about before keep the interface they were given.
void install();
/// Gives `widget` a button's "Press" that runs `press`, as its click does. Called as the widget
/// is made; an interface it was given before is replaced.
void setPress(QWidget* widget, std::function<void()> press);
/// Gives `widget` a slider's value, the position from 0 to 1 that `position` reads; a value set
/// over the bus, and the Increase and Decrease actions (a tenth each), go to `seek`.
void setPosition(QWidget* widget, std::function<double()> position, std::function<void(double)> seek);
/// The step of Increase and Decrease.
inline constexpr double kPositionStep = 0.1;
}
