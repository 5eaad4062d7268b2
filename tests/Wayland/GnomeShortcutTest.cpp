// GNOME's custom shortcut for the dictation toggle, written into GNOME's real settings store (dconf
// on the session's private bus: scripts/wayland-session runs mutter with GSETTINGS_BACKEND=dconf)
// and read back the way the desktop reads it, by another process (gsettings).

#include <gtest/gtest.h>

#include "Platform/GnomeCustomShortcut.h"

#include <QProcess>

namespace {
const QString listSchema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString entrySchema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding");
const QString base = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");

/// `gsettings ARGS` in a process of its own; its output without the final newline.
QString gsettings(const QStringList& args)
{
    QProcess run;
    run.start(QStringLiteral("gsettings"), args);
    if (!run.waitForFinished(30000))
        return QStringLiteral("(gsettings hung)");
    EXPECT_EQ(run.exitCode(), 0) << args.join(' ').toStdString() << ": " << run.readAllStandardError().toStdString();
    return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
}
QString entry(const QString& path, const QString& key) { return gsettings({QStringLiteral("get"), entrySchema + QLatin1Char(':') + path, key}); }
void setEntry(const QString& path, const QString& key, const QString& value)
{
    gsettings({QStringLiteral("set"), entrySchema + QLatin1Char(':') + path, key, value});
}
/// A printed string value's text (gsettings quotes with " where the text holds a ').
QString unquoted(QString printed)
{
    if (printed.size() >= 2 && (printed.front() == QLatin1Char('\'') || printed.front() == QLatin1Char('"')) && printed.back() == printed.front())
        printed = printed.mid(1, printed.size() - 2);
    return printed.replace(QStringLiteral("\\'"), QStringLiteral("'"));
}
QString list() { return gsettings({QStringLiteral("get"), listSchema, QStringLiteral("custom-keybindings")}); }
void setList(const QStringList& paths)
{
    QStringList quoted;
    for (const QString& p : paths)
        quoted << QLatin1Char('\'') + p + QLatin1Char('\'');
    gsettings({QStringLiteral("set"), listSchema, QStringLiteral("custom-keybindings"), QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']')});
}
}

// The user's own shortcut (made the way GNOME Settings makes one, at custom0) stays; the toggle's
// is added beside it, once however often it is asked for, and found again; keys another custom
// shortcut holds (in GNOME Settings' <Primary> spelling) and keys GNOME can't bind are refused
// without writing anything.
TEST(WaylandSession, GnomeCustomShortcutLandsInGnomesSettings)
{
    if (qEnvironmentVariable("QUORVEL_WAYLAND_COMPOSITOR") != QLatin1String("mutter"))
        GTEST_SKIP() << "GNOME's settings store runs with mutter (WaylandRoutes.mutter)";
    ASSERT_EQ(qgetenv("GSETTINGS_BACKEND"), QByteArray("dconf")) << "GNOME's own store, as gsd-media-keys reads it";
    ASSERT_TRUE(GnomeCustomShortcut::available());
    const QString users = base + QStringLiteral("custom0/");
    setEntry(users, QStringLiteral("name"), QStringLiteral("Terminal"));
    setEntry(users, QStringLiteral("command"), QStringLiteral("gnome-terminal"));
    setEntry(users, QStringLiteral("binding"), QStringLiteral("<Super>t"));
    setList({users});

    auto none = GnomeCustomShortcut::find();
    ASSERT_TRUE(none.has_value()) << GnomeCustomShortcut::description(none.error()).toStdString();
    EXPECT_FALSE(none->has_value()) << "found a toggle shortcut nobody added";

    const auto added = GnomeCustomShortcut::add(QStringLiteral("<Control><Alt>d"));
    ASSERT_TRUE(added.has_value()) << GnomeCustomShortcut::description(added.error()).toStdString();
    EXPECT_EQ(added->readableKeys(), QStringLiteral("Ctrl+Alt+D"));
    EXPECT_TRUE(added->command.endsWith(QLatin1String(" --toggle-dictation"))) << added->command.toStdString();
    // What the desktop reads: both entries listed, ours whole.
    EXPECT_EQ(list().toStdString(), QStringLiteral("['%1', '%2']").arg(users, added->path).toStdString());
    EXPECT_EQ(entry(added->path, QStringLiteral("binding")), QStringLiteral("'<Control><Alt>d'"));
    EXPECT_EQ(entry(added->path, QStringLiteral("name")), QStringLiteral("'Quorvel dictation'"));
    EXPECT_EQ(unquoted(entry(added->path, QStringLiteral("command"))).toStdString(), GnomeCustomShortcut::toggleCommand().toStdString());
    EXPECT_EQ(entry(users, QStringLiteral("binding")), QStringLiteral("'<Super>t'")) << "the user's shortcut changed";

    // Asked again (a second setup, other keys): the one there is kept, keys and all.
    const auto again = GnomeCustomShortcut::add(QStringLiteral("<Control><Shift>d"));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->path, added->path);
    EXPECT_EQ(again->readableKeys(), QStringLiteral("Ctrl+Alt+D"));
    EXPECT_EQ(list().toStdString(), QStringLiteral("['%1', '%2']").arg(users, added->path).toStdString());
    const auto found = GnomeCustomShortcut::find();
    ASSERT_TRUE(found.has_value() && found->has_value());
    EXPECT_EQ((*found)->path, added->path);

    // Without ours, keys the user's shortcut holds are refused, as are modifiers alone.
    setList({users});
    setEntry(users, QStringLiteral("binding"), QStringLiteral("<Primary><Alt>d"));
    struct Refused {
        const char* keys;
        GnomeCustomShortcut::Error error;
    } refused[] = {{"<Control><Alt>d", GnomeCustomShortcut::Error::keysTaken}, {"<Control>", GnomeCustomShortcut::Error::badKeys},
                   {"", GnomeCustomShortcut::Error::badKeys}};
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.keys);
        const auto result = GnomeCustomShortcut::add(QString::fromLatin1(r.keys));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), r.error) << GnomeCustomShortcut::description(result.error()).toStdString();
        EXPECT_EQ(list().toStdString(), QStringLiteral("['%1']").arg(users).toStdString()) << "written all the same";
    }
}
