#include "AutoComplete/EmojiSuggester.h"

#include "Platform/TextUnits.h"

namespace EmojiSuggester {

const QMap<QString, QString>& shortcodes()
{
    // A sorted map: prefix lookups walk the shortcodes in string order.
    static const QMap<QString, QString> map = {
        {QStringLiteral("smile"), QStringLiteral("\U0001F604")},
        {QStringLiteral("blue_heart"), QStringLiteral("\U0001F499")},
        {QStringLiteral("smiley"), QStringLiteral("\U0001F603")},
        {QStringLiteral("green_heart"), QStringLiteral("\U0001F49A")},
        {QStringLiteral("grin"), QStringLiteral("\U0001F601")},
        {QStringLiteral("yellow_heart"), QStringLiteral("\U0001F49B")},
        {QStringLiteral("laughing"), QStringLiteral("\U0001F606")},
        {QStringLiteral("purple_heart"), QStringLiteral("\U0001F49C")},
        {QStringLiteral("joy"), QStringLiteral("\U0001F602")},
        {QStringLiteral("fire"), QStringLiteral("\U0001F525")},
        {QStringLiteral("rofl"), QStringLiteral("\U0001F923")},
        {QStringLiteral("sparkles"), QStringLiteral("\u2728")},
        {QStringLiteral("sweat_smile"), QStringLiteral("\U0001F605")},
        {QStringLiteral("star"), QStringLiteral("\u2B50")},
        {QStringLiteral("wink"), QStringLiteral("\U0001F609")},
        {QStringLiteral("star2"), QStringLiteral("\U0001F31F")},
        {QStringLiteral("blush"), QStringLiteral("\U0001F60A")},
        {QStringLiteral("boom"), QStringLiteral("\U0001F4A5")},
        {QStringLiteral("slight_smile"), QStringLiteral("\U0001F642")},
        {QStringLiteral("zap"), QStringLiteral("\u26A1")},
        {QStringLiteral("upside_down"), QStringLiteral("\U0001F643")},
        {QStringLiteral("tada"), QStringLiteral("\U0001F389")},
        {QStringLiteral("relaxed"), QStringLiteral("\u263A\uFE0F")},
        {QStringLiteral("confetti"), QStringLiteral("\U0001F38A")},
        {QStringLiteral("heart_eyes"), QStringLiteral("\U0001F60D")},
        {QStringLiteral("rocket"), QStringLiteral("\U0001F680")},
        {QStringLiteral("kissing_heart"), QStringLiteral("\U0001F618")},
        {QStringLiteral("100"), QStringLiteral("\U0001F4AF")},
        {QStringLiteral("thinking"), QStringLiteral("\U0001F914")},
        {QStringLiteral("checkered_flag"), QStringLiteral("\U0001F3C1")},
        {QStringLiteral("neutral"), QStringLiteral("\U0001F610")},
        {QStringLiteral("white_check_mark"), QStringLiteral("\u2705")},
        {QStringLiteral("expressionless"), QStringLiteral("\U0001F611")},
        {QStringLiteral("heavy_check_mark"), QStringLiteral("\u2714\uFE0F")},
        {QStringLiteral("unamused"), QStringLiteral("\U0001F612")},
        {QStringLiteral("x"), QStringLiteral("\u274C")},
        {QStringLiteral("roll_eyes"), QStringLiteral("\U0001F644")},
        {QStringLiteral("warning"), QStringLiteral("\u26A0\uFE0F")},
        {QStringLiteral("smirk"), QStringLiteral("\U0001F60F")},
        {QStringLiteral("question"), QStringLiteral("\u2753")},
        {QStringLiteral("grimacing"), QStringLiteral("\U0001F62C")},
        {QStringLiteral("exclamation"), QStringLiteral("\u2757")},
        {QStringLiteral("relieved"), QStringLiteral("\U0001F60C")},
        {QStringLiteral("bulb"), QStringLiteral("\U0001F4A1")},
        {QStringLiteral("pensive"), QStringLiteral("\U0001F614")},
        {QStringLiteral("memo"), QStringLiteral("\U0001F4DD")},
        {QStringLiteral("confused"), QStringLiteral("\U0001F615")},
        {QStringLiteral("pushpin"), QStringLiteral("\U0001F4CC")},
        {QStringLiteral("worried"), QStringLiteral("\U0001F61F")},
        {QStringLiteral("calendar"), QStringLiteral("\U0001F4C5")},
        {QStringLiteral("cry"), QStringLiteral("\U0001F622")},
        {QStringLiteral("email"), QStringLiteral("\U0001F4E7")},
        {QStringLiteral("sob"), QStringLiteral("\U0001F62D")},
        {QStringLiteral("phone"), QStringLiteral("\U0001F4F1")},
        {QStringLiteral("weary"), QStringLiteral("\U0001F629")},
        {QStringLiteral("computer"), QStringLiteral("\U0001F4BB")},
        {QStringLiteral("tired"), QStringLiteral("\U0001F62B")},
        {QStringLiteral("lock"), QStringLiteral("\U0001F512")},
        {QStringLiteral("fearful"), QStringLiteral("\U0001F628")},
        {QStringLiteral("key"), QStringLiteral("\U0001F511")},
        {QStringLiteral("scream"), QStringLiteral("\U0001F631")},
        {QStringLiteral("mag"), QStringLiteral("\U0001F50D")},
        {QStringLiteral("angry"), QStringLiteral("\U0001F620")},
        {QStringLiteral("gear"), QStringLiteral("\u2699\uFE0F")},
        {QStringLiteral("rage"), QStringLiteral("\U0001F621")},
        {QStringLiteral("hourglass"), QStringLiteral("\u23F3")},
        {QStringLiteral("sleeping"), QStringLiteral("\U0001F634")},
        {QStringLiteral("alarm"), QStringLiteral("\u23F0")},
        {QStringLiteral("sunglasses"), QStringLiteral("\U0001F60E")},
        {QStringLiteral("coffee"), QStringLiteral("\u2615")},
        {QStringLiteral("nerd"), QStringLiteral("\U0001F913")},
        {QStringLiteral("pizza"), QStringLiteral("\U0001F355")},
        {QStringLiteral("shush"), QStringLiteral("\U0001F92B")},
        {QStringLiteral("beer"), QStringLiteral("\U0001F37A")},
        {QStringLiteral("thumbsup"), QStringLiteral("\U0001F44D")},
        {QStringLiteral("cake"), QStringLiteral("\U0001F382")},
        {QStringLiteral("thumbsdown"), QStringLiteral("\U0001F44E")},
        {QStringLiteral("gift"), QStringLiteral("\U0001F381")},
        {QStringLiteral("ok_hand"), QStringLiteral("\U0001F44C")},
        {QStringLiteral("eyes"), QStringLiteral("\U0001F440")},
        {QStringLiteral("clap"), QStringLiteral("\U0001F44F")},
        {QStringLiteral("brain"), QStringLiteral("\U0001F9E0")},
        {QStringLiteral("raised_hands"), QStringLiteral("\U0001F64C")},
        {QStringLiteral("skull"), QStringLiteral("\U0001F480")},
        {QStringLiteral("pray"), QStringLiteral("\U0001F64F")},
        {QStringLiteral("ghost"), QStringLiteral("\U0001F47B")},
        {QStringLiteral("muscle"), QStringLiteral("\U0001F4AA")},
        {QStringLiteral("robot"), QStringLiteral("\U0001F916")},
        {QStringLiteral("point_up"), QStringLiteral("\u261D\uFE0F")},
        {QStringLiteral("sun"), QStringLiteral("\u2600\uFE0F")},
        {QStringLiteral("point_right"), QStringLiteral("\U0001F449")},
        {QStringLiteral("moon"), QStringLiteral("\U0001F319")},
        {QStringLiteral("point_left"), QStringLiteral("\U0001F448")},
        {QStringLiteral("rainbow"), QStringLiteral("\U0001F308")},
        {QStringLiteral("wave"), QStringLiteral("\U0001F44B")},
        {QStringLiteral("snowflake"), QStringLiteral("\u2744\uFE0F")},
        {QStringLiteral("v"), QStringLiteral("\u270C\uFE0F")},
        {QStringLiteral("dog"), QStringLiteral("\U0001F436")},
        {QStringLiteral("crossed_fingers"), QStringLiteral("\U0001F91E")},
        {QStringLiteral("cat"), QStringLiteral("\U0001F431")},
        {QStringLiteral("fist"), QStringLiteral("\u270A")},
        {QStringLiteral("rocket_ship"), QStringLiteral("\U0001F680")},
        {QStringLiteral("handshake"), QStringLiteral("\U0001F91D")},
        {QStringLiteral("bug"), QStringLiteral("\U0001F41B")},
        {QStringLiteral("heart"), QStringLiteral("\u2764\uFE0F")},
        {QStringLiteral("snake"), QStringLiteral("\U0001F40D")},
        {QStringLiteral("broken_heart"), QStringLiteral("\U0001F494")},
        {QStringLiteral("unicorn"), QStringLiteral("\U0001F984")},
        {QStringLiteral("sparkling_heart"), QStringLiteral("\U0001F496")},
    };
    return map;
}

std::optional<std::pair<QString, int>> suggest(const QString& typed)
{
    const qsizetype colon = typed.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    if (colon > 0) {
        const QStringList before = TextUnits::graphemes(typed.left(colon));
        if (before.isEmpty() || !before.last().front().isSpace())
            return std::nullopt;
    }
    const QString query = typed.mid(colon + 1);
    const QStringList characters = TextUnits::graphemes(query);
    if (characters.isEmpty() || characters.size() > 32)
        return std::nullopt;
    for (const QString& ch : characters) {
        const QList<uint> scalars = ch.toUcs4();
        const bool allowed = scalars.size() == 1
                             && (QChar::isLetterOrNumber(scalars.first()) || scalars.first() == '_' || scalars.first() == '+' || scalars.first() == '-');
        if (!allowed)
            return std::nullopt;
    }
    const QString key = query.toLower();
    const int length = int(characters.size()) + 1;
    if (const auto it = shortcodes().constFind(key); it != shortcodes().constEnd())
        return std::pair(it.value(), length);
    if (characters.size() < 2)
        return std::nullopt;
    const auto it = shortcodes().lowerBound(key);
    if (it != shortcodes().constEnd() && it.key().startsWith(key))
        return std::pair(it.value(), length);
    return std::nullopt;
}
}
