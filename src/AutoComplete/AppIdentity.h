#pragma once
// What autocomplete knows about an app from its identifier. On this desktop an app's
// identifier is its desktop-file id ("org.gnome.TextEditor"), else its WM_CLASS class
// ("Alacritty"); the built-in tables hold the macOS identifiers of the same apps (kept for the
// settings and stores that carry them) plus the Linux identifiers of those apps. Matching is
// case-sensitive unless a function says otherwise.

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace AppIdentity {
/// Terminals: the accessibility value of their text area is the whole terminal buffer.
const QSet<QString>& terminalBundleIds();
/// Chromium-based browsers, whose accessibility tree is woken up on activation.
const QSet<QString>& chromiumBrowserBundleIds();
/// Identifier prefixes of Electron apps (macOS identifiers).
const QStringList& electronBundleIdPrefixes();
/// Linux identifiers of the same Electron apps (matched by equality).
const QSet<QString>& linuxElectronAppIds();

/// True for an Electron app: by prefix, by a Linux id, or "electron" in the lowercased id.
bool isElectronApp(const QString& bundleId);
/// Code editors whose text the accessibility API often hides (VS Code and its forks).
bool isVSCodeLikeEditor(const QString& bundleId);
/// Editors with several panels, where a screen reading around the field comes out garbled.
bool isMultiPanelIDE(const QString& bundleId);

/// Where the caret is in a terminal buffer: the UTF-16 offset of the end of the last
/// occurrence of the last typed line (3+ characters after trimming spaces and tabs).
std::optional<int> typedTextAnchorOffset(const QString& value, const QString& typed);
}
