#pragma once
// Whether a compositing manager runs on the X display (it owns the _NET_WM_CM_S<screen>
// selection). Without one, window opacity and translucent backgrounds do nothing: a window
// that wants rounded corners must be shaped instead. Not on X11: true (the platform composes).
// Answered from what Qt's connection last heard of the selection's owner: no round trip.

namespace X11Compositor {
bool isRunning();
}
