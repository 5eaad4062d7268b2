#include "TextProcessing/DictionaryEntry.h"

#include "Platform/JsonCodec.h"
#include "TextProcessing/DictionaryFormats.h"

namespace {
const QString kId = QStringLiteral("id");
const QString kOriginal = QStringLiteral("originalText");
const QString kCorrected = QStringLiteral("correctedText");
const QString kEnabled = QStringLiteral("isEnabled");
const QString kModified = QStringLiteral("lastModified");
const QString kDeleted = QStringLiteral("isDeleted");
}

DictionaryEntry DictionaryEntry::make(const QString& originalText, const QString& correctedText, bool isEnabled, const QUuid& id,
                                      const QDateTime& lastModified)
{
    return DictionaryEntry{id, DictionaryFormats::trimmed(originalText.toLower()), DictionaryFormats::trimmed(correctedText), isEnabled, lastModified};
}

const QList<DictionaryEntry>& DictionaryEntry::examples()
{
    static const QList<DictionaryEntry> list{
        make(QStringLiteral("eye phone"), QStringLiteral("iPhone")),
        make(QStringLiteral("mac book"), QStringLiteral("MacBook")),
        make(QStringLiteral("post gress"), QStringLiteral("PostgreSQL")),
        make(QStringLiteral("kubernetes"), QStringLiteral("Kubernetes")),
        make(QStringLiteral("swift ui"), QStringLiteral("SwiftUI")),
    };
    return list;
}

QJsonObject DictionaryEntry::toJson() const
{
    return QJsonObject{{kId, JsonCodec::uuidText(id)},
                       {kOriginal, originalText},
                       {kCorrected, correctedText},
                       {kEnabled, isEnabled},
                       {kModified, DictionaryFormats::isoText(lastModified)}};
}

std::optional<DictionaryEntry> DictionaryEntry::fromJson(const QJsonValue& value, const QDateTime& readingTime)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    auto id = DictionaryFormats::parseId(o.value(kId));
    if (!id)
        return std::nullopt;
    DictionaryEntry entry{*id, QString(), QString(), true, readingTime};
    auto present = [&](const QString& key) { const QJsonValue v = o.value(key); return !v.isUndefined() && !v.isNull(); };
    if (present(kOriginal)) {
        if (!o.value(kOriginal).isString()) return std::nullopt;
        entry.originalText = o.value(kOriginal).toString();
    }
    if (present(kCorrected)) {
        if (!o.value(kCorrected).isString()) return std::nullopt;
        entry.correctedText = o.value(kCorrected).toString();
    }
    if (present(kEnabled)) {
        if (!o.value(kEnabled).isBool()) return std::nullopt;
        entry.isEnabled = o.value(kEnabled).toBool();
    }
    if (present(kModified)) {
        auto time = o.value(kModified).isString() ? DictionaryFormats::parseIso(o.value(kModified).toString()) : std::nullopt;
        if (!time) return std::nullopt;
        entry.lastModified = *time;
    }
    return entry;
}

QJsonObject SyncableDictionaryEntry::toJson() const
{
    QJsonObject o = entry.toJson();
    o.insert(kDeleted, isDeleted);
    return o;
}

std::optional<SyncableDictionaryEntry> SyncableDictionaryEntry::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    auto id = DictionaryFormats::parseId(o.value(kId));
    const QJsonValue original = o.value(kOriginal), corrected = o.value(kCorrected), enabled = o.value(kEnabled),
                     modified = o.value(kModified), deleted = o.value(kDeleted);
    if (!id || !original.isString() || !corrected.isString() || !enabled.isBool() || !modified.isString() || !deleted.isBool())
        return std::nullopt;
    auto time = DictionaryFormats::parseIso(modified.toString());
    if (!time)
        return std::nullopt;
    return SyncableDictionaryEntry{DictionaryEntry{*id, original.toString(), corrected.toString(), enabled.toBool(), *time}, deleted.toBool()};
}

DictionaryEntry SyncableDictionaryEntry::adopted() const
{
    return DictionaryEntry::make(entry.originalText, entry.correctedText, entry.isEnabled, entry.id, entry.lastModified);
}
