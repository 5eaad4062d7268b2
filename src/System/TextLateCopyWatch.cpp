#include "System/TextLateCopyWatch.h"

#include "Platform/Clock.h"
#include "Platform/DesktopSession.h"
#include "Platform/DesktopWaits.h"
#include "Platform/StdoutLog.h"
#include "Platform/WaylandDataControl.h"
#include "Platform/X11FrontApp.h"
#include "Platform/X11SelectionReader.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

QPointer<TextLateCopyWatch> TextLateCopyWatch::s_current;

namespace {
void lateCopyLog(const QString& message) { StdoutLog::line(QStringLiteral("TextHelper"), message); }

/// What `reader` reads of `formats`, as a copy would have put them (Qt's text is its
/// "text/plain"; a Wayland app may offer the UTF-8 type alone).
QString readFormats(TextLateCopyWatch::Reader reader, const TextLateCopyWatch::Formats& formats)
{
    QMimeData mime;
    for (const auto& [format, bytes] : formats)
        mime.setData(format, bytes);
    if (!mime.hasFormat(QStringLiteral("text/plain")) && mime.hasFormat(QStringLiteral("text/plain;charset=utf-8")))
        mime.setData(QStringLiteral("text/plain"), mime.data(QStringLiteral("text/plain;charset=utf-8")));
    return reader(&mime);
}

TextLateCopyWatch::Formats formatsOf(const ClipboardSnapshot& snapshot)
{
    TextLateCopyWatch::Formats formats;
    for (const QString& format : snapshot.formats())
        formats.append({format, snapshot.data(format)});
    return formats;
}

constexpr std::chrono::milliseconds ownerReadDeadline{1000};
}

void TextLateCopyWatch::start(qint64 targetPid, const ClipboardSnapshot& saved, Reader reader)
{
    cancel();
    if (saved.isEmpty() || targetPid <= 0)
        return;
    const bool followed = DesktopSession::current().isWayland() ? ClipboardSnapshot::owners().has_value()
                                                                 : QGuiApplication::platformName() == QLatin1String("xcb");
    if (followed)
        s_current = new TextLateCopyWatch(targetPid, saved, reader);
}

void TextLateCopyWatch::cancel()
{
    if (s_current)
        s_current->finish();
}

bool TextLateCopyWatch::isWatching() { return !s_current.isNull(); }

TextLateCopyWatch::TextLateCopyWatch(qint64 targetPid, const ClipboardSnapshot& saved, Reader reader)
    : QObject(QCoreApplication::instance())
    , m_targetPid(targetPid)
    , m_saved(saved)
    , m_reader(reader)
    , m_savedRead(readFormats(reader, formatsOf(saved)))
{
    Clock& clock = Clock::shared();
    m_started = clock.monotonic();
    QPointer<TextLateCopyWatch> self(this);
    if (DesktopSession::current().isWayland()) {
        m_ownerChanges = ClipboardSnapshot::owners().value_or(ClipboardSnapshot::Owners()).changes;
        awaitOwner();
        return;
    }
    m_changes = connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            clipboardChanged();
    });
    // A change that came in time is still judged once its owner has answered.
    m_timer = clock.singleShot(limit, [self] {
        if (self && self->m_asking == 0)
            self->finish();
    });
}

TextLateCopyWatch::~TextLateCopyWatch()
{
    if (m_timer)
        Clock::shared().cancel(m_timer);
}

bool TextLateCopyWatch::expired() const { return Clock::shared().monotonic() - m_started >= limit; }

void TextLateCopyWatch::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_timer)
        Clock::shared().cancel(m_timer);
    m_timer = 0;
    disconnect(m_changes);
    if (s_current == this)
        s_current = nullptr;
    deleteLater();
}

void TextLateCopyWatch::clipboardChanged()
{
    ++m_generation;
    // What this app put there itself (the user's clipboard, put back) is not asked about.
    if (QGuiApplication::clipboard()->ownsClipboard())
        return;
    ++m_asking;
    const quint64 generation = m_generation;
    QPointer<TextLateCopyWatch> self(this);
    // The owner and its content are asked on a connection of their own, on a worker: the owner
    // may be the very app that was slow to answer the copy key.
    DesktopWaits::pool().start([self, generation] {
        const std::optional<qint64> owner = X11FrontApp::clipboardOwnerPid();
        const auto contents = owner ? X11SelectionReader::read(false, ownerReadDeadline) : std::nullopt;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, generation, owner, contents] {
            if (!self)
                return;
            --self->m_asking;
            // A newer change is judged in its turn. Nobody owning it, an owner that did not
            // answer, or this app: nothing to judge.
            if (generation == self->m_generation && owner && contents && !contents->ours && !contents->empty)
                self->judge(*owner == self->m_targetPid, contents->formats);
            if (self && self->m_asking == 0 && self->expired())
                self->finish();
        }, Qt::QueuedConnection);
    });
}

void TextLateCopyWatch::awaitOwner()
{
    // Data-control's thread says when the clipboard changes; nothing looks in between.
    const quint64 judged = m_ownerChanges;
    const auto changed = [judged](WaylandDataControl*) {
        const auto owners = ClipboardSnapshot::owners();
        return !owners || (owners->changes != judged && !owners->reading);
    };
    QPointer<TextLateCopyWatch> self(this);
    WaylandDataControl::whenSettled(WaylandDataControl::Selection::clipboard, m_started + limit, changed, [self](WaylandDataControl*, bool inTime) {
        if (self)
            self->ownerChanged(inTime);
    });
}

void TextLateCopyWatch::ownerChanged(bool inTime)
{
    if (m_finished)
        return;
    const auto owners = ClipboardSnapshot::owners();
    if (!inTime || !owners || expired()) {
        finish();
        return;
    }
    m_ownerChanges = owners->changes;
    // On Wayland only the app with the keyboard's focus may take the clipboard (data-control
    // clients aside): the app in front, as the desktop's events last named it.
    const auto front = X11FrontApp::frontmost();
    judge(front && front->pid == m_targetPid, formatsOf(ClipboardSnapshot::capture()));
    if (!m_finished)
        awaitOwner();
}

void TextLateCopyWatch::judge(bool fromTarget, const Formats& formats)
{
    if (m_finished)
        return;
    const QString read = readFormats(m_reader, formats);
    if (formats.isEmpty() || (!read.isEmpty() && read == m_savedRead))
        return; // emptied, or the user's clipboard itself taken over (a clipboard manager)
    const QString after = QString::number(std::chrono::duration<double>(Clock::shared().monotonic() - m_started).count(), 'f', 2);
    if (fromTarget && !read.isEmpty()) {
        lateCopyLog(QStringLiteral("The copy came %1s after it was given up (%2 chars); the clipboard the user had is put back")
                        .arg(after).arg(read.size()));
        m_saved.restore();
        finish();
        return;
    }
    // The user's own copy: kept, and what a late copy coming after it gives way to.
    lateCopyLog(QStringLiteral("The clipboard has new content %1s after the copy was given up, not the copy's; it is kept").arg(after));
    m_saved = ClipboardSnapshot::fromFormats(formats);
    m_savedRead = read;
}
