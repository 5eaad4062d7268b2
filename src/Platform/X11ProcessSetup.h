#pragma once
// What the process does about Xlib before it has a second thread.
//
// Xlib must be told first that several threads will use it (XInitThreads). And the extension
// libraries (XInput2, XTEST, RECORD, X-Resource, MIT-SCREEN-SAVER, DPMS) keep one process-wide
// list of the connections they know, which they do not guard against one thread opening a
// connection and making its first call of the extension while another closes its own: the list
// is corrupted and the process aborts in malloc or free, long after. The app opens short-lived
// connections on worker threads (the input-monitoring probe, every second while Set-up shows)
// while the keyboard watchers open theirs on the main thread, so this happens on a busy machine.
// Kept open for the life of the process, one connection that has made the first call of every
// extension keeps each list from ever emptying and being rebuilt, and the lists stay whole.

class QObject;
struct _XDisplay; // Xlib's Display

namespace X11ProcessSetup {
/// Calls XInitThreads and opens the connection that holds the extensions. Call first in main,
/// before the QApplication and before any thread exists; calling it again does nothing. Without
/// an X display (Wayland, none set) only XInitThreads runs.
void prepareBeforeApplication();
/// Reads and drops what the server sends the held connection (keyboard mapping changes reach
/// every client), on the thread of `context`, from its event loop.
void drainWith(QObject* context);
/// Whether the held connection is open (tests, diagnostics).
bool holdsExtensions();
/// Has Xlib ignore the errors the server sends (a window that vanished between two requests
/// gives BadWindow), instead of ending the process as its default handler does. Every caller
/// answers such an error by "no such value". Calling it again does nothing.
///
/// Xlib has one error handler for the whole process, so it is installed once here and never
/// swapped: code on another thread that swapped it for a moment, or for good, took the errors
/// meant for the connection that asked (a key grab refused by the server then read as taken).
void ignoreXlibErrors();
/// A connection whose errors are kept for `takeXlibError` rather than ignored (the key grabs,
/// where the server's only answer to a refused grab is a BadAccess error). Installs the handler.
void watchXlibErrors(_XDisplay* display);
void unwatchXlibErrors(_XDisplay* display);
/// The last error code the server sent `display` since the last call (0: none), and forgets it.
int takeXlibError(_XDisplay* display);

/// A connection of the app's own to the X server `name` (nullptr: DISPLAY's), for work off the
/// main thread; none when the server does not take it. When its server goes away (the session
/// ends at logout, the server crashes) Xlib's own answer is exit() on the thread that noticed,
/// which destroyed the globals the main thread was still using: on such a connection the loss is
/// noted instead (`connectionLost`), every later call returns at once without an answer, and
/// its owner ends that connection's work and closes it with `closeConnection`. Any thread.
_XDisplay* openConnection(const char* name = nullptr);
/// Whether the server of a connection from `openConnection` went away. Xlib calls that read
/// an event without checking for one first (XNextEvent on an empty queue) must not follow.
bool connectionLost(_XDisplay* display);
/// Closes a connection from `openConnection`, lost or not.
void closeConnection(_XDisplay* display);
}
