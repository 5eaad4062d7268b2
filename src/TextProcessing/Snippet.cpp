#include "TextProcessing/Snippet.h"

#include "Platform/JsonCodec.h"
#include "TextProcessing/DictionaryFormats.h"

namespace {
const QString kId = QStringLiteral("id");
const QString kTitle = QStringLiteral("title");
const QString kContent = QStringLiteral("content");
const QString kDot = QStringLiteral("dotPhrase");
const QString kTrigger = QStringLiteral("voiceTrigger");
const QString kEnabled = QStringLiteral("isEnabled");
const QString kModified = QStringLiteral("lastModified");
const QString kDeleted = QStringLiteral("isDeleted");
const QString kLegacyTrigger = QStringLiteral("triggerPhrase");
const QString kLegacyExpansion = QStringLiteral("expansion");
}

Snippet Snippet::make(const QString& title, const QString& content, const QString& dotPhrase, const QString& voiceTrigger, bool isEnabled,
                      const QUuid& id, const QDateTime& lastModified)
{
    QString dot = dotPhrase.toLower();
    dot.remove(QLatin1Char(' '));
    if (!dot.isEmpty() && !dot.startsWith(QLatin1Char('.')))
        dot.prepend(QLatin1Char('.'));
    return Snippet{id, DictionaryFormats::trimmed(title), DictionaryFormats::trimmed(content), dot,
                   DictionaryFormats::trimmed(voiceTrigger.toLower()), isEnabled, lastModified};
}

const QList<Snippet>& Snippet::examples()
{
    static const QList<Snippet> list{
        make(QStringLiteral("My LinkedIn"), QStringLiteral("https://www.linkedin.com/in/your-profile"), QStringLiteral(".li"), QStringLiteral("add my linkedin")),
        make(QStringLiteral("My Email"), QStringLiteral("you@example.com"), QStringLiteral(".em"), QStringLiteral("add my email")),
        make(QStringLiteral("My Calendly"), QStringLiteral("calendly.com/your-name/30min"), QStringLiteral(".cal"), QStringLiteral("add my calendly")),
        make(QStringLiteral("Intro Email"), QStringLiteral("Hey, would love to find some time to chat. Let me know what works for you!"),
             QStringLiteral(".intro"), QStringLiteral("add intro email")),
    };
    return list;
}

QJsonObject Snippet::toJson() const
{
    return QJsonObject{{kId, JsonCodec::uuidText(id)},       {kTitle, title},         {kContent, content},
                       {kDot, dotPhrase},                     {kTrigger, voiceTrigger}, {kEnabled, isEnabled},
                       {kModified, DictionaryFormats::isoText(lastModified)}};
}

std::optional<Snippet> Snippet::fromJson(const QJsonValue& value, const QDateTime& readingTime)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    auto id = DictionaryFormats::parseId(o.value(kId));
    if (!id)
        return std::nullopt;
    bool ok = true;
    // The first present key wins; a present value of another type rejects the record.
    auto text = [&](std::initializer_list<QString> keys) {
        for (const QString& key : keys) {
            const QJsonValue v = o.value(key);
            if (v.isUndefined() || v.isNull())
                continue;
            if (!v.isString()) {
                ok = false;
                return QString();
            }
            return v.toString();
        }
        return QString();
    };
    Snippet s{*id, text({kTitle, kLegacyTrigger}), text({kContent, kLegacyExpansion}), text({kDot}), text({kTrigger, kLegacyTrigger}),
              true, readingTime};
    const QJsonValue enabled = o.value(kEnabled);
    if (!enabled.isUndefined() && !enabled.isNull()) {
        if (!enabled.isBool()) return std::nullopt;
        s.isEnabled = enabled.toBool();
    }
    const QJsonValue modified = o.value(kModified);
    if (!modified.isUndefined() && !modified.isNull()) {
        auto time = modified.isString() ? DictionaryFormats::parseIso(modified.toString()) : std::nullopt;
        if (!time) return std::nullopt;
        s.lastModified = *time;
    }
    if (!ok)
        return std::nullopt;
    return s;
}

QJsonObject SyncableSnippet::toJson() const
{
    QJsonObject o = snippet.toJson();
    o.insert(kDeleted, isDeleted);
    return o;
}

std::optional<SyncableSnippet> SyncableSnippet::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    auto id = DictionaryFormats::parseId(o.value(kId));
    for (const QString& key : {kTitle, kContent, kDot, kTrigger, kModified})
        if (!o.value(key).isString())
            return std::nullopt;
    if (!id || !o.value(kEnabled).isBool() || !o.value(kDeleted).isBool())
        return std::nullopt;
    auto time = DictionaryFormats::parseIso(o.value(kModified).toString());
    if (!time)
        return std::nullopt;
    return SyncableSnippet{Snippet{*id, o.value(kTitle).toString(), o.value(kContent).toString(), o.value(kDot).toString(),
                                   o.value(kTrigger).toString(), o.value(kEnabled).toBool(), *time},
                           o.value(kDeleted).toBool()};
}

Snippet SyncableSnippet::adopted() const
{
    return Snippet::make(snippet.title, snippet.content, snippet.dotPhrase, snippet.voiceTrigger, snippet.isEnabled, snippet.id, snippet.lastModified);
}
