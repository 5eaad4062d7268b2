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
    return read(value.toObject(), PersonalRecordReader::Form::file, readingTime);
}

std::optional<Snippet> Snippet::read(const QJsonObject& object, PersonalRecordReader::Form form, const QDateTime& readingTime)
{
    PersonalRecordReader r(object, form);
    const auto id = r.id();
    if (!id)
        return std::nullopt;
    // The first present key wins; a present value of another type rejects the record.
    Snippet s{*id, r.text({kTitle, kLegacyTrigger}), r.text({kContent, kLegacyExpansion}), r.text({kDot}), r.text({kTrigger, kLegacyTrigger}),
              r.flag(kEnabled, true), r.time(kModified, readingTime)};
    if (!r.ok())
        return std::nullopt;
    return s;
}

Snippet Snippet::normalised() const { return make(title, content, dotPhrase, voiceTrigger, isEnabled, id, lastModified); }
