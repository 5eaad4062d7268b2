#include "UI/Meetings/MeetingScreenRules.h"

#include "Base/CountText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <cmath>
#include <limits>

namespace MeetingScreenRules {

namespace {
/// Whole seconds toward zero; 0 for a value that is not a usable number.
qint64 wholeSeconds(double seconds)
{
    if (!std::isfinite(seconds) || std::fabs(seconds) >= double(std::numeric_limits<qint64>::max()))
        return 0;
    return qint64(seconds);
}
}

QString formatElapsedTime(double seconds)
{
    const qint64 s = std::max<qint64>(0, wholeSeconds(seconds));
    return QStringLiteral("%1:%2:%3").arg(s / 3600, 2, 10, QLatin1Char('0')).arg((s % 3600) / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString percentText(double progress)
{
    const double p = std::isfinite(progress) ? progress * 100 : 0;
    return QString::number(qint64(p)) + QLatin1Char('%');
}

bool meterIsHot(float level) { return level > 0.7f; }

StatusMark statusMark(const MeetingRecording& m)
{
    using State = MeetingRecording::ProcessingState;
    if (m.processingState == State::recording)
        return StatusMark::recording;
    if (m.processingState == State::failed)
        return StatusMark::failed;
    if (!m.transcript && m.processingState == State::processing)
        return StatusMark::spinner;
    if (!m.transcript && m.processingState == State::idle)
        return StatusMark::none;
    return m.isSummaryOutdated() ? StatusMark::stale : StatusMark::done;
}

QList<MeetingRecording> recentMeetings(const QList<MeetingRecording>& stored) { return stored.mid(0, 5); }

int speakerCount(const MeetingRecording& m) { return m.transcript ? int(m.transcript->speakers.size()) : 0; }

QString speakersText(const MeetingRecording& m)
{
    const int n = speakerCount(m);
    return n > 0 ? CountText::of(n, QStringLiteral("speaker"), QStringLiteral("speakers")) : QString();
}

bool isSummaryInstruction(const QString& request)
{
    const QString lower = request.toLower();
    for (const char* word : {"regenerate", "rewrite", "more detail", "focus on"})
        if (lower.contains(QLatin1String(word)))
            return true;
    return false;
}

QString formatAIResponse(const QString& text)
{
    const QString r = text.trimmed();
    const qsizetype open = r.indexOf(QLatin1Char('{'));
    const qsizetype close = r.lastIndexOf(QLatin1Char('}'));
    if (open < 0 || close < 0 || close < open)
        return r;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.mid(open, close - open + 1).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return r;
    const QJsonObject o = doc.object();

    // A list of strings with at least one entry, else nothing.
    auto strings = [&o](const char* key) -> std::optional<QStringList> {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isArray() || v.toArray().isEmpty())
            return std::nullopt;
        QStringList out;
        for (const QJsonValue& item : v.toArray()) {
            if (!item.isString())
                return std::nullopt;
            out << item.toString();
        }
        return out;
    };
    auto objects = [&o](const char* key) -> std::optional<QJsonArray> {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isArray() || v.toArray().isEmpty())
            return std::nullopt;
        for (const QJsonValue& item : v.toArray())
            if (!item.isObject())
                return std::nullopt;
        return v.toArray();
    };

    QStringList lines;
    for (const char* key : {"overview", "summary", "answer"})
        if (o.value(QLatin1String(key)).isString()) {
            lines << o.value(QLatin1String(key)).toString();
            break;
        }
    auto section = [&lines](const QString& heading, const QStringList& items, const QString& bullet) {
        if (!lines.isEmpty())
            lines << QString();
        lines << heading;
        for (const QString& item : items)
            lines << QStringLiteral("  ") + bullet + QLatin1Char(' ') + item;
    };
    if (auto points = strings("keyPoints") ? strings("keyPoints") : strings("key_points"))
        section(QStringLiteral("Key Points:"), *points, QString(QChar(0x2022)));
    if (auto decisions = strings("decisions"))
        section(QStringLiteral("Decisions:"), *decisions, QString(QChar(0x2713)));
    if (auto items = objects("actionItems") ? objects("actionItems") : objects("action_items")) {
        QStringList tasks;
        for (const QJsonValue& v : *items) {
            const QJsonObject item = v.toObject();
            if (!item.value(QStringLiteral("task")).isString())
                continue;
            const QString task = item.value(QStringLiteral("task")).toString();
            const QJsonValue who = item.value(QStringLiteral("assignee"));
            if (who.isString() && !who.toString().isEmpty() && who.toString() != QLatin1String("null"))
                tasks << QStringLiteral("[") + who.toString() + QStringLiteral("] ") + task;
            else
                tasks << task;
        }
        section(QStringLiteral("Action Items:"), tasks, QString(QChar(0x2610)));
    }
    return lines.isEmpty() ? r : lines.join(QLatin1Char('\n'));
}

const QList<int>& quickPicks()
{
    static const QList<int> picks{2, 3, 5, 8, 12};
    return picks;
}

int initialSpeakerCount(int detected) { return detected > kMinSpeakers ? detected : kMinSpeakers; }
int decreased(int count) { return std::max(count - 1, kMinSpeakers); }
int increased(int count) { return std::min(count + 1, kMaxSpeakers); }

QString proposedFileName(const QString& title, const QString& suffix)
{
    QString name = title;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name + suffix;
}

const QStringList& droppableAudioExtensions()
{
    static const QStringList extensions{QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("wav"), QStringLiteral("aac"),
                                        QStringLiteral("aiff"), QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"),
                                        QStringLiteral("avi"), QStringLiteral("mkv")};
    return extensions;
}

QStringList importFilters()
{
    // The types of the open dialog, each by the patterns the system's MIME database gives it.
    const QMimeDatabase types;
    QStringList patterns;
    for (const char* name : {"audio/mpeg", "audio/x-wav", "audio/x-aiff", "audio/mp4", "audio/aac", "video/mp4", "video/quicktime",
                             "video/x-m4v", "video/x-msvideo", "video/x-matroska"}) {
        const QMimeType type = types.mimeTypeForName(QLatin1String(name));
        for (const QString& glob : type.globPatterns())
            if (!patterns.contains(glob))
                patterns << glob;
    }
    for (const QString& ext : droppableAudioExtensions())
        if (!patterns.contains(QStringLiteral("*.") + ext))
            patterns << QStringLiteral("*.") + ext;
    return {QStringLiteral("Audio and video (%1)").arg(patterns.join(QLatin1Char(' '))), QStringLiteral("All files (*)")};
}

QString importBlockedReason(bool recording, bool processing)
{
    if (recording)
        return QStringLiteral("A meeting is being recorded: stop or cancel it before importing a file.");
    if (processing)
        return QStringLiteral("A meeting is being processed: wait until it is done, or cancel it, before importing a file.");
    return {};
}

}
