#include "Platform/Workspace.h"

#include "Platform/SharedRegistry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QSocketNotifier>
#include <QSet>
#include <QStandardPaths>
#include <mutex>

// X11 headers define None, Bool, Status...: keep them after every Qt header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// A window that vanished between reading _NET_ACTIVE_WINDOW and reading its properties gives
// BadWindow; Xlib's default handler would end the process. Every error here is expected and
// answered by "no such value", so they are ignored.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

void installErrorHandlerOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { XSetErrorHandler(ignoreXError); });
}

struct DesktopIndexEntry {
    QString id;
    QString path;
    QString name;
    QString startupWMClass;
};

QString desktopIdForPath(const QString& path, const QStringList& dirs)
{
    const QString clean = QDir::cleanPath(path);
    for (const QString& dir : dirs) {
        const QString base = QDir::cleanPath(dir) + QLatin1Char('/');
        if (clean.startsWith(base)) {
            QString rel = clean.mid(base.size());
            rel.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (rel.endsWith(QLatin1String(".desktop")))
                rel.chop(8);
            return rel;
        }
    }
    QString name = QFileInfo(clean).fileName();
    if (name.endsWith(QLatin1String(".desktop")))
        name.chop(8);
    return name;
}

/// The values of the [Desktop Entry] group (unlocalised keys only).
QHash<QString, QString> readDesktopEntryGroup(const QString& path)
{
    QHash<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return values;
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (inGroup)
                break;
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inGroup)
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (key.contains(QLatin1Char('[')))
            continue;
        values.insert(key, line.mid(eq + 1).trimmed());
    }
    return values;
}

/// Variables of another process's environment (empty when unreadable).
QHash<QByteArray, QByteArray> processEnvironment(qint64 pid)
{
    QHash<QByteArray, QByteArray> env;
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return env;
    const QByteArray all = file.read(1024 * 1024);
    for (const QByteArray& item : all.split('\0')) {
        const int eq = item.indexOf('=');
        if (eq > 0)
            env.insert(item.left(eq), item.mid(eq + 1));
    }
    return env;
}

/// The application id of a Flatpak sandboxed process, from its /.flatpak-info.
QString flatpakApplicationId(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/root/.flatpak-info").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    bool inApp = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inApp = line == QLatin1String("[Application]");
        else if (inApp && line.startsWith(QLatin1String("name=")))
            return line.mid(5).trimmed();
    }
    return {};
}

} // namespace

struct Workspace::X11 {
    Display* query = nullptr;   // property reads
    Display* watch = nullptr;   // root-window events only
    Atom netActiveWindow = 0;
    Atom netWmPid = 0;
    Atom netWmName = 0;
    Atom utf8String = 0;
    Atom gtkApplicationId = 0;
    Atom kdeDesktopFile = 0;

    mutable QMutex indexMutex;
    mutable QList<DesktopIndexEntry> index;
    mutable QHash<QString, qint64> indexStamps;

    ~X11()
    {
        if (watch)
            XCloseDisplay(watch);
        if (query)
            XCloseDisplay(query);
    }

    /// The bytes of a window property of the wanted type (any type when `type` is AnyPropertyType).
    QByteArray property(Window window, Atom atom, Atom type, int* formatOut = nullptr, unsigned long* itemsOut = nullptr) const
    {
        Atom actualType = 0;
        int actualFormat = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const int rc = XGetWindowProperty(query, window, atom, 0, 65536, False, type, &actualType, &actualFormat,
                                          &items, &after, &data);
        QByteArray out;
        if (rc == Success && data && actualType != 0) {
            const int unit = actualFormat == 32 ? int(sizeof(long)) : actualFormat / 8;
            out = QByteArray(reinterpret_cast<const char*>(data), int(items) * unit);
            if (formatOut)
                *formatOut = actualFormat;
            if (itemsOut)
                *itemsOut = items;
        }
        if (data)
            XFree(data);
        return out;
    }

    std::optional<unsigned long> cardinal(Window window, Atom atom, Atom type) const
    {
        int format = 0;
        unsigned long items = 0;
        const QByteArray bytes = property(window, atom, type, &format, &items);
        if (format != 32 || items < 1 || bytes.size() < int(sizeof(long)))
            return std::nullopt;
        return *reinterpret_cast<const unsigned long*>(bytes.constData());
    }

    QString text(Window window, Atom atom) const
    {
        QByteArray bytes = property(window, atom, AnyPropertyType);
        const int nul = bytes.indexOf('\0');
        if (nul >= 0)
            bytes.truncate(nul);
        return QString::fromUtf8(bytes);
    }
};

Workspace& Workspace::shared()
{
    return SharedRegistry::get<Workspace>();
}

Workspace::Workspace(NoDisplay, QObject* parent)
    : QObject(parent)
    , m_unavailableReason(QStringLiteral("No desktop workspace is connected."))
{
    qRegisterMetaType<Workspace::RunningApplication>();
}

Workspace::Workspace(QStringList applicationDirs, QObject* parent)
    : QObject(parent)
    , m_applicationDirs(std::move(applicationDirs))
{
    qRegisterMetaType<Workspace::RunningApplication>();
    if (m_applicationDirs.isEmpty()) {
        QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        if (dataHome.isEmpty())
            dataHome = QDir::homePath() + QStringLiteral("/.local/share");
        m_applicationDirs << dataHome + QStringLiteral("/applications");
        QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
        if (dataDirs.isEmpty())
            dataDirs = QStringLiteral("/usr/local/share:/usr/share");
        for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
            m_applicationDirs << dir + QStringLiteral("/applications");
    }

    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        m_unavailableReason = qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
            ? QStringLiteral("The active application cannot be read on Wayland; an X11 session is needed.")
            : QStringLiteral("No X11 display is available (DISPLAY is not set).");
        return;
    }
    installErrorHandlerOnce();
    auto x = std::make_unique<X11>();
    x->query = XOpenDisplay(display.constData());
    x->watch = XOpenDisplay(display.constData());
    if (!x->query || !x->watch) {
        m_unavailableReason = QStringLiteral("The X11 display %1 does not answer.").arg(QString::fromLocal8Bit(display));
        return;
    }
    x->netActiveWindow = XInternAtom(x->query, "_NET_ACTIVE_WINDOW", False);
    x->netWmPid = XInternAtom(x->query, "_NET_WM_PID", False);
    x->netWmName = XInternAtom(x->query, "_NET_WM_NAME", False);
    x->utf8String = XInternAtom(x->query, "UTF8_STRING", False);
    x->gtkApplicationId = XInternAtom(x->query, "_GTK_APPLICATION_ID", False);
    x->kdeDesktopFile = XInternAtom(x->query, "_KDE_NET_WM_DESKTOP_FILE", False);
    m_x = std::move(x);

    // Follow _NET_ACTIVE_WINDOW on the root window through the second connection.
    XSelectInput(m_x->watch, DefaultRootWindow(m_x->watch), PropertyChangeMask);
    XFlush(m_x->watch);
    m_notifier = new QSocketNotifier(ConnectionNumber(m_x->watch), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &Workspace::drainEvents);

    if (const auto front = frontmostApplication()) {
        m_lastActivePid = front->processIdentifier;
        m_lastActiveBundle = front->bundleIdentifier;
    }
}

Workspace::~Workspace() = default;

bool Workspace::isAvailable() const { return m_x != nullptr; }

void Workspace::drainEvents()
{
    if (!m_x)
        return;
    bool activeChanged = false;
    while (XPending(m_x->watch) > 0) {
        XEvent event;
        XNextEvent(m_x->watch, &event);
        if (event.type == PropertyNotify && event.xproperty.atom == m_x->netActiveWindow)
            activeChanged = true;
    }
    if (!activeChanged)
        return;
    const auto front = frontmostApplication();
    if (!front) {
        // Nothing active (the desktop itself): the next app to come forward counts as activated.
        m_lastActivePid = -1;
        m_lastActiveBundle.clear();
        return;
    }
    if (front->processIdentifier == m_lastActivePid && front->bundleIdentifier == m_lastActiveBundle)
        return; // another window of the same app
    m_lastActivePid = front->processIdentifier;
    m_lastActiveBundle = front->bundleIdentifier;
    emit applicationActivated(*front);
}

quint64 Workspace::activeWindow() const
{
    if (!m_x)
        return 0;
    const auto window = m_x->cardinal(DefaultRootWindow(m_x->query), m_x->netActiveWindow, XA_WINDOW);
    return window ? quint64(*window) : 0;
}

std::optional<Workspace::RunningApplication> Workspace::frontmostApplication() const
{
    const quint64 window = activeWindow();
    if (window == 0)
        return std::nullopt;
    return applicationForWindow(window);
}

std::optional<Workspace::RunningApplication> Workspace::applicationForWindow(quint64 window) const
{
    if (!m_x || window == 0)
        return std::nullopt;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_x->query, Window(window), &attributes))
        return std::nullopt;

    RunningApplication app;
    app.windowId = window;
    if (const auto pid = m_x->cardinal(Window(window), m_x->netWmPid, XA_CARDINAL))
        app.processIdentifier = qint64(*pid);
    XClassHint hint{nullptr, nullptr};
    if (XGetClassHint(m_x->query, Window(window), &hint)) {
        app.wmClassInstance = QString::fromLocal8Bit(hint.res_name);
        app.wmClassName = QString::fromLocal8Bit(hint.res_class);
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
    }
    QString windowAppId = m_x->text(Window(window), m_x->gtkApplicationId);
    if (windowAppId.isEmpty())
        windowAppId = m_x->text(Window(window), m_x->kdeDesktopFile);

    if (const auto entry = desktopEntryFor(app.processIdentifier, app.wmClassInstance, app.wmClassName, windowAppId)) {
        app.bundleIdentifier = entry->id;
        app.desktopFilePath = entry->path;
        app.localizedName = entry->name;
    } else {
        app.bundleIdentifier = app.wmClassName;
    }
    if (app.localizedName.isEmpty())
        app.localizedName = app.wmClassName;
    if (app.localizedName.isEmpty())
        app.localizedName = m_x->text(Window(window), m_x->netWmName);
    return app;
}

bool Workspace::activate(const RunningApplication& app)
{
    if (!m_x || app.windowId == 0)
        return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_x->query, Window(app.windowId), &attributes))
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.serial = 0;
    event.xclient.send_event = True;
    event.xclient.display = m_x->query;
    event.xclient.window = Window(app.windowId);
    event.xclient.message_type = m_x->netActiveWindow;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // source: a pager, which window managers obey
    event.xclient.data.l[1] = CurrentTime;
    event.xclient.data.l[2] = 0;
    const Status sent = XSendEvent(m_x->query, DefaultRootWindow(m_x->query), False,
                                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(m_x->query);
    return sent != 0;
}

qint64 Workspace::currentProcessIdentifier() { return QCoreApplication::applicationPid(); }

QString Workspace::currentBundleIdentifier()
{
    QString id = QGuiApplication::desktopFileName();
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    return id.isEmpty() ? QCoreApplication::applicationName() : id;
}

bool Workspace::isThisApp(const RunningApplication& app)
{
    return app.processIdentifier != 0 && app.processIdentifier == currentProcessIdentifier();
}

std::optional<Workspace::DesktopEntry> Workspace::readDesktopFile(const QString& path, const QString& id) const
{
    const auto values = readDesktopEntryGroup(path);
    if (values.isEmpty())
        return std::nullopt;
    return DesktopEntry{id, path, values.value(QStringLiteral("Name"))};
}

std::optional<Workspace::DesktopEntry> Workspace::desktopEntryById(const QString& id) const
{
    for (const QString& dir : m_applicationDirs) {
        // "a-b-c" may be "a-b-c.desktop" or a file in a sub-folder ("a/b-c.desktop").
        const QString direct = dir + QLatin1Char('/') + id + QStringLiteral(".desktop");
        if (QFileInfo::exists(direct))
            return readDesktopFile(direct, id);
    }
    return std::nullopt;
}

// How a window's app is matched with a desktop file, first match wins:
//  1. the id the window publishes (_GTK_APPLICATION_ID, _KDE_NET_WM_DESKTOP_FILE);
//  2. the desktop file the process was launched from (GIO_LAUNCHED_DESKTOP_FILE, valid for
//     that pid; BAMF_DESKTOP_FILE_HINT), or its Flatpak application id;
//  3. a desktop file whose StartupWMClass equals the WM_CLASS class, then the instance;
//  4. a desktop file whose id equals the class or instance (ignoring case), then one whose id's
//     last dotted part does ("org.mozilla.firefox" for "firefox").
// Folders are searched in order, so a user's own file hides a system one of the same id.
std::optional<Workspace::DesktopEntry> Workspace::desktopEntryFor(qint64 pid, const QString& wmInstance,
                                                                  const QString& wmClass,
                                                                  const QString& windowAppId) const
{
    if (!windowAppId.isEmpty()) {
        QString id = windowAppId;
        if (id.endsWith(QLatin1String(".desktop")))
            id.chop(8);
        if (auto entry = desktopEntryById(id))
            return entry;
        return DesktopEntry{id, {}, {}};
    }

    if (pid > 0) {
        const auto env = processEnvironment(pid);
        const QByteArray launched = env.value("GIO_LAUNCHED_DESKTOP_FILE");
        const QByteArray launchedPid = env.value("GIO_LAUNCHED_DESKTOP_FILE_PID");
        QString path;
        if (!launched.isEmpty() && (launchedPid.isEmpty() || launchedPid.toLongLong() == pid))
            path = QString::fromLocal8Bit(launched);
        else if (!env.value("BAMF_DESKTOP_FILE_HINT").isEmpty())
            path = QString::fromLocal8Bit(env.value("BAMF_DESKTOP_FILE_HINT"));
        if (!path.isEmpty() && path.endsWith(QLatin1String(".desktop")) && QFileInfo(path).isFile()) {
            if (auto entry = readDesktopFile(path, desktopIdForPath(path, m_applicationDirs)))
                return entry;
        }
        const QString flatpak = flatpakApplicationId(pid);
        if (!flatpak.isEmpty()) {
            if (auto entry = desktopEntryById(flatpak))
                return entry;
            return DesktopEntry{flatpak, {}, {}};
        }
    }

    if (wmClass.isEmpty() && wmInstance.isEmpty())
        return std::nullopt;

    // Index of every desktop file, rebuilt when a folder changes.
    QMutexLocker lock(m_x ? &m_x->indexMutex : nullptr);
    QList<DesktopIndexEntry> localIndex;
    QList<DesktopIndexEntry>* index = m_x ? &m_x->index : &localIndex;
    bool stale = !m_x || m_x->index.isEmpty();
    if (m_x && !stale) {
        for (const QString& dir : m_applicationDirs) {
            const qint64 stamp = QFileInfo(dir).lastModified().toMSecsSinceEpoch();
            if (m_x->indexStamps.value(dir, -2) != stamp) {
                stale = true;
                break;
            }
        }
    }
    if (stale) {
        index->clear();
        QSet<QString> seen;
        for (const QString& dir : m_applicationDirs) {
            if (m_x)
                m_x->indexStamps.insert(dir, QFileInfo(dir).lastModified().toMSecsSinceEpoch());
            QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                const QString id = desktopIdForPath(path, {dir});
                if (seen.contains(id))
                    continue;
                seen.insert(id);
                const auto values = readDesktopEntryGroup(path);
                if (values.isEmpty() || values.value(QStringLiteral("Hidden")) == QLatin1String("true"))
                    continue;
                if (values.value(QStringLiteral("Type"), QStringLiteral("Application")) != QLatin1String("Application"))
                    continue;
                index->append({id, path, values.value(QStringLiteral("Name")), values.value(QStringLiteral("StartupWMClass"))});
            }
        }
    }

    auto found = [](const DesktopIndexEntry& e) { return DesktopEntry{e.id, e.path, e.name}; };
    for (const QString& wanted : {wmClass, wmInstance}) {
        if (wanted.isEmpty())
            continue;
        for (const auto& e : std::as_const(*index))
            if (e.startupWMClass == wanted)
                return found(e);
    }
    for (const QString& wanted : {wmClass, wmInstance}) {
        if (wanted.isEmpty())
            continue;
        for (const auto& e : std::as_const(*index))
            if (e.id.compare(wanted, Qt::CaseInsensitive) == 0)
                return found(e);
    }
    for (const QString& wanted : {wmClass, wmInstance}) {
        if (wanted.isEmpty())
            continue;
        for (const auto& e : std::as_const(*index))
            if (e.id.section(QLatin1Char('.'), -1).compare(wanted, Qt::CaseInsensitive) == 0)
                return found(e);
    }
    return std::nullopt;
}
