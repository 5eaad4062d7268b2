#pragma once
// A voice designed from a text description. Stored as one JSON file per voice in the app's
// "DesignedVoices" folder, named by the upper-case UUID and ".json".

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

struct DesignedVoice {
    QUuid id;
    QString name;
    QString description;
    QDateTime createdAt;

    /// Identity is the id alone.
    bool operator==(const DesignedVoice& other) const { return id == other.id; }

    /// {"id": upper-case UUID, "name", "description", "createdAt": seconds since 2001}.
    QJsonObject toJson() const;
    QByteArray encode() const;
    /// Strict: every key present with its type, else none.
    static std::optional<DesignedVoice> fromJson(const QJsonObject& object);
    static std::optional<DesignedVoice> decode(const QByteArray& data);
};

inline size_t qHash(const DesignedVoice& voice, size_t seed = 0) { return qHash(voice.id, seed); }
