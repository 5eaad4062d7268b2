#include "UI/MainWindow/Library/FileTag.h"

#include "Platform/JsonCodec.h"

namespace FileTagColors {

const QList<FileTagColor>& all()
{
    static const QList<FileTagColor> colors{FileTagColor::red,  FileTagColor::orange, FileTagColor::yellow, FileTagColor::green,
                                            FileTagColor::blue, FileTagColor::purple, FileTagColor::pink,   FileTagColor::gray};
    return colors;
}

QString rawValue(FileTagColor color)
{
    switch (color) {
    case FileTagColor::red: return QStringLiteral("red");
    case FileTagColor::orange: return QStringLiteral("orange");
    case FileTagColor::yellow: return QStringLiteral("yellow");
    case FileTagColor::green: return QStringLiteral("green");
    case FileTagColor::blue: return QStringLiteral("blue");
    case FileTagColor::purple: return QStringLiteral("purple");
    case FileTagColor::pink: return QStringLiteral("pink");
    case FileTagColor::gray: return QStringLiteral("gray");
    }
    return QStringLiteral("blue");
}

std::optional<FileTagColor> fromRaw(const QString& raw)
{
    for (FileTagColor c : all())
        if (rawValue(c) == raw)
            return c;
    return std::nullopt;
}

QString displayName(FileTagColor color)
{
    QString name = rawValue(color);
    name[0] = name[0].toUpper();
    return name;
}

QColor color(FileTagColor color)
{
    switch (color) {
    case FileTagColor::red: return QColor(0xFF, 0x3B, 0x30);
    case FileTagColor::orange: return QColor(0xFF, 0x95, 0x00);
    case FileTagColor::yellow: return QColor(0xFF, 0xCC, 0x00);
    case FileTagColor::green: return QColor(0x34, 0xC7, 0x59);
    case FileTagColor::blue: return QColor(0x0A, 0x84, 0xFF);
    case FileTagColor::purple: return QColor(0xAF, 0x52, 0xDE);
    case FileTagColor::pink: return QColor(0xFF, 0x2D, 0x55);
    case FileTagColor::gray: return QColor(0x8E, 0x8E, 0x93);
    }
    return QColor(0x0A, 0x84, 0xFF);
}

}

const QList<FileTag>& FileTag::defaultTags()
{
    static const QList<FileTag> tags{
        {QUuid::createUuid(), QStringLiteral("Important"), QStringLiteral("red")},
        {QUuid::createUuid(), QStringLiteral("Work"), QStringLiteral("blue")},
        {QUuid::createUuid(), QStringLiteral("Personal"), QStringLiteral("green")},
        {QUuid::createUuid(), QStringLiteral("Archive"), QStringLiteral("gray")},
    };
    return tags;
}

QJsonObject FileTag::toJson() const
{
    return {{QStringLiteral("id"), JsonCodec::uuidText(id)}, {QStringLiteral("name"), name}, {QStringLiteral("colorName"), colorName}};
}

std::optional<FileTag> FileTag::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = JsonCodec::uuid(o, QStringLiteral("id"));
    const auto name = JsonCodec::string(o, QStringLiteral("name"));
    const auto colorName = JsonCodec::string(o, QStringLiteral("colorName"));
    if (!id || !name || !colorName)
        return std::nullopt;
    return FileTag{*id, *name, *colorName};
}
