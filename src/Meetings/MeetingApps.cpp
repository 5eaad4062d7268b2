#include "Meetings/MeetingApps.h"

#include <QHash>

namespace MeetingApps {

const QList<Entry>& table()
{
    static const QList<Entry> entries = [] {
        QList<Entry> t{
            {"us.zoom.xos", "Zoom", {"zoom", "zoom.real", "ZoomLauncher", "zoom-client", "us.zoom.Zoom"}},
            {"com.google.Chrome", "Google Meet (Chrome)", {"google-chrome", "google-chrome-stable", "chrome", "com.google.Chrome"}},
            {"com.apple.Safari", "Safari", {}},
            {"com.microsoft.teams", "Microsoft Teams", {"teams", "com.microsoft.teams"}},
            {"com.microsoft.teams2", "Microsoft Teams", {"teams-for-linux", "com.github.IsmaelMartinez.teams_for_linux"}},
            {"com.cisco.webexmeetingsapp", "Webex", {"CiscoCollabHost", "webex", "com.cisco.webex", "com.cisco.webexmeetingsapp"}},
            {"com.slack.Slack", "Slack", {"slack", "com.slack.Slack"}},
            {"com.discord.Discord", "Discord", {"Discord", "com.discordapp.Discord", "com.discord.Discord"}},
            {"com.brave.Browser", "Brave", {"brave", "brave-browser", "brave-browser-stable", "com.brave.Browser"}},
            {"org.mozilla.firefox", "Firefox", {"firefox", "firefox-esr", "firefox-bin", "org.mozilla.firefox"}},
            {"com.apple.FaceTime", "FaceTime", {}},
        };
        for (Entry& e : t)
            for (QString& n : e.linuxNames)
                n = n.toLower();
        return t;
    }();
    return entries;
}

QStringList linuxNames(const QString& bundleId)
{
    for (const Entry& e : table())
        if (e.bundleId == bundleId)
            return e.linuxNames;
    return {};
}

const Entry* entryFor(const QString& name)
{
    static const QHash<QString, const Entry*> byName = [] {
        QHash<QString, const Entry*> index;
        for (const Entry& e : table())
            for (const QString& n : e.linuxNames)
                index.insert(n, &e);
        return index;
    }();
    QString key = name.trimmed().toLower();
    if (key.endsWith(QLatin1String(".desktop")))
        key.chop(8);
    return byName.value(key, nullptr);
}

}
