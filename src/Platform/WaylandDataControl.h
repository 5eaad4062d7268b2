#pragma once
// The clipboard and the primary selection of a Wayland desktop through the data-control
// protocol (wlroots compositors and KWin), on a Wayland connection and a thread of its own.
//
// A Wayland client's own clipboard counts only while it has had a recent input event (sway and
// mutter ignore Qt's otherwise) and an unfocused client reads an empty one: data-control has
// neither limit. What another app puts on the clipboard or selects is read here as it changes
// (every format, up to a size limit), so taking a snapshot never waits on that app.
//
// Every call is safe from any thread and returns at once; the protocol work runs on the
// connection's thread.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class WaylandDataControl {
public:
    enum class Selection { clipboard, primary };
    using Formats = QList<QPair<QString, QByteArray>>;

    /// Starts opening the connection of this process, on a thread of its own (once; at launch,
    /// so that it is there before the first paste). Returns at once.
    static void open();
    /// The connection of this process (`open` is started by the first call if nothing started
    /// it); null while it is being opened, when the session is not Wayland or the compositor has
    /// no data-control. Never waits.
    static WaylandDataControl* shared();
    /// Whether the connection is still being opened.
    static bool isOpening();
    ~WaylandDataControl();

    /// Whether the compositor serves the primary selection through data-control (version 2 of
    /// the protocol: sway 1.7 and KWin 5.27 offer it).
    bool hasPrimary() const;

    /// Offers `formats` as the clipboard (or the primary selection). `served` turns true once
    /// another app has read one of them. Returns an id that `holds` checks.
    quint64 offer(Selection which, const Formats& formats, std::shared_ptr<std::atomic<bool>> served = {});
    /// Whether our latest offer there has reached the compositor: an app that pastes from now
    /// on is given it. `offer` returns before that (the protocol work runs on the connection's
    /// thread), so a paste key sent at once could paste what the clipboard held before.
    bool ownOfferPlaced(Selection which) const;
    /// True while what `offer` put there with this id is still there.
    bool holds(Selection which, quint64 id) const;
    /// What the clipboard (or the primary selection) holds now, every format, as last read
    /// (another app's content is read as soon as the compositor announces it).
    Formats current(Selection which) const;
    /// How often another app (or none) has taken the clipboard (or the primary selection) since
    /// the connection opened, counted as the compositor announces it, and whether the content
    /// of the latest is still being read (`current` gives it once it is).
    /// `frontPid`: the process of the app that was in front when the latest change was
    /// announced (0: none was known then). The protocol does not name the app that made a
    /// selection; the one in front did (an app sets it at the user's input, which goes to the
    /// app in front), so a selection made before the user moved to another app is told by it.
    /// This process's own offer counts as made here.
    struct Changes {
        quint64 count = 0;
        bool reading = false;
        qint64 frontPid = 0;
    };
    Changes changes(Selection which) const;
    /// The text of the current content ("text/plain;charset=utf-8", then the other text types).
    QString text(Selection which) const;
    /// The same as it came (UTF-8), so a caller can weigh its size before decoding it.
    QByteArray textBytes(Selection which) const;

    /// Hands `then` the connection once it has opened (null where there is none) and
    /// `settled(connection)` holds: at once, before returning, when it holds now; else as soon as
    /// it holds after a change of `which` (another owner announced, its content read, an offer of
    /// this app made or taken by the compositor; a turn of the main thread's loop after it), or at
    /// `deadline` (the shared clock's monotonic time) with `inTime` telling whether it held by
    /// then. The thread that makes each change says so: nothing looks again and again. Main
    /// thread; `settled` runs there.
    static void whenSettled(Selection which, std::chrono::nanoseconds deadline, std::function<bool(WaylandDataControl* control)> settled,
                            std::function<void(WaylandDataControl* control, bool inTime)> then);
    /// As `whenSettled`, once the content of `which` announced last has been read.
    static void whenRead(Selection which, std::chrono::nanoseconds deadline,
                         std::function<void(WaylandDataControl* control, bool inTime)> then);

private:
    struct Impl;
    struct Wait;
    explicit WaylandDataControl(std::unique_ptr<Impl> impl);
    /// Connects and reads the current content (the opening thread).
    static std::unique_ptr<WaylandDataControl> connect();
    std::unique_ptr<Impl> d;
};
