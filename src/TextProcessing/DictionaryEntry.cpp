#include "TextProcessing/DictionaryEntry.h"

#include "Platform/JsonCodec.h"
#include "TextProcessing/DictionaryFormats.h"

namespace {
const QString kId = QStringLiteral("id");
const QString kOriginal = QStringLiteral("originalText");
const QString kCorrected = QStringLiteral("correctedText");
const QString kEnabled = QStringLiteral("isEnabled");
const QString kModified = QStringLiteral("lastModified");
}

DictionaryEntry DictionaryEntry::make(const QString& originalText, const QString& correctedText, bool isEnabled, const QUuid& id,
                                      const QDateTime& lastModified)
{
    return DictionaryEntry{id, DictionaryFormats::trimmed(originalText.toLower()), DictionaryFormats::trimmed(correctedText), isEnabled, lastModified};
}

const QList<DictionaryEntry>& DictionaryEntry::examples()
{
    static const QList<DictionaryEntry> list{
        make(QStringLiteral("get hub"), QStringLiteral("GitHub")),
        make(QStringLiteral("libre office"), QStringLiteral("LibreOffice")),
        make(QStringLiteral("post gress"), QStringLiteral("PostgreSQL")),
        make(QStringLiteral("kubernetes"), QStringLiteral("Kubernetes")),
        make(QStringLiteral("pie torch"), QStringLiteral("PyTorch")),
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
    return read(value.toObject(), PersonalRecordReader::Form::file, readingTime);
}

std::optional<DictionaryEntry> DictionaryEntry::read(const QJsonObject& object, PersonalRecordReader::Form form, const QDateTime& readingTime)
{
    PersonalRecordReader r(object, form);
    const auto id = r.id();
    if (!id)
        return std::nullopt;
    DictionaryEntry entry{*id, r.text({kOriginal}), r.text({kCorrected}), r.flag(kEnabled, true), r.time(kModified, readingTime)};
    if (!r.ok())
        return std::nullopt;
    return entry;
}

DictionaryEntry DictionaryEntry::normalised() const { return make(originalText, correctedText, isEnabled, id, lastModified); }
