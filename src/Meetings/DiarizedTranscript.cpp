#include "Meetings/DiarizedTranscript.h"

#include "Meetings/StrictJson.h"
#include "Meetings/SrtTimestamp.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace {
const StrictJson::Fields<SpeakerSegment>& speakerSegmentFields()
{
    static const auto fields = StrictJson::Fields<SpeakerSegment>()
                                   .member("id", &SpeakerSegment::id)
                                   .member("speakerId", &SpeakerSegment::speakerId)
                                   .member("startTime", &SpeakerSegment::startTime)
                                   .member("endTime", &SpeakerSegment::endTime)
                                   .member("confidence", &SpeakerSegment::confidence);
    return fields;
}

const StrictJson::Fields<Speaker>& speakerFields()
{
    static const auto fields = StrictJson::Fields<Speaker>()
                                   .member("id", &Speaker::id)
                                   .member("displayName", &Speaker::displayName)
                                   .member("color", &Speaker::color);
    return fields;
}

const StrictJson::Fields<DiarizedSegment>& diarizedSegmentFields()
{
    static const auto fields = StrictJson::Fields<DiarizedSegment>()
                                   .member("id", &DiarizedSegment::id)
                                   .member("speaker", &DiarizedSegment::speaker)
                                   .member("text", &DiarizedSegment::text)
                                   .member("startTime", &DiarizedSegment::startTime)
                                   .member("endTime", &DiarizedSegment::endTime)
                                   .member("confidence", &DiarizedSegment::confidence);
    return fields;
}

const StrictJson::Fields<DiarizedTranscript>& transcriptFields()
{
    static const auto fields = StrictJson::Fields<DiarizedTranscript>()
                                   .member("id", &DiarizedTranscript::id)
                                   .isoDate("createdAt", &DiarizedTranscript::createdAt)
                                   .member("segments", &DiarizedTranscript::segments)
                                   .member("speakers", &DiarizedTranscript::speakers)
                                   .member("audioSourcePath", &DiarizedTranscript::audioSourcePath)
                                   .member("durationSeconds", &DiarizedTranscript::durationSeconds);
    return fields;
}
}

// ---- SpeakerSegment ---------------------------------------------------------------------------

QJsonObject SpeakerSegment::toJson() const { return speakerSegmentFields().write(*this); }

std::expected<SpeakerSegment, QString> SpeakerSegment::fromJson(const QJsonValue& value, const QString& path)
{
    return speakerSegmentFields().read(value, path);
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

QJsonObject Speaker::toJson() const { return speakerFields().write(*this); }

std::expected<Speaker, QString> Speaker::fromJson(const QJsonValue& value, const QString& path)
{
    return speakerFields().read(value, path);
}

// ---- DiarizedSegment --------------------------------------------------------------------------

QString DiarizedSegment::formatTime(double seconds)
{
    // The SRT time without its hours below an hour.
    const QString full = srtTimestamp(seconds);
    return full.startsWith(QLatin1String("00:")) ? full.mid(3) : full;
}

QJsonObject DiarizedSegment::toJson() const { return diarizedSegmentFields().write(*this); }

std::expected<DiarizedSegment, QString> DiarizedSegment::fromJson(const QJsonValue& value, const QString& path)
{
    return diarizedSegmentFields().read(value, path);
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

QJsonObject DiarizedTranscript::toJson() const { return transcriptFields().write(*this); }

std::expected<DiarizedTranscript, QString> DiarizedTranscript::fromJson(const QJsonValue& value, const QString& path)
{
    return transcriptFields().read(value, path);
}
