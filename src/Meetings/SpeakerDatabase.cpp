#include "Meetings/SpeakerDatabase.h"
#include "Platform/Clock.h"

#include "Base/DebugConsole.h"
#include "Meetings/MeetingFiles.h"
#include "Meetings/StrictJson.h"
#include "Platform/AppPaths.h"
#include "Platform/JsonCodec.h"
#include "Platform/SharedRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace {

using Level = DebugConsole::LogLevel;

void log(const QString& message, Level level)
{
    DebugConsole::shared().log(message, level, QStringLiteral("Diarization"));
}

}

// ---- PersistedSpeaker -------------------------------------------------------------------------

QJsonObject SpeakerDatabase::PersistedSpeaker::toJson() const
{
    QJsonArray values;
    for (float f : embedding)
        values.append(double(f));
    return {{QStringLiteral("id"), id},
            {QStringLiteral("displayName"), displayName},
            {QStringLiteral("embedding"), values},
            {QStringLiteral("totalDuration"), double(totalDuration)},
            {QStringLiteral("meetingCount"), meetingCount},
            {QStringLiteral("lastSeenAt"), JsonCodec::referenceSeconds(lastSeenAt)},
            {QStringLiteral("createdAt"), JsonCodec::referenceSeconds(createdAt)}};
}

std::expected<SpeakerDatabase::PersistedSpeaker, QString> SpeakerDatabase::PersistedSpeaker::fromJson(const QJsonValue& value,
                                                                                                      const QString& path)
{
    StrictJson::Reader r(value, path);
    PersistedSpeaker s;
    s.id = r.string(QStringLiteral("id"));
    s.displayName = r.string(QStringLiteral("displayName"));
    for (const QJsonValue& v : r.array(QStringLiteral("embedding"))) {
        if (!v.isDouble()) {
            r.fail(QStringLiteral("embedding"), QStringLiteral("expected a list of numbers"));
            break;
        }
        s.embedding.append(float(v.toDouble()));
    }
    s.totalDuration = float(r.number(QStringLiteral("totalDuration")));
    s.meetingCount = r.integer(QStringLiteral("meetingCount"));
    s.lastSeenAt = JsonCodec::dateFromReference(r.number(QStringLiteral("lastSeenAt")));
    s.createdAt = JsonCodec::dateFromReference(r.number(QStringLiteral("createdAt")));
    return r.finish(std::move(s));
}

// ---- SpeakerDatabase --------------------------------------------------------------------------

SpeakerDatabase::SpeakerDatabase(QString dataFolder, Clock* clock, QObject* parent)
    : QObject(parent), m_clock(clock ? *clock : Clock::shared())
{
    const QString folder = dataFolder.isEmpty() ? AppPaths::dataFolder() : dataFolder;
    AppPaths::ensurePrivateFolder(folder);
    m_storagePath = QDir(folder).filePath(QStringLiteral("speaker_database.json"));
    load();
    log(QStringLiteral("SpeakerDatabase initialized with %1 speakers").arg(m_known.size()), Level::info);
}

SpeakerDatabase& SpeakerDatabase::shared()
{
    return SharedRegistry::get<SpeakerDatabase>();
}

void SpeakerDatabase::load()
{
    const auto stored = MeetingFiles::readJsonArray(m_storagePath);
    if (!stored)
        return;
    QString problem;
    QList<PersistedSpeaker> decoded;
    if (!*stored) {
        problem = stored->error();
    } else if (auto all = StrictJson::decodeAll<PersistedSpeaker>(**stored)) {
        decoded = *all;
    } else {
        problem = all.error();
    }
    if (!problem.isEmpty()) {
        log(QStringLiteral("Failed to load speaker database: ") + problem, Level::error);
        m_known.clear();
        const auto aside = MeetingFiles::setAside(m_storagePath, m_clock.now());
        if (aside) {
            m_keptAside = *aside;
            m_savesBlocked = false;
            log(QStringLiteral("The unreadable speaker database was kept as ") + *aside, Level::warning);
        } else {
            m_savesBlocked = true;
            log(QStringLiteral("The speaker database will not be saved: ") + aside.error(), Level::error);
        }
        emit knownSpeakersChanged();
        return;
    }
    m_known = decoded;
    m_savesBlocked = false;
    log(QStringLiteral("Loaded %1 speakers from database").arg(m_known.size()), Level::info);
    emit knownSpeakersChanged();
}

void SpeakerDatabase::save()
{
    if (m_savesBlocked) {
        log(QStringLiteral("Failed to save speaker database: the unreadable file is still in place"), Level::error);
        return;
    }
    QJsonArray array;
    for (const PersistedSpeaker& s : m_known)
        array.append(s.toJson());
    const auto written = MeetingFiles::writeWhole(m_storagePath, QJsonDocument(array).toJson(QJsonDocument::Compact));
    if (written)
        log(QStringLiteral("Saved %1 speakers to database").arg(m_known.size()), Level::debug);
    else
        log(QStringLiteral("Failed to save speaker database: ") + written.error(), Level::error);
}

float SpeakerDatabase::cosineSimilarity(const QVector<float>& a, const QVector<float>& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    float dot = 0, aa = 0, bb = 0;
    for (qsizetype i = 0; i < n; ++i) {
        dot += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    const float denominator = std::sqrt(aa) * std::sqrt(bb);
    return denominator > 0 ? dot / denominator : 0.0f;
}

QVector<float> SpeakerDatabase::normalized(const QVector<float>& v)
{
    float sum = 0;
    for (float f : v)
        sum += f * f;
    const float length = std::sqrt(sum);
    if (!(length > 0))
        return v;
    QVector<float> out(v.size());
    for (qsizetype i = 0; i < v.size(); ++i)
        out[i] = v[i] / length;
    return out;
}

std::optional<qsizetype> SpeakerDatabase::bestMatchIndex(const QVector<float>& embedding, float threshold) const
{
    if (embedding.size() != kEmbeddingSize)
        return std::nullopt;
    float best = threshold;
    std::optional<qsizetype> match;
    for (qsizetype i = 0; i < m_known.size(); ++i) {
        if (m_known[i].embedding.size() != kEmbeddingSize)
            continue;
        const float similarity = cosineSimilarity(embedding, m_known[i].embedding);
        if (similarity > best) {
            best = similarity;
            match = i;
        }
    }
    return match;
}

std::optional<SpeakerDatabase::PersistedSpeaker> SpeakerDatabase::findBestMatch(const QVector<float>& embedding, float threshold) const
{
    if (const auto i = bestMatchIndex(embedding, threshold))
        return m_known[*i];
    return std::nullopt;
}

QString SpeakerDatabase::unusedId(const QString& wanted) const
{
    const auto taken = [this](const QString& id) {
        return std::any_of(m_known.begin(), m_known.end(), [&](const PersistedSpeaker& s) { return s.id == id; });
    };
    if (!wanted.isEmpty() && !taken(wanted))
        return wanted;
    const QString base = wanted.isEmpty() ? QStringLiteral("speaker") : wanted;
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1#%2").arg(base).arg(n);
        if (!taken(candidate))
            return candidate;
    }
}

void SpeakerDatabase::updateSpeakers(const QList<IncomingSpeaker>& incoming)
{
    const QDateTime now = m_clock.now();
    for (const IncomingSpeaker& speaker : incoming) {
        if (speaker.embedding.size() != kEmbeddingSize)
            continue;
        const QVector<float> unit = normalized(speaker.embedding);
        const auto match = bestMatchIndex(unit, kMatchThreshold);
        if (!match) {
            PersistedSpeaker added;
            // Live ids restart with every recording: a new voice never takes a stored voice's id.
            added.id = unusedId(speaker.id);
            added.displayName = speaker.displayName.isEmpty() ? QStringLiteral("Speaker %1").arg(m_known.size() + 1) : speaker.displayName;
            added.embedding = unit;
            added.totalDuration = speaker.speakingTime;
            added.meetingCount = 1;
            added.lastSeenAt = now;
            added.createdAt = now;
            m_known.append(added);
            log(QStringLiteral("New speaker added: ") + added.id, Level::info);
            continue;
        }
        // The matched entry itself is updated, never another one that happens to share its id.
        PersistedSpeaker& known = m_known[*match];
        const float d = speaker.speakingTime;
        const float D = known.totalDuration;
        if (d + D > 0) {
            const QVector<float> stored = normalized(known.embedding);
            QVector<float> mixed(kEmbeddingSize);
            for (int i = 0; i < kEmbeddingSize; ++i)
                mixed[i] = stored[i] * (D / (d + D)) + unit[i] * (d / (d + D));
            known.embedding = normalized(mixed);
        }
        known.totalDuration += d;
        known.meetingCount += 1;
        known.lastSeenAt = now;
        log(QStringLiteral("Matched speaker by embedding: ") + known.id, Level::debug);
    }
    emit knownSpeakersChanged();
    save();
}

QList<SpeakerDatabase::StreamingSeed> SpeakerDatabase::knownSpeakersForStreaming() const
{
    QList<StreamingSeed> out;
    for (const PersistedSpeaker& s : m_known)
        out.append({s.id, s.displayName, s.embedding});
    return out;
}

#include "moc_SpeakerDatabase.cpp"
