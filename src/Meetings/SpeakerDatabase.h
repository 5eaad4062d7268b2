#pragma once
// Known voices across meetings, in "speaker_database.json" in the app's data folder (a compact
// JSON array; dates as seconds since 2001-01-01). After a meeting, each incoming speaker is
// matched by cosine similarity of its 256-float embedding (strictly above 0.7; the earliest of
// equal matches wins): a match updates that very entry with the time-weighted average of the
// unit-length embeddings; a new voice is added under an id no other entry has.
//
// A file that cannot be read is set aside as "speaker_database.json.unreadable-<seconds>".

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVector>
#include <expected>
#include <optional>

class Clock;

class SpeakerDatabase : public QObject {
    Q_OBJECT
public:
    static constexpr int kEmbeddingSize = 256;
    static constexpr float kMatchThreshold = 0.7f;

    struct PersistedSpeaker {
        QString id;
        QString displayName;
        QVector<float> embedding;
        float totalDuration = 0;
        qint64 meetingCount = 0;
        QDateTime lastSeenAt;
        QDateTime createdAt;

        QJsonObject toJson() const;
        static std::expected<PersistedSpeaker, QString> fromJson(const QJsonValue& value, const QString& path = QString());
        bool operator==(const PersistedSpeaker&) const = default;
    };
    struct IncomingSpeaker {
        QString id;
        QString displayName;
        QVector<float> embedding;
        float speakingTime = 0;
    };
    struct StreamingSeed {
        QString id;
        QString displayName;
        QVector<float> embedding;
    };

    explicit SpeakerDatabase(QString dataFolder = QString(), Clock* clock = nullptr, QObject* parent = nullptr);
    static SpeakerDatabase& shared();

    const QList<PersistedSpeaker>& knownSpeakers() const { return m_known; }
    QString storagePath() const { return m_storagePath; }
    const std::optional<QString>& keptAsidePath() const { return m_keptAside; }

    void load();
    void save();
    std::optional<PersistedSpeaker> findBestMatch(const QVector<float>& embedding, float threshold) const;
    void updateSpeakers(const QList<IncomingSpeaker>& incoming);
    QList<StreamingSeed> knownSpeakersForStreaming() const;

    /// Dot product over the product of the lengths; 0 when either length is 0.
    static float cosineSimilarity(const QVector<float>& a, const QVector<float>& b);
    /// The vector scaled to length 1 (unchanged when its length is 0).
    static QVector<float> normalized(const QVector<float>& v);

signals:
    void knownSpeakersChanged();

private:
    std::optional<qsizetype> bestMatchIndex(const QVector<float>& embedding, float threshold) const;
    QString unusedId(const QString& wanted) const;

    QList<PersistedSpeaker> m_known;
    QString m_storagePath;
    Clock& m_clock;
    std::optional<QString> m_keptAside;
    bool m_savesBlocked = false;
};
