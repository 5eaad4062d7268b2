#pragma once
// Saving and putting back the clipboard with every format it holds (text, rich text, images,
// file lists...), and a private marker that tells whether the clipboard still holds what we
// put there, so a put-back never destroys something the user copied in the meantime.
// Main thread only (QClipboard).

#include <QByteArray>
#include <QClipboard>
#include <QList>
#include <QPair>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QImage;
class QObject;
class QMimeData;

class ClipboardSnapshot {
public:
    /// The private format that carries our marker.
    static const QString markerFormat;

    /// Every format the clipboard (or the X11 PRIMARY selection) holds now, with its data.
    static ClipboardSnapshot capture(QClipboard::Mode mode = QClipboard::Clipboard);
    /// The same without waiting on the main thread for the app that owns the clipboard: on X11
    /// its content is read on a worker (X11SelectionReader, `deadline` at most) and `done` runs
    /// on the main thread, unless `context` is gone by then. An owner that does not answer in
    /// time gives an empty snapshot (nothing to put back).
    static void captureOffThread(QObject* context, QClipboard::Mode mode, std::function<void(ClipboardSnapshot)> done,
                                 std::chrono::milliseconds deadline = std::chrono::milliseconds(1000));
    /// As `captureOffThread`, but none when the owner did not answer in time (so that nothing is
    /// taken for an empty clipboard), and with the marker among the formats when `withMarker`.
    static void readOffThread(QObject* context, QClipboard::Mode mode, bool withMarker, std::function<void(std::optional<ClipboardSnapshot>)> done,
                              std::chrono::milliseconds deadline = std::chrono::milliseconds(1000));

    /// The text the clipboard (or PRIMARY) holds, read as `readOffThread` reads, without another
    /// format, and refused by its size (`tooLarge`, no text) where it takes more than
    /// `maxBytes` of UTF-8, before it is read whole. None when the owner did not answer in time.
    struct Text {
        QString text;
        bool tooLarge = false;
    };
    static void readTextOffThread(QObject* context, QClipboard::Mode mode, qsizetype maxBytes, std::function<void(std::optional<Text>)> done,
                                  std::chrono::milliseconds deadline = std::chrono::milliseconds(1000));

    /// A snapshot of content read elsewhere (another app's, through X11SelectionReader or
    /// data-control), without our marker.
    static ClipboardSnapshot fromFormats(const QList<QPair<QString, QByteArray>>& formats);

    bool isEmpty() const { return m_formats.isEmpty(); }
    QStringList formats() const;
    QByteArray data(const QString& format) const;
    qsizetype byteCount() const;

    /// Puts every saved format back (an empty snapshot clears the clipboard).
    void restore(QClipboard::Mode mode = QClipboard::Clipboard) const;

    /// Puts `text` on the clipboard together with a fresh marker; returns the marker. When
    /// `served` is given, it turns true once an app has read the text from us.
    static QString putText(const QString& text, QClipboard::Mode mode = QClipboard::Clipboard,
                           std::shared_ptr<std::atomic<bool>> served = {});
    /// Puts `image` on the clipboard as PNG ("image/png") together with a fresh marker; returns
    /// the marker. `served` as for putText.
    static QString putImage(const QImage& image, QClipboard::Mode mode = QClipboard::Clipboard,
                            std::shared_ptr<std::atomic<bool>> served = {});
    /// Puts only a fresh marker on the clipboard (no text at all); returns the marker.
    static QString putMarkerOnly(QClipboard::Mode mode = QClipboard::Clipboard);
    /// Whether what this app puts on the clipboard reaches other apps while it has no input
    /// focus: always on X11; on Wayland only through data-control (sway, KWin), since the
    /// compositor ignores the app's own clipboard when it has had no input of late.
    static bool reachesOtherApps(QClipboard::Mode mode = QClipboard::Clipboard);
    /// Through data-control (Wayland): how often another app (or none) has taken the clipboard
    /// since this app started, counted as the desktop announces it, and whether the latest
    /// owner's content is still being read. Nullopt without data-control.
    struct Owners {
        quint64 changes = 0;
        bool reading = false;
    };
    static std::optional<Owners> owners(QClipboard::Mode mode = QClipboard::Clipboard);
    /// True while the clipboard still holds the content that carried `marker`. Asks no other
    /// app: once another has taken the clipboard, this app no longer holds the marker.
    static bool holdsMarker(const QString& marker, QClipboard::Mode mode = QClipboard::Clipboard);
    /// As `holdsMarker`, and the desktop serves it to other apps already: the moment a paste
    /// key may go. (Through data-control the offer reaches the compositor a little after
    /// `putText` returns.)
    static bool isInPlace(const QString& marker, QClipboard::Mode mode = QClipboard::Clipboard);

private:
    /// `capture`, keeping the marker's format when `withMarker`.
    static ClipboardSnapshot read(QClipboard::Mode mode, bool withMarker);

    QList<QPair<QString, QByteArray>> m_formats;
};
