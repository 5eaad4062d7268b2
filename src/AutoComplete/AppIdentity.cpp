#include "AutoComplete/AppIdentity.h"

#include "AutoComplete/SuggestionTextChecks.h"

namespace AppIdentity {

const QSet<QString>& terminalBundleIds()
{
    static const QSet<QString> ids = {
        // macOS identifiers
        QStringLiteral("com.apple.Terminal"), QStringLiteral("com.googlecode.iterm2"),
        QStringLiteral("com.mitchellh.ghostty"), QStringLiteral("dev.warp.Warp-Stable"), QStringLiteral("dev.warp.Warp"),
        QStringLiteral("net.kovidgoyal.kitty"), QStringLiteral("org.alacritty"), QStringLiteral("com.github.wez.wezterm"),
        QStringLiteral("co.zeit.hyper"), QStringLiteral("org.tabby"),
        // the same terminals and the common Linux ones, by desktop id and WM_CLASS
        QStringLiteral("org.gnome.Terminal"), QStringLiteral("gnome-terminal-server"), QStringLiteral("Gnome-terminal"),
        QStringLiteral("org.gnome.Console"), QStringLiteral("kgx"), QStringLiteral("org.gnome.Ptyxis"),
        QStringLiteral("org.kde.konsole"), QStringLiteral("konsole"), QStringLiteral("xterm"), QStringLiteral("XTerm"),
        QStringLiteral("UXTerm"), QStringLiteral("kitty"), QStringLiteral("Alacritty"), QStringLiteral("org.wezfurlong.wezterm"),
        QStringLiteral("ghostty"), QStringLiteral("dev.warp.Warp"), QStringLiteral("Hyper"), QStringLiteral("Tabby"),
        QStringLiteral("com.gexperts.Tilix"), QStringLiteral("Tilix"), QStringLiteral("xfce4-terminal"),
        QStringLiteral("org.xfce.terminal"), QStringLiteral("foot"), QStringLiteral("terminator"),
        QStringLiteral("Terminator"), QStringLiteral("lxterminal"), QStringLiteral("qterminal")};
    return ids;
}

const QSet<QString>& chromiumBrowserBundleIds()
{
    static const QSet<QString> ids = {
        QStringLiteral("com.google.Chrome"), QStringLiteral("com.google.Chrome.canary"),
        QStringLiteral("com.google.Chrome.beta"), QStringLiteral("com.google.Chrome.dev"),
        QStringLiteral("org.chromium.Chromium"), QStringLiteral("com.microsoft.edgemac"),
        QStringLiteral("com.microsoft.edgemac.Beta"), QStringLiteral("com.microsoft.edgemac.Canary"),
        QStringLiteral("com.microsoft.edgemac.Dev"), QStringLiteral("com.brave.Browser"),
        QStringLiteral("com.brave.Browser.beta"), QStringLiteral("com.brave.Browser.nightly"),
        QStringLiteral("com.vivaldi.Vivaldi"), QStringLiteral("com.operasoftware.Opera"),
        QStringLiteral("com.operasoftware.OperaGX"), QStringLiteral("company.thebrowser.Browser"),
        QStringLiteral("company.thebrowser.dia"),
        QStringLiteral("google-chrome"), QStringLiteral("Google-chrome"), QStringLiteral("google-chrome-beta"),
        QStringLiteral("google-chrome-unstable"), QStringLiteral("chromium"), QStringLiteral("Chromium"),
        QStringLiteral("chromium-browser"), QStringLiteral("microsoft-edge"), QStringLiteral("Microsoft-edge"),
        QStringLiteral("microsoft-edge-beta"), QStringLiteral("microsoft-edge-dev"), QStringLiteral("brave-browser"),
        QStringLiteral("Brave-browser"), QStringLiteral("vivaldi-stable"), QStringLiteral("Vivaldi-stable"),
        QStringLiteral("opera"), QStringLiteral("Opera")};
    return ids;
}

const QStringList& electronBundleIdPrefixes()
{
    static const QStringList prefixes = {
        QStringLiteral("com.microsoft.VSCode"), QStringLiteral("com.microsoft.VSCodeInsiders"),
        QStringLiteral("com.github.atom"), QStringLiteral("com.hnc.Discord"), QStringLiteral("com.tinyspeck.slackmacgap"),
        QStringLiteral("com.spotify.client"), QStringLiteral("com.figma.Desktop"), QStringLiteral("com.notion.id"),
        QStringLiteral("com.linear."), QStringLiteral("com.1password."), QStringLiteral("com.obsidian."),
        QStringLiteral("io.cursor.")};
    return prefixes;
}

const QSet<QString>& linuxElectronAppIds()
{
    static const QSet<QString> ids = {
        QStringLiteral("code"), QStringLiteral("Code"), QStringLiteral("code-oss"), QStringLiteral("code-insiders"),
        QStringLiteral("Code - Insiders"), QStringLiteral("com.visualstudio.code"), QStringLiteral("codium"),
        QStringLiteral("VSCodium"), QStringLiteral("com.vscodium.codium"), QStringLiteral("cursor"),
        QStringLiteral("Cursor"), QStringLiteral("windsurf"), QStringLiteral("discord"), QStringLiteral("com.discordapp.Discord"),
        QStringLiteral("slack"), QStringLiteral("Slack"), QStringLiteral("com.slack.Slack"), QStringLiteral("spotify"),
        QStringLiteral("Spotify"), QStringLiteral("com.spotify.Client"), QStringLiteral("figma-linux"),
        QStringLiteral("io.github.Figma_Linux.figma_linux"), QStringLiteral("notion-app"), QStringLiteral("obsidian"),
        QStringLiteral("md.obsidian.Obsidian"), QStringLiteral("1password"), QStringLiteral("1Password"),
        QStringLiteral("linear"), QStringLiteral("atom")};
    return ids;
}

bool isElectronApp(const QString& bundleId)
{
    for (const QString& prefix : electronBundleIdPrefixes())
        if (bundleId.startsWith(prefix))
            return true;
    if (linuxElectronAppIds().contains(bundleId))
        return true;
    return bundleId.toLower().contains(QStringLiteral("electron"));
}

namespace {
bool matchesEntryOrPrefix(const QString& bundleId, const QStringList& entries)
{
    for (const QString& e : entries)
        if (bundleId == e || bundleId.startsWith(e))
            return true;
    return false;
}
const QSet<QString>& linuxCodeEditorIds()
{
    static const QSet<QString> ids = {
        QStringLiteral("code"), QStringLiteral("Code"), QStringLiteral("code-oss"), QStringLiteral("code-insiders"),
        QStringLiteral("Code - Insiders"), QStringLiteral("com.visualstudio.code"), QStringLiteral("codium"),
        QStringLiteral("VSCodium"), QStringLiteral("com.vscodium.codium"), QStringLiteral("cursor"),
        QStringLiteral("Cursor"), QStringLiteral("windsurf"), QStringLiteral("Windsurf")};
    return ids;
}
}

bool isVSCodeLikeEditor(const QString& bundleId)
{
    static const QStringList entries = {QStringLiteral("com.microsoft.VSCode"), QStringLiteral("com.microsoft.VSCodeInsiders"),
                                        QStringLiteral("com.todesktop.230313mzl4w4u92"), QStringLiteral("io.cursor."),
                                        QStringLiteral("com.exafunction.windsurf")};
    return matchesEntryOrPrefix(bundleId, entries) || linuxCodeEditorIds().contains(bundleId);
}

bool isMultiPanelIDE(const QString& bundleId)
{
    static const QStringList entries = {QStringLiteral("com.microsoft.VSCode"), QStringLiteral("com.microsoft.VSCodeInsiders"),
                                        QStringLiteral("com.todesktop.230313mzl4w4u92"), QStringLiteral("io.cursor."),
                                        QStringLiteral("com.github.atom"), QStringLiteral("com.zed.dev"),
                                        QStringLiteral("com.exafunction.windsurf")};
    static const QSet<QString> linuxIds = {QStringLiteral("atom"), QStringLiteral("dev.zed.Zed"), QStringLiteral("zed"),
                                        QStringLiteral("Zed")};
    return matchesEntryOrPrefix(bundleId, entries) || linuxCodeEditorIds().contains(bundleId) || linuxIds.contains(bundleId);
}

std::optional<int> typedTextAnchorOffset(const QString& value, const QString& typed)
{
    const QString line = SuggestionTextChecks::trimSpacesAndTabs(typed.split(QLatin1Char('\n')).last());
    if (SuggestionTextChecks::scalars(line).size() < 3)
        return std::nullopt;
    const qsizetype at = value.lastIndexOf(line);
    if (at < 0)
        return std::nullopt;
    return int(at + line.size());
}
}
