#include "AutoComplete/AutoCompleteAppProfile.h"

#include "AutoComplete/AppIdentity.h"
#include "Platform/SettingsStore.h"
#include "AutoComplete/SettingsTable.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace {
SettingsStore& store(SettingsStore* settings) { return settings ? *settings : SettingsStore::shared(); }

const QHash<QString, QString>& builtInInstructions()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("com.tinyspeck.slackmacgap"), QString()}, {QStringLiteral("com.apple.mail"), QString()},
        {QStringLiteral("com.microsoft.outlook"), QString()}, {QStringLiteral("com.apple.dt.xcode"), QString()},
        {QStringLiteral("com.microsoft.vscode"), QString()}};
    return table;
}
}

QString CursorPositionSources::rawValue(CursorPositionSource source)
{
    switch (source) {
    case CursorPositionSource::none: return QStringLiteral("none");
    case CursorPositionSource::axCaret: return QStringLiteral("axCaret");
    case CursorPositionSource::axTextMarker: return QStringLiteral("axTextMarker");
    case CursorPositionSource::axEstimatedX: return QStringLiteral("axEstimatedX");
    case CursorPositionSource::axLineNumber: return QStringLiteral("axLineNumber");
    case CursorPositionSource::screenshot: return QStringLiteral("screenshot");
    case CursorPositionSource::clickOffset: return QStringLiteral("clickOffset");
    }
    return QStringLiteral("none");
}

std::optional<CursorPositionSource> CursorPositionSources::fromRawValue(const QString& raw)
{
    for (const CursorPositionSource s : {CursorPositionSource::none, CursorPositionSource::axCaret,
                                         CursorPositionSource::axTextMarker, CursorPositionSource::axEstimatedX,
                                         CursorPositionSource::axLineNumber, CursorPositionSource::screenshot,
                                         CursorPositionSource::clickOffset})
        if (rawValue(s) == raw)
            return s;
    return std::nullopt;
}

QString AutoCompleteDisplayModes::rawValue(AutoCompleteDisplayMode mode)
{
    switch (mode) {
    case AutoCompleteDisplayMode::inline_: return QStringLiteral("inline");
    case AutoCompleteDisplayMode::mirrorWindow: return QStringLiteral("mirrorWindow");
    case AutoCompleteDisplayMode::disabled: return QStringLiteral("disabled");
    }
    return QStringLiteral("inline");
}

std::optional<AutoCompleteDisplayMode> AutoCompleteDisplayModes::fromRawValue(const QString& raw)
{
    for (const AutoCompleteDisplayMode m :
         {AutoCompleteDisplayMode::inline_, AutoCompleteDisplayMode::mirrorWindow, AutoCompleteDisplayMode::disabled})
        if (rawValue(m) == raw)
            return m;
    return std::nullopt;
}

const QList<AutoCompleteAppProfile>& AutoCompleteAppProfile::builtInProfiles()
{
    using M = AutoCompleteDisplayMode;
    static const QList<AutoCompleteAppProfile> rows = [] {
        const auto row = [](const char* id, const char* name, M mode, const char* note = nullptr) {
            return AutoCompleteAppProfile{QString::fromUtf8(id), QString::fromUtf8(name), mode,
                                          note ? std::optional<QString>(QString::fromUtf8(note)) : std::nullopt};
        };
        QList<AutoCompleteAppProfile> r = {
            row("com.apple.TextEdit", "TextEdit", M::inline_),
            row("com.apple.Notes", "Notes", M::inline_),
            row("com.apple.mail", "Mail", M::inline_),
            row("com.apple.Safari", "Safari", M::inline_,
                "Inline in native text fields; Web textareas may fall back to keystroke buffer."),
            row("com.apple.iWork.Pages", "Pages", M::inline_),
            row("com.apple.iWork.Keynote", "Keynote", M::inline_),
            row("com.apple.iWork.Numbers", "Numbers", M::inline_),
            row("com.apple.iChat", "Messages", M::inline_),
            row("com.apple.MobileSMS", "Messages", M::inline_),
            row("com.microsoft.Word", "Word", M::inline_),
            row("com.microsoft.Outlook", "Outlook", M::inline_),
            row("com.microsoft.VSCode", "VS Code", M::mirrorWindow,
                "Electron AX coordinates are unreliable; mirror window avoids misaligned ghost text."),
            row("com.microsoft.VSCodeInsiders", "VS Code Insiders", M::mirrorWindow),
            row("com.todesktop.230313mzl4w4u92", "Cursor", M::mirrorWindow, "Electron \u2014 inline positioning is off by Retina scale."),
            row("co.zeit.hyper", "Hyper", M::mirrorWindow),
            row("com.tinyspeck.slackmacgap", "Slack", M::mirrorWindow),
            row("notion.id", "Notion", M::mirrorWindow),
            row("md.obsidian", "Obsidian", M::mirrorWindow),
            row("com.hnc.Discord", "Discord", M::mirrorWindow),
            row("com.figma.Desktop", "Figma", M::mirrorWindow),
            row("com.linear", "Linear", M::mirrorWindow),
            row("com.1password.1password8", "1Password 8", M::disabled,
                "Password manager \u2014 autocomplete must not interact with vault fields."),
            row("com.1password.1password", "1Password 7", M::disabled),
            row("com.apple.SystemPreferences", "System Settings", M::disabled,
                "System pref panes include password fields and sensitive toggles."),
            row("com.apple.systempreferences", "System Settings", M::disabled),
            row("com.apple.keychainaccess", "Keychain Access", M::disabled),
            // The same kinds of apps on Linux, by desktop id and WM_CLASS.
            row("org.gnome.TextEditor", "Text Editor", M::inline_),
            row("org.gnome.gedit", "gedit", M::inline_),
            row("org.kde.kate", "Kate", M::inline_),
            row("org.gnome.Evolution", "Evolution", M::inline_),
            row("org.mozilla.Thunderbird", "Thunderbird", M::inline_),
            row("thunderbird", "Thunderbird", M::inline_),
            row("org.mozilla.firefox", "Firefox", M::inline_,
                "Inline in native text fields; Web textareas may fall back to keystroke buffer."),
            row("firefox", "Firefox", M::inline_),
            row("libreoffice-writer", "LibreOffice Writer", M::inline_),
            row("code", "VS Code", M::mirrorWindow,
                "Electron AX coordinates are unreliable; mirror window avoids misaligned ghost text."),
            row("com.visualstudio.code", "VS Code", M::mirrorWindow),
            row("code-insiders", "VS Code Insiders", M::mirrorWindow),
            row("cursor", "Cursor", M::mirrorWindow),
            row("Hyper", "Hyper", M::mirrorWindow),
            row("slack", "Slack", M::mirrorWindow),
            row("com.slack.Slack", "Slack", M::mirrorWindow),
            row("notion-app", "Notion", M::mirrorWindow),
            row("obsidian", "Obsidian", M::mirrorWindow),
            row("md.obsidian.Obsidian", "Obsidian", M::mirrorWindow),
            row("discord", "Discord", M::mirrorWindow),
            row("com.discordapp.Discord", "Discord", M::mirrorWindow),
            row("figma-linux", "Figma", M::mirrorWindow),
            row("linear", "Linear", M::mirrorWindow),
            row("1password", "1Password", M::disabled,
                "Password manager \u2014 autocomplete must not interact with vault fields."),
            row("1Password", "1Password", M::disabled),
            row("org.keepassxc.KeePassXC", "KeePassXC", M::disabled, "Password manager \u2014 autocomplete must not interact with vault fields."),
            row("KeePassXC", "KeePassXC", M::disabled),
            row("bitwarden", "Bitwarden", M::disabled),
            row("com.bitwarden.desktop", "Bitwarden", M::disabled),
            row("org.gnome.World.Secrets", "Secrets", M::disabled),
            row("org.gnome.seahorse.Application", "Passwords and Keys", M::disabled, "Keyring manager."),
            row("seahorse", "Passwords and Keys", M::disabled),
            row("org.kde.kwalletmanager5", "KWallet Manager", M::disabled),
            row("kwalletmanager5", "KWallet Manager", M::disabled),
            row("org.gnome.Settings", "Settings", M::disabled, "System settings include password fields and sensitive toggles."),
            row("gnome-control-center", "Settings", M::disabled),
            row("systemsettings", "System Settings", M::disabled),
            row("org.kde.systemsettings", "System Settings", M::disabled),
            row("pinentry", "PIN entry", M::disabled, "Passphrase prompt."),
            row("pinentry-gtk-2", "PIN entry", M::disabled),
            row("pinentry-gnome3", "PIN entry", M::disabled),
            row("pinentry-qt", "PIN entry", M::disabled),
            row("Pinentry", "PIN entry", M::disabled),
            row("gcr-prompter", "Keyring prompt", M::disabled),
            row("Gcr-prompter", "Keyring prompt", M::disabled),
            row("polkit-gnome-authentication-agent-1", "Authentication", M::disabled),
        };
        return r;
    }();
    return rows;
}

const AutoCompleteAppProfile* AutoCompleteAppProfile::profileFor(const QString& bundleID)
{
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        const auto& rows = builtInProfiles();
        for (int i = 0; i < rows.size(); ++i)
            h.insert(rows[i].bundleID, i);
        return h;
    }();
    const auto it = index.constFind(bundleID);
    return it == index.constEnd() ? nullptr : &builtInProfiles()[*it];
}

std::optional<AutoCompleteDisplayMode> AutoCompleteAppProfile::storedMode(const QString& bundleID, SettingsStore* settings)
{
    const auto raw = store(settings).lookup(Settings::autoCompleteAppMode(bundleID));
    return raw ? AutoCompleteDisplayModes::fromRawValue(*raw) : std::nullopt;
}

AutoCompleteDisplayMode AutoCompleteAppProfile::effectiveMode(const QString& bundleID, SettingsStore* settings)
{
    if (const auto stored = storedMode(bundleID, settings))
        return *stored;
    if (const AutoCompleteAppProfile* row = profileFor(bundleID))
        return row->mode;
    const auto learned = learnedStrategy(bundleID, settings);
    if (learned == CursorPositionSource::axCaret || learned == CursorPositionSource::axTextMarker)
        return AutoCompleteDisplayMode::inline_;
    if (AppIdentity::isElectronApp(bundleID))
        return AutoCompleteDisplayMode::mirrorWindow;
    return AutoCompleteDisplayMode::inline_;
}

std::optional<CursorPositionSource> AutoCompleteAppProfile::learnedStrategy(const QString& bundleID, SettingsStore* settings)
{
    const auto raw = store(settings).lookup(Settings::autoCompleteLearnedStrategy(bundleID));
    return raw ? CursorPositionSources::fromRawValue(*raw) : std::nullopt;
}

void AutoCompleteAppProfile::recordLearnedStrategy(CursorPositionSource source, const QString& bundleID,
                                                   SettingsStore* settings)
{
    const auto current = learnedStrategy(bundleID, settings);
    const auto isAccessibility = [](std::optional<CursorPositionSource> s) {
        return s == CursorPositionSource::axCaret || s == CursorPositionSource::axTextMarker;
    };
    if (isAccessibility(current) && !isAccessibility(source))
        return;
    store(settings).set(Settings::autoCompleteLearnedStrategy(bundleID), CursorPositionSources::rawValue(source));
}

std::optional<QString> AutoCompleteAppProfile::customInstructions(const QString& bundleID, SettingsStore* settings)
{
    const auto text = store(settings).lookup(Settings::autoCompleteAppInstructions(bundleID.toLower()));
    if (!text || text->isEmpty())
        return std::nullopt;
    return *text;
}

std::optional<QString> AutoCompleteAppProfile::defaultInstructions(const QString& bundleID)
{
    const QString text = builtInInstructions().value(bundleID.toLower());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

void AutoCompleteAppProfile::setCustomInstructions(const std::optional<QString>& text, const QString& bundleID,
                                                   SettingsStore* settings)
{
    const Setting<QString> key = Settings::autoCompleteAppInstructions(bundleID.toLower());
    if (text && !text->isEmpty())
        store(settings).set(key, *text);
    else
        store(settings).remove(key);
}

QStringList AutoCompleteAppProfile::bundleIDsWithInstructions(SettingsStore* settings)
{
    QSet<QString> ids;
    for (auto it = builtInInstructions().constBegin(); it != builtInInstructions().constEnd(); ++it)
        ids.insert(it.key());
    for (const QString& key : store(settings).keys())
        if (QString id; Settings::autoCompleteAppInstructions.owns(key, &id))
            ids.insert(id);
    QStringList sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}
