#include "Assistant/WorkJournalProbe.h"

#include <QSet>
#include <QStringList>
#include <algorithm>

#include "Platform/TextUnits.h"

namespace {

const QSet<QString>& browsers()
{
    static const QSet<QString> ids = {
        QStringLiteral("com.apple.Safari"), QStringLiteral("com.apple.SafariTechnologyPreview"),
        QStringLiteral("com.google.Chrome"), QStringLiteral("com.google.Chrome.beta"), QStringLiteral("com.google.Chrome.canary"),
        QStringLiteral("company.thebrowser.Browser"), QStringLiteral("org.mozilla.firefox"), QStringLiteral("com.brave.Browser"),
        QStringLiteral("com.microsoft.edgemac"), QStringLiteral("com.vivaldi.Vivaldi"), QStringLiteral("com.operasoftware.Opera"),
        // Linux desktop-file ids and WM_CLASS classes of the same browsers
        QStringLiteral("firefox"), QStringLiteral("firefox-esr"), QStringLiteral("Firefox"), QStringLiteral("firefox_firefox"),
        QStringLiteral("google-chrome"), QStringLiteral("Google-chrome"), QStringLiteral("google-chrome-beta"),
        QStringLiteral("chromium"), QStringLiteral("chromium-browser"), QStringLiteral("Chromium"), QStringLiteral("org.chromium.Chromium"),
        QStringLiteral("microsoft-edge"), QStringLiteral("Microsoft-edge"), QStringLiteral("vivaldi-stable"), QStringLiteral("Vivaldi-stable"),
        QStringLiteral("opera"), QStringLiteral("Opera"), QStringLiteral("epiphany"), QStringLiteral("org.gnome.Epiphany"),
        QStringLiteral("librewolf"), QStringLiteral("io.gitlab.librewolf-community"),
    };
    return ids;
}

const QSet<QString>& chromiumBrowsers()
{
    static const QSet<QString> ids = {
        QStringLiteral("com.google.Chrome"), QStringLiteral("com.google.Chrome.canary"), QStringLiteral("com.google.Chrome.beta"),
        QStringLiteral("com.google.Chrome.dev"), QStringLiteral("org.chromium.Chromium"), QStringLiteral("com.microsoft.edgemac"),
        QStringLiteral("com.microsoft.edgemac.Beta"), QStringLiteral("com.microsoft.edgemac.Canary"),
        QStringLiteral("com.microsoft.edgemac.Dev"), QStringLiteral("com.brave.Browser"), QStringLiteral("com.brave.Browser.beta"),
        QStringLiteral("com.brave.Browser.nightly"), QStringLiteral("com.vivaldi.Vivaldi"), QStringLiteral("com.operasoftware.Opera"),
        QStringLiteral("com.operasoftware.OperaGX"), QStringLiteral("company.thebrowser.Browser"), QStringLiteral("company.thebrowser.dia"),
        QStringLiteral("google-chrome"), QStringLiteral("Google-chrome"), QStringLiteral("google-chrome-beta"),
        QStringLiteral("google-chrome-unstable"), QStringLiteral("chromium"), QStringLiteral("chromium-browser"),
        QStringLiteral("Chromium"), QStringLiteral("microsoft-edge"), QStringLiteral("Microsoft-edge"),
        QStringLiteral("brave-browser"), QStringLiteral("Brave-browser"), QStringLiteral("vivaldi-stable"), QStringLiteral("opera"),
    };
    return ids;
}

const QStringList markers = {
    QStringLiteral("incognito"), QStringLiteral("private browsing"), QStringLiteral("inprivate"), QStringLiteral("(private)"),
    QString::fromUtf8("\u2014 private"), QStringLiteral("- private"), QStringLiteral("private window"),
};

}

namespace WorkJournalRules {

QString rawValue(WorkJournalSkipReason reason)
{
    switch (reason) {
    case WorkJournalSkipReason::off: return QStringLiteral("off");
    case WorkJournalSkipReason::paused: return QStringLiteral("paused");
    case WorkJournalSkipReason::idle: return QStringLiteral("idle");
    case WorkJournalSkipReason::noFrontApp: return QStringLiteral("no_front_app");
    case WorkJournalSkipReason::ownApp: return QStringLiteral("own_app");
    case WorkJournalSkipReason::excludedApp: return QStringLiteral("excluded_app");
    case WorkJournalSkipReason::secureField: return QStringLiteral("secure_field");
    case WorkJournalSkipReason::privateWindow: return QStringLiteral("private_window");
    }
    return {};
}

std::optional<WorkJournalSkipReason> skipReason(const QString& raw)
{
    for (int i = 0; i <= static_cast<int>(WorkJournalSkipReason::privateWindow); ++i)
        if (rawValue(static_cast<WorkJournalSkipReason>(i)) == raw)
            return static_cast<WorkJournalSkipReason>(i);
    return std::nullopt;
}

QString prefixCharacters(const QString& text, qsizetype count) { return TextUnits::prefixGraphemes(text, count); }

qsizetype characterCount(const QString& text) { return TextUnits::graphemeCount(text); }

bool isChromiumBrowser(const QString& bundleID) { return chromiumBrowsers().contains(bundleID); }

bool isPrivateWindow(const QString& bundleID, const std::optional<QString>& title)
{
    if (!title)
        return false;
    const QString lowered = title->toLower();
    if (lowered.isEmpty())
        return false;
    if (!browsers().contains(bundleID) && !bundleID.toLower().contains(QLatin1String("browser")))
        return false;
    for (const QString& marker : markers)
        if (lowered.contains(marker))
            return true;
    return false;
}

QString focusExcerpt(const QString& text, std::optional<qint64> caretLocation)
{
    constexpr qsizetype limit = 500;
    const QString trimmed = text.trimmed();
    if (TextUnits::graphemeCount(trimmed) <= limit)
        return trimmed;
    if (!caretLocation || *caretLocation < 0 || *caretLocation > text.size())
        return TextUnits::suffixGraphemes(trimmed, limit);
    const qsizetype caret = static_cast<qsizetype>(*caretLocation);
    const qsizetype c = TextUnits::graphemeCount(text.left(caret));
    if (TextUnits::utf16IndexOfGrapheme(text, c) != caret) // inside a character of several code units
        return TextUnits::suffixGraphemes(trimmed, limit);
    const qsizetype n = TextUnits::graphemeCount(text);
    const qsizetype start = std::max<qsizetype>(0, std::min(n - limit, c - 250));
    const qsizetype from = TextUnits::utf16IndexOfGrapheme(text, start);
    return TextUnits::prefixGraphemes(text.mid(from), limit).trimmed();
}

}
