#include "Platform/ClipboardSnapshot.h"

#include "Platform/DesktopWaits.h"
#include "Platform/WaylandDataControl.h"
#include "Platform/X11SelectionReader.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QUuid>

const QString ClipboardSnapshot::markerFormat = QStringLiteral("application/x-quorvel-clipboard-marker");

namespace {
// Qt's in-process image form: it is derived again from the image formats it came with.
const QString qtImageFormat = QStringLiteral("application/x-qt-image");

QString freshMarker() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

/// Notes when anyone reads the content (the app we paste into asks for it after Ctrl+V).
class ServedMimeData : public QMimeData {
public:
    explicit ServedMimeData(std::shared_ptr<std::atomic<bool>> served)
        : m_served(std::move(served))
    {
    }

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override
    {
        if (format != ClipboardSnapshot::markerFormat && m_served)
            m_served->store(true);
        return QMimeData::retrieveData(format, type);
    }

private:
    std::shared_ptr<std::atomic<bool>> m_served;
};

/// On a Wayland desktop with data-control, the clipboard goes through it: Qt's own clipboard
/// is ignored there while the app has had no input event of late, and reads empty unfocused.
WaylandDataControl* dataControl(QClipboard::Mode mode)
{
    WaylandDataControl* control = WaylandDataControl::shared();
    if (!control || (mode == QClipboard::Selection && !control->hasPrimary()))
        return nullptr;
    return control;
}

WaylandDataControl::Selection selectionOf(QClipboard::Mode mode)
{
    return mode == QClipboard::Selection ? WaylandDataControl::Selection::primary : WaylandDataControl::Selection::clipboard;
}

QString offerWithMarker(QClipboard::Mode mode, WaylandDataControl::Formats formats, std::shared_ptr<std::atomic<bool>> served)
{
    const QString marker = freshMarker();
    formats.append({ClipboardSnapshot::markerFormat, marker.toUtf8()});
    dataControl(mode)->offer(selectionOf(mode), formats, std::move(served));
    return marker;
}

WaylandDataControl::Formats textFormats(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return {{QStringLiteral("text/plain;charset=utf-8"), utf8}, {QStringLiteral("text/plain"), utf8},
            {QStringLiteral("UTF8_STRING"), utf8}, {QStringLiteral("TEXT"), utf8}, {QStringLiteral("STRING"), utf8}};
}
}

ClipboardSnapshot ClipboardSnapshot::capture(QClipboard::Mode mode) { return read(mode, false); }

ClipboardSnapshot ClipboardSnapshot::read(QClipboard::Mode mode, bool withMarker)
{
    ClipboardSnapshot snapshot;
    if (WaylandDataControl* control = dataControl(mode)) {
        for (const auto& [format, bytes] : control->current(selectionOf(mode)))
            if ((withMarker || format != markerFormat) && !bytes.isEmpty())
                snapshot.m_formats.append({format, bytes});
        return snapshot;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return snapshot;
    const QMimeData* mime = clipboard->mimeData(mode);
    if (!mime)
        return snapshot;
    const QStringList formats = mime->formats();
    for (const QString& format : formats) {
        if ((!withMarker && format == markerFormat) || format == qtImageFormat)
            continue;
        const QByteArray bytes = mime->data(format);
        if (!bytes.isEmpty())
            snapshot.m_formats.append({format, bytes});
    }
    // An image held only in Qt's in-process form (no encoded image format beside it) is kept
    // as PNG, which Qt and every other app read back as an image.
    const bool hasEncodedImage = std::any_of(snapshot.m_formats.begin(), snapshot.m_formats.end(),
                                             [](const auto& f) { return f.first.startsWith(QLatin1String("image/")); });
    if (!hasEncodedImage && formats.contains(qtImageFormat) && mime->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        QByteArray png;
        QBuffer buffer(&png);
        if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"))
            snapshot.m_formats.append({QStringLiteral("image/png"), png});
    }
    return snapshot;
}

void ClipboardSnapshot::captureOffThread(QObject* context, QClipboard::Mode mode, std::function<void(ClipboardSnapshot)> done,
                                         std::chrono::milliseconds deadline)
{
    readOffThread(context, mode, false, [done = std::move(done)](std::optional<ClipboardSnapshot> snapshot) {
        done(snapshot.value_or(ClipboardSnapshot()));
    }, deadline);
}

void ClipboardSnapshot::readOffThread(QObject* context, QClipboard::Mode mode, bool withMarker,
                                      std::function<void(std::optional<ClipboardSnapshot>)> done, std::chrono::milliseconds deadline)
{
    // Wayland's data-control keeps the content at hand, and without xcb there is no one to ask.
    if (dataControl(mode) || QGuiApplication::platformName() != QLatin1String("xcb")) {
        done(read(mode, withMarker));
        return;
    }
    QPointer<QObject> guard(context);
    const bool primary = mode == QClipboard::Selection;
    DesktopWaits::pool().start([guard, mode, primary, withMarker, deadline, done = std::move(done)] {
        auto contents = X11SelectionReader::read(primary, deadline);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [guard, mode, withMarker, done, contents = std::move(contents)] {
            if (!guard)
                return;
            if (!contents) {
                done(std::nullopt);
                return;
            }
            if (contents->ours) {
                done(read(mode, withMarker)); // the content is this app's own: Qt has it at hand
                return;
            }
            ClipboardSnapshot snapshot;
            for (const auto& [format, bytes] : contents->formats)
                if ((withMarker || format != markerFormat) && format != qtImageFormat)
                    snapshot.m_formats.append({format, bytes});
            done(snapshot);
        }, Qt::QueuedConnection);
    });
}

void ClipboardSnapshot::readTextOffThread(QObject* context, QClipboard::Mode mode, qsizetype maxBytes,
                                          std::function<void(std::optional<Text>)> done, std::chrono::milliseconds deadline)
{
    // Data-control has the content at hand (within its own size limit), as Qt has this app's own.
    const auto fromHand = [mode, maxBytes]() -> Text {
        QByteArray bytes;
        if (WaylandDataControl* control = dataControl(mode)) {
            bytes = control->textBytes(selectionOf(mode));
        } else if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            const QMimeData* mime = clipboard->mimeData(mode);
            if (mime && mime->hasText())
                bytes = mime->data(QStringLiteral("text/plain"));
        }
        if (bytes.size() > maxBytes)
            return {QString(), true};
        return {QString::fromUtf8(bytes)};
    };
    if (dataControl(mode) || QGuiApplication::platformName() != QLatin1String("xcb")) {
        done(fromHand());
        return;
    }
    QPointer<QObject> guard(context);
    const bool primary = mode == QClipboard::Selection;
    DesktopWaits::pool().start([guard, primary, maxBytes, deadline, fromHand, done = std::move(done)] {
        auto contents = X11SelectionReader::readText(primary, maxBytes, deadline);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [guard, fromHand, done, contents = std::move(contents)] {
            if (!guard)
                return;
            if (!contents)
                done(std::nullopt);
            else if (contents->ours)
                done(fromHand());
            else
                done(Text{contents->formats.isEmpty() ? QString() : QString::fromUtf8(contents->formats.first().second), contents->tooLarge});
        }, Qt::QueuedConnection);
    });
}

ClipboardSnapshot ClipboardSnapshot::fromFormats(const QList<QPair<QString, QByteArray>>& formats)
{
    ClipboardSnapshot snapshot;
    for (const auto& [format, bytes] : formats)
        if (format != markerFormat && format != qtImageFormat && !bytes.isEmpty())
            snapshot.m_formats.append({format, bytes});
    return snapshot;
}

QStringList ClipboardSnapshot::formats() const
{
    QStringList list;
    for (const auto& [format, bytes] : m_formats)
        list.append(format);
    return list;
}

QByteArray ClipboardSnapshot::data(const QString& format) const
{
    for (const auto& [f, bytes] : m_formats)
        if (f == format)
            return bytes;
    return {};
}

qsizetype ClipboardSnapshot::byteCount() const
{
    qsizetype total = 0;
    for (const auto& [format, bytes] : m_formats)
        total += bytes.size();
    return total;
}

void ClipboardSnapshot::restore(QClipboard::Mode mode) const
{
    if (WaylandDataControl* control = dataControl(mode)) {
        control->offer(selectionOf(mode), m_formats);
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    if (m_formats.isEmpty()) {
        clipboard->clear(mode);
        return;
    }
    auto* mime = new QMimeData;
    for (const auto& [format, bytes] : m_formats)
        mime->setData(format, bytes);
    clipboard->setMimeData(mime, mode);
}

QString ClipboardSnapshot::putText(const QString& text, QClipboard::Mode mode, std::shared_ptr<std::atomic<bool>> served)
{
    if (dataControl(mode))
        return offerWithMarker(mode, textFormats(text), std::move(served));
    const QString marker = freshMarker();
    auto* mime = new ServedMimeData(std::move(served));
    mime->setText(text);
    mime->setData(markerFormat, marker.toUtf8());
    QGuiApplication::clipboard()->setMimeData(mime, mode);
    return marker;
}

QString ClipboardSnapshot::putImage(const QImage& image, QClipboard::Mode mode, std::shared_ptr<std::atomic<bool>> served)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    if (dataControl(mode))
        return offerWithMarker(mode, {{QStringLiteral("image/png"), png}}, std::move(served));
    const QString marker = freshMarker();
    auto* mime = new ServedMimeData(std::move(served));
    mime->setData(QStringLiteral("image/png"), png);
    mime->setData(markerFormat, marker.toUtf8());
    QGuiApplication::clipboard()->setMimeData(mime, mode);
    return marker;
}

QString ClipboardSnapshot::putMarkerOnly(QClipboard::Mode mode)
{
    if (dataControl(mode))
        return offerWithMarker(mode, {}, {});
    const QString marker = freshMarker();
    auto* mime = new QMimeData;
    mime->setData(markerFormat, marker.toUtf8());
    QGuiApplication::clipboard()->setMimeData(mime, mode);
    return marker;
}

bool ClipboardSnapshot::reachesOtherApps(QClipboard::Mode mode)
{
    return QGuiApplication::platformName() != QLatin1String("wayland") || dataControl(mode) != nullptr;
}

std::optional<ClipboardSnapshot::Owners> ClipboardSnapshot::owners(QClipboard::Mode mode)
{
    WaylandDataControl* control = dataControl(mode);
    if (!control)
        return std::nullopt;
    const auto changes = control->changes(selectionOf(mode));
    return Owners{changes.count, changes.reading};
}

bool ClipboardSnapshot::isInPlace(const QString& marker, QClipboard::Mode mode)
{
    if (!holdsMarker(marker, mode))
        return false;
    WaylandDataControl* control = dataControl(mode);
    return !control || control->ownOfferPlaced(selectionOf(mode));
}

bool ClipboardSnapshot::holdsMarker(const QString& marker, QClipboard::Mode mode)
{
    if (WaylandDataControl* control = dataControl(mode)) {
        for (const auto& [format, bytes] : control->current(selectionOf(mode)))
            if (format == markerFormat)
                return !marker.isEmpty() && bytes == marker.toUtf8();
        return false;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || marker.isEmpty())
        return false;
    // On X11 Qt knows without asking anyone when another app has taken the clipboard from this
    // one; that app's content, asked for, is a round trip to it, which an app not answering holds
    // up to Qt's timeout (5 s) on this thread.
    if (QGuiApplication::platformName() == QLatin1String("xcb")
        && !(mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard()))
        return false;
    const QMimeData* mime = clipboard->mimeData(mode);
    return mime && mime->hasFormat(markerFormat) && mime->data(markerFormat) == marker.toUtf8();
}
