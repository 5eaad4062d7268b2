#include "AutoComplete/PromptContext.h"

#include "AutoComplete/SuggestionTextChecks.h"

#include <QUrl>

using namespace SuggestionTextChecks;

namespace PromptContextRules {

AppKind appKind(const std::optional<QString>& bundleId)
{
    if (!bundleId || bundleId->isEmpty())
        return AppKind::other;
    const QString id = bundleId->toLower();
    struct Kind {
        AppKind kind;
        QStringList prefixes;
        QSet<QString> linuxIds;
    };
    static const QList<Kind> kinds = {
        {AppKind::code,
         {QStringLiteral("com.apple.dt.xcode"), QStringLiteral("com.microsoft.vscode"), QStringLiteral("com.jetbrains."),
          QStringLiteral("com.sublimetext."), QStringLiteral("com.panic.nova"), QStringLiteral("io.cursor."),
          QStringLiteral("jetbrains-")},
         {QStringLiteral("code"), QStringLiteral("code-oss"), QStringLiteral("code-insiders"),
          QStringLiteral("com.visualstudio.code"), QStringLiteral("codium"), QStringLiteral("vscodium"),
          QStringLiteral("com.vscodium.codium"), QStringLiteral("cursor"), QStringLiteral("sublime_text"),
          QStringLiteral("org.gnome.builder"), QStringLiteral("dev.zed.zed"), QStringLiteral("zed"),
          QStringLiteral("org.kde.kdevelop"), QStringLiteral("qtcreator"), QStringLiteral("org.qt-project.qtcreator")}},
        {AppKind::mail,
         {QStringLiteral("com.apple.mail"), QStringLiteral("com.readdle.smartemail"), QStringLiteral("com.airmailapp.airmail"),
          QStringLiteral("com.microsoft.outlook")},
         {QStringLiteral("org.gnome.evolution"), QStringLiteral("evolution"), QStringLiteral("org.mozilla.thunderbird"),
          QStringLiteral("thunderbird"), QStringLiteral("org.kde.kmail2"), QStringLiteral("kmail"),
          QStringLiteral("org.gnome.geary"), QStringLiteral("geary"), QStringLiteral("mailspring")}},
        {AppKind::chat,
         {QStringLiteral("com.tinyspeck.slackmacgap"), QStringLiteral("com.microsoft.teams"), QStringLiteral("com.hnc.discord"),
          QStringLiteral("com.apple.mobilesms"), QStringLiteral("ru.keepcoder.telegram"), QStringLiteral("net.whatsapp.whatsapp")},
         {QStringLiteral("slack"), QStringLiteral("com.slack.slack"), QStringLiteral("discord"),
          QStringLiteral("com.discordapp.discord"), QStringLiteral("teams-for-linux"), QStringLiteral("org.telegram.desktop"),
          QStringLiteral("telegramdesktop"), QStringLiteral("signal"), QStringLiteral("org.signal.signal"),
          QStringLiteral("im.riot.riot"), QStringLiteral("element"), QStringLiteral("whatsapp-for-linux")}},
    };
    for (const Kind& k : kinds) {
        for (const QString& p : k.prefixes)
            if (id.startsWith(p))
                return k.kind;
        if (k.linuxIds.contains(id))
            return k.kind;
    }
    return AppKind::other;
}

QString activityLine(const QString& appName, const QString& label, const QString& lowercasedBundleId,
                     const std::optional<QString>& screenText)
{
    const QString place = label.isEmpty() ? appName : appName + QStringLiteral(" \u2014 ") + label;
    const bool mailApp = lowercasedBundleId.contains(QStringLiteral("mail")) || lowercasedBundleId.contains(QStringLiteral("outlook"))
        || lowercasedBundleId.contains(QStringLiteral("thunderbird")) || lowercasedBundleId.contains(QStringLiteral("evolution"))
        || lowercasedBundleId.contains(QStringLiteral("geary"));
    static const QStringList webMailHosts = {QStringLiteral("mail.google.com"), QStringLiteral("outlook.live.com"),
                                             QStringLiteral("outlook.office.com"), QStringLiteral("mail.proton.me")};
    bool webMail = false;
    for (const QString& h : webMailHosts)
        webMail = webMail || label.contains(h);
    const QString screen = screenText ? screenText->toLower() : QString();
    const auto any = [&](std::initializer_list<const char*> words) {
        for (const char* w : words)
            if (screen.contains(QLatin1String(w)))
                return true;
        return false;
    };
    const bool email = mailApp || webMail || any({"subject:", "re:", "fwd:", "from:"});
    const bool reply = any({"re:", "> ", "wrote:", "to me"})
        || (screen.contains(QStringLiteral("on ")) && screen.contains(QStringLiteral(" wrote")));
    if (!email)
        return QStringLiteral("typing in ") + place;
    return (reply ? QStringLiteral("replying to an email in ") : QStringLiteral("composing an email in ")) + place;
}

std::optional<QString> labelForUrl(const QString& text)
{
    const QUrl url(text);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString host = url.host();
    for (const QString& component : url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component.size() <= 40)
            return host + QLatin1Char('/') + component;
        return host;
    }
    return host;
}

std::optional<QString> labelForWindowTitle(const QString& title)
{
    const QString t = trimmed(title);
    if (t.isEmpty() || scalars(t).size() > 80)
        return std::nullopt;
    return QLatin1Char('"') + t + QLatin1Char('"');
}

QSet<QString> significantTokens(const QString& text, int minimumLength)
{
    QSet<QString> tokens;
    std::u32string current;
    const auto flush = [&] {
        if (int(current.size()) >= minimumLength)
            tokens.insert(fromScalars(current));
        current.clear();
    };
    for (const char32_t c : scalars(text.toLower())) {
        if (isAlphanumeric(c))
            current.push_back(c);
        else
            flush();
    }
    flush();
    return tokens;
}

std::optional<QString> relevantClipboard(const QString& clipboard, const QString& typed)
{
    const QString clip = trimmed(clipboard);
    if (clip.isEmpty())
        return std::nullopt;
    const QSet<QString> typedTokens = significantTokens(lastCharacters(typed, 400), 3);
    if (typedTokens.isEmpty())
        return clip;
    if (!significantTokens(clip, 3).intersects(typedTokens))
        return std::nullopt;
    const QStringList lines = clip.split(QLatin1Char('\n'));
    if (lines.size() < 4)
        return clip;
    QStringList kept;
    for (const QString& line : lines)
        if (significantTokens(line, 3).intersects(typedTokens))
            kept << line;
    return kept.join(QLatin1Char('\n'));
}

PromptEntityLists mentionedEntities(const PromptEntityLists& learned, const QString& typed,
                                    const std::optional<QString>& screenText)
{
    const QString text = (typed + QLatin1Char(' ') + screenText.value_or(QString())).toLower();
    const auto keep = [&](const QStringList& list) {
        QStringList out;
        for (const QString& e : list) {
            const QString lower = e.toLower();
            if (scalars(lower).size() >= 3 && text.contains(lower))
                out << e;
        }
        return out;
    };
    return {keep(learned.people), keep(learned.organizations), keep(learned.places), keep(learned.emails),
            keep(learned.dates)};
}

PromptEntityLists mergeEntities(const PromptEntityLists& extracted, const PromptEntityLists& mentioned, int limit)
{
    const auto merge = [&](const QStringList& a, const QStringList& b) {
        QStringList out;
        QSet<QString> seen;
        for (const QString& e : a + b) {
            if (out.size() >= limit)
                break;
            if (seen.contains(e.toLower()))
                continue;
            seen.insert(e.toLower());
            out << e;
        }
        return out;
    };
    return {merge(extracted.people, mentioned.people), merge(extracted.organizations, mentioned.organizations),
            merge(extracted.places, mentioned.places), merge(extracted.emails, mentioned.emails),
            merge(extracted.dates, mentioned.dates)};
}

QString knownNamesLine(const PromptEntityLists& lists)
{
    QStringList parts;
    const auto add = [&](const char* label, const QStringList& list) {
        if (!list.isEmpty())
            parts << QLatin1String(label) + list.join(QStringLiteral(", "));
    };
    add("People: ", lists.people);
    add("Organizations: ", lists.organizations);
    add("Places: ", lists.places);
    add("Emails: ", lists.emails);
    add("Dates: ", lists.dates);
    if (parts.isEmpty())
        return {};
    return QStringLiteral("Known names \u2014 ") + parts.join(QStringLiteral("; "));
}
}
