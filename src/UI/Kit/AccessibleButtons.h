#pragma once
// Buttons answer the accessibility bus as they answer a click. Qt's own interface gives a
// checkable button a "Toggle" action that only flips its checked state: the clicked signal the
// screens act on (a section chosen, a filter applied, a mode turned) never comes, and the press
// does nothing but move the check mark. Installed once, the interface given to every button
// animates a click for its action instead, as the space bar does, so toggled, clicked and the
// button's group all follow as after a mouse click; a button with a menu opens it.

namespace AccessibleButtons {
/// Installs the interface for the application's buttons; calls after the first do nothing.
/// Buttons asked about before keep the interface they were given.
void install();
}
