#include "Platform/GnomeCustomShortcut.h"

#include "Platform/AppInstanceService.h"

#include "Platform/KeyCodes.h"
#include "Platform/StdoutLog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#undef signals // glib headers use the word
#include <gio/gio.h>
#define signals Q_SIGNALS


namespace GnomeShortcutParts {
const char* const listSchema = "org.gnome.settings-daemon.plugins.media-keys";
const char* const entrySchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
const char* const listKey = "custom-keybindings";
const QString entryBase = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");

void log(const QString& message) { StdoutLog::line(QStringLiteral("GnomeShortcut"), message); }

/// Owns one GObject reference.
template <class T>
struct Ref {
    T* p = nullptr;
    explicit Ref(T* object) : p(object) {}
    ~Ref() { if (p) g_object_unref(p); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
};

bool hasSchema(const char* id)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return false;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
    if (!schema)
        return false;
    g_settings_schema_unref(schema);
    return true;
}

QString stringOf(GSettings* settings, const char* key)
{
    gchar* value = g_settings_get_string(settings, key);
    const QString out = QString::fromUtf8(value);
    g_free(value);
    return out;
}

QStringList listOf(GSettings* settings)
{
    gchar** values = g_settings_get_strv(settings, listKey);
    QStringList out;
    for (gchar** v = values; v && *v; ++v)
        out << QString::fromUtf8(*v);
    g_strfreev(values);
    return out;
}

GnomeCustomShortcut::Binding read(const QString& path)
{
    Ref<GSettings> entry(g_settings_new_with_path(entrySchema, path.toUtf8().constData()));
    return {path, stringOf(entry.p, "name"), stringOf(entry.p, "binding"), stringOf(entry.p, "command")};
}

/// Whether a command line runs this app's dictation toggle, by whatever path the app was given.
bool runsOurToggle(const QString& command)
{
    if (command == GnomeCustomShortcut::toggleCommand())
        return true;
    gchar** argv = nullptr;
    int argc = 0;
    if (!g_shell_parse_argv(command.toUtf8().constData(), &argc, &argv, nullptr))
        return false;
    const bool ours = argc == 2 && QFileInfo(QString::fromUtf8(argv[0])).fileName() == QLatin1String("quorvel")
                      && qstrcmp(argv[1], "--toggle-dictation") == 0;
    g_strfreev(argv);
    return ours;
}

/// The accelerator with its modifiers in one order and spelling, for comparing two.
QString normalised(const QString& accelerator)
{
    static const QRegularExpression part(QStringLiteral("<([^>]+)>"));
    QStringList mods;
    QString rest = accelerator;
    for (auto it = part.globalMatch(accelerator); it.hasNext();) {
        QString m = it.next().captured(1).toLower();
        if (m == QLatin1String("primary") || m == QLatin1String("ctrl") || m == QLatin1String("control"))
            m = QStringLiteral("control");
        else if (m == QLatin1String("mod1"))
            m = QStringLiteral("alt");
        else if (m == QLatin1String("mod4"))
            m = QStringLiteral("super");
        mods << m;
    }
    rest.remove(part);
    mods.sort();
    mods.removeDuplicates();
    return mods.join(QLatin1Char('+')) + QLatin1Char('+') + rest.toLower();
}
}

using namespace GnomeShortcutParts;

QString GnomeCustomShortcut::description(Error error)
{
    switch (error) {
    case Error::noSchema:
        return QStringLiteral("GNOME's keyboard shortcut settings are not installed here (gnome-settings-daemon), so Quorvel can't add the "
                              "shortcut. Add it in GNOME Settings, Keyboard, Custom Shortcuts.");
    case Error::notWritable:
        return QStringLiteral("GNOME's custom shortcuts are locked on this system, so Quorvel can't add one. Ask your administrator, or add "
                              "it in GNOME Settings, Keyboard, Custom Shortcuts.");
    case Error::keysTaken:
        return QStringLiteral("Another custom shortcut already uses these keys. Choose other keys for the dictation shortcut, or change "
                              "that shortcut in GNOME Settings, Keyboard, Custom Shortcuts.");
    case Error::badKeys:
        return QStringLiteral("GNOME can't bind these keys as a shortcut: a shortcut needs a key besides its modifiers.");
    case Error::writeFailed:
        return QStringLiteral("GNOME's settings did not keep the new shortcut. Add it in GNOME Settings, Keyboard, Custom Shortcuts.");
    }
    return {};
}

QString GnomeCustomShortcut::toggleCommand() { return AppInstanceService::commandLine(QStringLiteral("--toggle-dictation")); }

QString GnomeCustomShortcut::entryName() { return QStringLiteral("Quorvel dictation"); }

QString GnomeCustomShortcut::suggestedAccelerator() { return QStringLiteral("<Control><Alt>d"); }

QString GnomeCustomShortcut::acceleratorFor(quint16 keyCode, quint64 modifiers)
{
    const auto name = KeyCodes::shortcutKeyName(keyCode);
    if (!name)
        return {};
    QString out;
    if (modifiers & (KeyCodes::controlFlag | KeyCodes::globeFlag))
        out += QStringLiteral("<Control>");
    if (modifiers & KeyCodes::optionFlag)
        out += QStringLiteral("<Alt>");
    if (modifiers & KeyCodes::shiftFlag)
        out += QStringLiteral("<Shift>");
    if (modifiers & KeyCodes::commandFlag)
        out += QStringLiteral("<Super>");
    QString key = *name;
    if (key.size() == 1)
        key = key.toLower();
    return out + key;
}

QString GnomeCustomShortcut::readable(const QString& accelerator)
{
    static const QRegularExpression part(QStringLiteral("<([^>]+)>"));
    QStringList parts;
    for (auto it = part.globalMatch(accelerator); it.hasNext();) {
        const QString raw = it.next().captured(1);
        const QString m = raw.toLower();
        if (m == QLatin1String("primary") || m == QLatin1String("ctrl") || m == QLatin1String("control"))
            parts << QStringLiteral("Ctrl");
        else if (m == QLatin1String("alt") || m == QLatin1String("mod1"))
            parts << QStringLiteral("Alt");
        else if (m == QLatin1String("shift"))
            parts << QStringLiteral("Shift");
        else if (m == QLatin1String("super") || m == QLatin1String("mod4"))
            parts << QStringLiteral("Super");
        else
            parts << raw;
    }
    QString key = accelerator;
    key.remove(part);
    if (key.isEmpty())
        return {};
    parts << (key.size() == 1 ? key.toUpper() : key.left(1).toUpper() + key.mid(1));
    return parts.join(QLatin1Char('+'));
}

bool GnomeCustomShortcut::available() { return hasSchema(listSchema) && hasSchema(entrySchema); }

std::expected<std::optional<GnomeCustomShortcut::Binding>, GnomeCustomShortcut::Error> GnomeCustomShortcut::find()
{
    if (!available())
        return std::unexpected(Error::noSchema);
    Ref<GSettings> list(g_settings_new(listSchema));
    for (const QString& path : listOf(list.p)) {
        const Binding entry = read(path);
        if (runsOurToggle(entry.command))
            return entry;
    }
    return std::optional<Binding>();
}

std::expected<GnomeCustomShortcut::Binding, GnomeCustomShortcut::Error> GnomeCustomShortcut::add(const QString& accelerator)
{
    if (!available())
        return std::unexpected(Error::noSchema);
    if (readable(accelerator).isEmpty() || normalised(accelerator).endsWith(QLatin1Char('+')))
        return std::unexpected(Error::badKeys);
    Ref<GSettings> list(g_settings_new(listSchema));
    if (!g_settings_is_writable(list.p, listKey))
        return std::unexpected(Error::notWritable);
    const QStringList paths = listOf(list.p);
    const QString wanted = normalised(accelerator);
    for (const QString& path : paths) {
        const Binding entry = read(path);
        if (runsOurToggle(entry.command)) {
            log(QStringLiteral("GNOME already holds the dictation shortcut"));
            return entry;
        }
        if (!entry.accelerator.isEmpty() && normalised(entry.accelerator) == wanted)
            return std::unexpected(Error::keysTaken);
    }
    // A path of our own, so that GNOME Settings' own numbering (custom0, custom1...) is left alone.
    QString path = entryBase + QStringLiteral("quorvel/");
    for (int n = 1; paths.contains(path); ++n)
        path = entryBase + QStringLiteral("quorvel%1/").arg(n);
    Ref<GSettings> entry(g_settings_new_with_path(entrySchema, path.toUtf8().constData()));
    const QString command = toggleCommand();
    if (!g_settings_set_string(entry.p, "name", entryName().toUtf8().constData())
        || !g_settings_set_string(entry.p, "command", command.toUtf8().constData())
        || !g_settings_set_string(entry.p, "binding", accelerator.toUtf8().constData()))
        return std::unexpected(Error::notWritable);
    QByteArrayList bytes;
    for (const QString& p : paths + QStringList{path})
        bytes << p.toUtf8();
    std::vector<const gchar*> strv;
    for (const QByteArray& b : bytes)
        strv.push_back(b.constData());
    strv.push_back(nullptr);
    if (!g_settings_set_strv(list.p, listKey, strv.data()))
        return std::unexpected(Error::notWritable);
    // Written through to the store (dconf answers over the bus) before this says it is done.
    g_settings_sync();
    Ref<GSettings> check(g_settings_new(listSchema));
    const Binding kept = read(path);
    if (!listOf(check.p).contains(path) || !runsOurToggle(kept.command) || kept.accelerator != accelerator)
        return std::unexpected(Error::writeFailed);
    log(QStringLiteral("Added GNOME's custom shortcut for the dictation toggle"));
    return kept;
}
