#include "Speech/SafetensorsValidator.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

QString SafetensorsValidator::ValidationError::description() const
{
    switch (kind) {
    case Kind::tooSmall: return QStringLiteral("file is only %1 bytes").arg(actual);
    case Kind::badHeaderLength: return QStringLiteral("implausible header length %1").arg(expected);
    case Kind::truncated: return QStringLiteral("file is truncated (needs %1 bytes, has %2)").arg(expected).arg(actual);
    case Kind::headerNotJSON: return QStringLiteral("header is not valid JSON");
    case Kind::noTensors: return QStringLiteral("header describes no tensors");
    case Kind::unreadable: return detail;
    }
    return {};
}

std::expected<void, SafetensorsValidator::ValidationError> SafetensorsValidator::validate(const QString& path)
{
    using Kind = ValidationError::Kind;
    const QFileInfo info(path);
    if (!info.exists())
        return std::unexpected(ValidationError{Kind::unreadable, 0, 0, QStringLiteral("The file “%1” doesn’t exist.").arg(info.fileName())});
    const qint64 size = info.size();
    if (size <= 8)
        return std::unexpected(ValidationError{Kind::tooSmall, 0, size, {}});
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(ValidationError{Kind::unreadable, 0, size, file.errorString()});
    const QByteArray lengthBytes = file.read(8);
    if (lengthBytes.size() < 8)
        return std::unexpected(ValidationError{Kind::tooSmall, 0, size, {}});
    const quint64 n = qFromLittleEndian<quint64>(lengthBytes.constData());
    if (n < 1 || n >= 100000000ull || quint64(size) < n + 8)
        return std::unexpected(ValidationError{Kind::badHeaderLength, n, size, {}});
    const QByteArray header = file.read(qint64(n));
    if (quint64(header.size()) < n)
        return std::unexpected(ValidationError{Kind::headerNotJSON, 0, size, {}});
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(header, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::unexpected(ValidationError{Kind::headerNotJSON, 0, size, {}});
    const QJsonObject object = document.object();
    int tensors = 0;
    quint64 largestEnd = 0;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == QLatin1String("__metadata__") || !it.value().isObject())
            continue;
        const QJsonValue offsets = it.value().toObject().value(QLatin1String("data_offsets"));
        if (!offsets.isArray() || offsets.toArray().size() != 2 || !offsets.toArray().at(0).isDouble() || !offsets.toArray().at(1).isDouble())
            continue;
        ++tensors;
        const double end = offsets.toArray().at(1).toDouble();
        // An end beyond what any file can hold still makes the file too short.
        const quint64 endOffset = end >= 1.8e19 ? std::numeric_limits<quint64>::max() : end <= 0 ? 0 : quint64(end);
        largestEnd = std::max(largestEnd, endOffset);
    }
    if (tensors == 0)
        return std::unexpected(ValidationError{Kind::noTensors, 0, size, {}});
    const quint64 headerEnd = 8 + n;
    const quint64 expected = largestEnd > std::numeric_limits<quint64>::max() - headerEnd ? std::numeric_limits<quint64>::max() : headerEnd + largestEnd;
    if (quint64(size) < expected)
        return std::unexpected(ValidationError{Kind::truncated, expected, size, {}});
    return {};
}
