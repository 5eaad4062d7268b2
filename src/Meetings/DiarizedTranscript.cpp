#include "Meetings/DiarizedTranscript.h"

#include "Meetings/StrictJson.h"
#include "Meetings/SrtTimestamp.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <cmath>
#include <limits>

using StrictJson::Reader;

// ---- SpeakerSegment ---------------------------------------------------------------------------

QJsonObject SpeakerSegment::toJson() const
{
    return {{QStringLiteral("id"), StrictJson::uuidText(id)},
            {QStringLiteral("speakerId"), speakerId},
            {QStringLiteral("startTime"), startTime},
            {QStringLiteral("endTime"), endTime},
            {QStringLiteral("confidence"), confidence}};
}

std::expected<SpeakerSegment, QString> SpeakerSegment::fromJson(const QJsonValue& value, const QString& path)
{
    Reader r(value, path);
    SpeakerSegment s;
    s.id = r.uuid(QStringLiteral("id"));
    s.speakerId = r.string(QStringLiteral("speakerId"));
    s.startTime = r.number(QStringLiteral("startTime"));
    s.endTime = r.number(QStringLiteral("endTime"));
    s.confidence = r.number(QStringLiteral("confidence"));
    return r.finish(std::move(s));
}

// ---- Speaker ----------------------------------------------------------------------------------

Speaker::Speaker(const QString& id_, const std::optional<QString>& name, int index)
    : id(id_), displayName(name ? *name : defaultName(id_, index)),
      color(QString::fromLatin1(speakerColorPalette[size_t(std::max(index, 0)) % speakerColorPalette.size()]))
{
}

QString Speaker::defaultName(const QString& id, int index)
{
    QString rest = id.toLower();
    rest.remove(QStringLiteral("speaker_"));
    rest.remove(QStringLiteral("speaker"));
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    qint64 n = qint64(std::max(index, 0)) + 1;
    if (wholeNumber.match(rest).hasMatch()) {
        bool ok = false;
        const qint64 parsed = rest.toLongLong(&ok);
        if (ok && parsed < std::numeric_limits<qint64>::max())
            n = parsed + 1;
    }
    return QStringLiteral("Speaker %1").arg(n);
}

size_t qHash(const Speaker& speaker, size_t seed)
{
    return qHashMulti(seed, speaker.id, speaker.displayName, speaker.color);
}

QJsonObject Speaker::toJson() const
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("displayName"), displayName}, {QStringLiteral("color"), color}};
}

std::expected<Speaker, QString> Speaker::fromJson(const QJsonValue& value, const QString& path)
{
    Reader r(value, path);
    Speaker s;
    s.id = r.string(QStringLiteral("id"));
    s.displayName = r.string(QStringLiteral("displayName"));
    s.color = r.string(QStringLiteral("color"));
    return r.finish(std::move(s));
}

// ---- DiarizedSegment --------------------------------------------------------------------------

QString DiarizedSegment::formatTime(double seconds)
{
    // The SRT time without its hours below an hour.
    const QString full = srtTimestamp(seconds);
    return full.startsWith(QLatin1String("00:")) ? full.mid(3) : full;
}

QJsonObject DiarizedSegment::toJson() const
{
    return {{QStringLiteral("id"), StrictJson::uuidText(id)},
            {QStringLiteral("speaker"), speaker.toJson()},
            {QStringLiteral("text"), text},
            {QStringLiteral("startTime"), startTime},
            {QStringLiteral("endTime"), endTime},
            {QStringLiteral("confidence"), confidence}};
}

std::expected<DiarizedSegment, QString> DiarizedSegment::fromJson(const QJsonValue& value, const QString& path)
{
    Reader r(value, path);
    DiarizedSegment s;
    s.id = r.uuid(QStringLiteral("id"));
    if (auto speaker = StrictJson::nested<Speaker>(r, QStringLiteral("speaker"), true))
        s.speaker = *speaker;
    s.text = r.string(QStringLiteral("text"));
    s.startTime = r.number(QStringLiteral("startTime"));
    s.endTime = r.number(QStringLiteral("endTime"));
    s.confidence = r.number(QStringLiteral("confidence"));
    return r.finish(std::move(s));
}

// ---- DiarizedTranscript -----------------------------------------------------------------------

QString DiarizedTranscript::speakerLabeledText() const
{
    QString out;
    std::optional<QString> previous;
    for (const DiarizedSegment& segment : segments) {
        if (!previous || *previous != segment.speaker.id) {
            if (!out.isEmpty())
                out += QStringLiteral("\n\n");
            out += QLatin1Char('[') + segment.speaker.displayName + QStringLiteral("]\n");
            previous = segment.speaker.id;
        }
        out += segment.text + QLatin1Char(' ');
    }
    return out.trimmed();
}

QString DiarizedTranscript::plainText() const
{
    QStringList texts;
    for (const DiarizedSegment& segment : segments)
        texts.append(segment.text);
    return texts.join(QLatin1Char(' '));
}

QString DiarizedTranscript::srtText() const
{
    QString out;
    for (qsizetype k = 0; k < segments.size(); ++k) {
        const DiarizedSegment& s = segments[k];
        out += QString::number(k + 1) + QLatin1Char('\n');
        out += srtTimestamp(s.startTime) + QStringLiteral(" --> ") + srtTimestamp(s.endTime) + QLatin1Char('\n');
        out += QLatin1Char('[') + s.speaker.displayName + QStringLiteral("] ") + s.text + QStringLiteral("\n\n");
    }
    return out;
}

void DiarizedTranscript::renameSpeaker(const QString& speakerId, const QString& newName)
{
    for (Speaker& speaker : speakers) {
        if (speaker.id == speakerId) {
            speaker.displayName = newName;
            break;
        }
    }
    for (DiarizedSegment& segment : segments) {
        if (segment.speaker.id == speakerId)
            segment.speaker.displayName = newName;
    }
}

QJsonObject DiarizedTranscript::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), StrictJson::uuidText(id)},
                  {QStringLiteral("createdAt"), StrictJson::isoText(createdAt)},
                  {QStringLiteral("segments"), StrictJson::recordArray(segments)},
                  {QStringLiteral("speakers"), StrictJson::recordArray(speakers)},
                  {QStringLiteral("durationSeconds"), durationSeconds}};
    if (audioSourcePath)
        o.insert(QStringLiteral("audioSourcePath"), *audioSourcePath);
    return o;
}

std::expected<DiarizedTranscript, QString> DiarizedTranscript::fromJson(const QJsonValue& value, const QString& path)
{
    Reader r(value, path);
    DiarizedTranscript t;
    t.id = r.uuid(QStringLiteral("id"));
    t.createdAt = r.isoDate(QStringLiteral("createdAt"));
    t.segments = StrictJson::list<DiarizedSegment>(r, QStringLiteral("segments"), true).value_or(QList<DiarizedSegment>());
    t.speakers = StrictJson::list<Speaker>(r, QStringLiteral("speakers"), true).value_or(QList<Speaker>());
    t.audioSourcePath = r.optionalString(QStringLiteral("audioSourcePath"));
    t.durationSeconds = r.number(QStringLiteral("durationSeconds"));
    return r.finish(std::move(t));
}
