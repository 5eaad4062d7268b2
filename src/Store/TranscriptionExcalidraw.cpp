#include "Store/TranscriptionExcalidraw.h"

#include "Platform/JsonCodec.h"

QJsonObject TranscriptionExcalidraw::toJson() const
{
    QJsonObject o{{QStringLiteral("schemaVersion"), schemaVersion},
                  {QStringLiteral("documentJSON"), JsonCodec::bytesValue(documentJSON)},
                  {QStringLiteral("updatedAt"), JsonCodec::dateValue(updatedAt)}};
    if (modelUsed)
        o.insert(QStringLiteral("modelUsed"), *modelUsed);
    return o;
}

std::optional<TranscriptionExcalidraw> TranscriptionExcalidraw::fromJson(const QJsonObject& o)
{
    auto version = JsonCodec::integer(o, QStringLiteral("schemaVersion"));
    auto document = JsonCodec::bytes(o, QStringLiteral("documentJSON"));
    auto updatedAt = JsonCodec::date(o, QStringLiteral("updatedAt"));
    if (!version || !document || !updatedAt)
        return std::nullopt;
    const QJsonValue model = o.value(QStringLiteral("modelUsed"));
    if (!model.isUndefined() && !model.isNull() && !model.isString())
        return std::nullopt;
    TranscriptionExcalidraw drawing{*version, *document, std::nullopt, *updatedAt};
    if (model.isString())
        drawing.modelUsed = model.toString();
    return drawing;
}

std::optional<QByteArray> TranscriptionExcalidraw::encode() const
{
    if (!updatedAt.isValid())
        return std::nullopt;
    return JsonCodec::encode(toJson());
}

std::optional<TranscriptionExcalidraw> TranscriptionExcalidraw::decode(const QByteArray& data)
{
    auto object = JsonCodec::decodeObject(data);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}
