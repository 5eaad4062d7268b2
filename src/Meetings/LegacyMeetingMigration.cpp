#include "Meetings/LegacyMeetingMigration.h"

#include "Meetings/StrictJson.h"
#include "Platform/AppPaths.h"
#include "Platform/RecordStore.h"
#include "Platform/SettingsStore.h"
#include "Platform/StdoutLog.h"
#include "Store/Meeting.h"
#include "Store/SettingsTable.h"
#include "Store/StorePreparation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

// ---- the file's shapes, read strictly ------------------------------------------------------------

struct LegacySpeaker {
    QString id;
    QString displayName;
};

struct LegacySegment {
    LegacySpeaker speaker;
    QString text;
    double startTime = 0;
    double endTime = 0;
    double confidence = 0;
};

struct LegacyActionItem {
    std::optional<QString> assignee;
    QString task;
    bool isCompleted = false;
};

struct LegacySummary {
    QString overview;
    QStringList keyPoints;
    QStringList decisions;
    QList<LegacyActionItem> actionItems;
    QString modelUsed;
};

struct LegacyMeeting {
    QUuid id;
    QString title;
    QDateTime createdAt;
    double duration = 0;
    std::optional<QUrl> audioURL;
    std::optional<QString> processingState;
    double processingProgress = 0;
    QString processingStatus;
    std::optional<QList<LegacySegment>> transcript;
    std::optional<LegacySummary> summary;
    std::optional<QString> meetingApp;
    QStringList tags;
    QString notes;
};

bool present(const QJsonValue& object, const QString& key)
{
    const QJsonValue v = object.toObject().value(key);
    return !v.isUndefined() && !v.isNull();
}

std::optional<double> optionalNumber(StrictJson::Reader& r, const QJsonValue& object, const QString& key)
{
    if (!present(object, key))
        return std::nullopt;
    return r.number(key);
}

/// Decodes every element of the array under `key` with `decode`; none when absent or on failure.
template <class T>
std::optional<QList<T>> each(StrictJson::Reader& r, const QString& key, bool required,
                             const std::function<std::expected<T, QString>(const QJsonValue&, const QString&)>& decode)
{
    const std::optional<QJsonArray> values = required ? std::optional(r.array(key)) : r.optionalArray(key);
    if (!values || !r.ok())
        return std::nullopt;
    QList<T> out;
    for (qsizetype i = 0; i < values->size(); ++i) {
        auto item = decode(values->at(i), r.childPath(QStringLiteral("%1[%2]").arg(key).arg(i)));
        if (!item) {
            r.adopt(item.error());
            return std::nullopt;
        }
        out << *item;
    }
    return out;
}

std::expected<LegacySpeaker, QString> speakerFrom(const QJsonValue& v, const QString& path)
{
    StrictJson::Reader r(v, path);
    LegacySpeaker s{r.string(QStringLiteral("id")), r.string(QStringLiteral("displayName"))};
    (void)r.optionalString(QStringLiteral("color"));
    return r.finish(s);
}

std::expected<LegacySegment, QString> segmentFrom(const QJsonValue& v, const QString& path)
{
    StrictJson::Reader r(v, path);
    LegacySegment s;
    (void)r.optionalString(QStringLiteral("id"));
    if (const QJsonObject speaker = r.object(QStringLiteral("speaker")); r.ok()) {
        auto decoded = speakerFrom(speaker, r.childPath(QStringLiteral("speaker")));
        if (decoded)
            s.speaker = *decoded;
        else
            r.adopt(decoded.error());
    }
    s.text = r.string(QStringLiteral("text"));
    s.startTime = r.number(QStringLiteral("startTime"));
    s.endTime = r.number(QStringLiteral("endTime"));
    s.confidence = optionalNumber(r, v, QStringLiteral("confidence")).value_or(0);
    return r.finish(s);
}

std::expected<QList<LegacySegment>, QString> transcriptFrom(const QJsonValue& v, const QString& path)
{
    StrictJson::Reader r(v, path);
    const auto segments = each<LegacySegment>(r, QStringLiteral("segments"), true, segmentFrom);
    (void)each<LegacySpeaker>(r, QStringLiteral("speakers"), false, speakerFrom);
    (void)optionalNumber(r, v, QStringLiteral("durationSeconds"));
    return r.finish(segments.value_or(QList<LegacySegment>{}));
}

std::expected<LegacyActionItem, QString> actionItemFrom(const QJsonValue& v, const QString& path)
{
    StrictJson::Reader r(v, path);
    LegacyActionItem item;
    (void)r.optionalString(QStringLiteral("id"));
    item.assignee = r.optionalString(QStringLiteral("assignee"));
    item.task = r.string(QStringLiteral("task"));
    item.isCompleted = r.boolean(QStringLiteral("isCompleted"));
    return r.finish(item);
}

std::expected<LegacySummary, QString> summaryFrom(const QJsonValue& v, const QString& path)
{
    StrictJson::Reader r(v, path);
    LegacySummary s;
    s.overview = r.string(QStringLiteral("overview"));
    s.keyPoints = r.strings(QStringLiteral("keyPoints"));
    s.decisions = r.strings(QStringLiteral("decisions"));
    s.actionItems = each<LegacyActionItem>(r, QStringLiteral("actionItems"), true, actionItemFrom).value_or(QList<LegacyActionItem>{});
    (void)r.isoDate(QStringLiteral("generatedAt"));
    s.modelUsed = r.string(QStringLiteral("modelUsed"));
    return r.finish(s);
}

std::expected<LegacyMeeting, QString> meetingFrom(const QJsonValue& v, const QString& path)
{
    static const QStringList states{QStringLiteral("idle"), QStringLiteral("recording"), QStringLiteral("processing"),
                                    QStringLiteral("completed"), QStringLiteral("failed")};
    StrictJson::Reader r(v, path);
    LegacyMeeting m;
    m.id = r.uuid(QStringLiteral("id"));
    m.title = r.string(QStringLiteral("title"));
    m.createdAt = r.isoDate(QStringLiteral("createdAt"));
    m.duration = r.number(QStringLiteral("duration"));
    m.audioURL = r.optionalUrl(QStringLiteral("audioURL"));
    m.processingState = r.optionalString(QStringLiteral("processingState"));
    if (m.processingState && !states.contains(*m.processingState))
        r.fail(QStringLiteral("processingState"), QStringLiteral("not a processing state"));
    m.processingProgress = optionalNumber(r, v, QStringLiteral("processingProgress")).value_or(0);
    m.processingStatus = r.optionalString(QStringLiteral("processingStatus")).value_or(QString());
    if (present(v, QStringLiteral("transcript")) && r.ok()) {
        auto t = transcriptFrom(v.toObject().value(QStringLiteral("transcript")), r.childPath(QStringLiteral("transcript")));
        t ? void(m.transcript = *t) : r.adopt(t.error());
    }
    if (present(v, QStringLiteral("summary")) && r.ok()) {
        auto s = summaryFrom(v.toObject().value(QStringLiteral("summary")), r.childPath(QStringLiteral("summary")));
        s ? void(m.summary = *s) : r.adopt(s.error());
    }
    m.meetingApp = r.optionalString(QStringLiteral("meetingApp"));
    m.tags = r.optionalStrings(QStringLiteral("tags")).value_or(QStringList{});
    m.notes = r.optionalString(QStringLiteral("notes")).value_or(QString());
    return r.finish(m);
}

// ---- into records ------------------------------------------------------------------------------------

Meeting recordFrom(const LegacyMeeting& m, const QDateTime& now)
{
    Meeting record = Meeting::make(m.title, m.audioURL, nullptr, m.duration);
    record.id = StrictJson::uuidText(m.id);
    record.createdAt = m.createdAt;
    record.processingStateRaw = m.processingState.value_or(QStringLiteral("completed"));
    record.processingProgress = m.processingProgress;
    record.processingStatus = m.processingStatus;
    record.tags = m.tags;
    record.notes = m.notes;
    record.meetingApp = m.meetingApp;
    // The built-in "Meeting" type's name and icon.
    record.transcriptionTypeName = QStringLiteral("Meeting");
    record.transcriptionTypeIcon = QStringLiteral("person.2.wave.2");
    record.sourceTypeRaw = QStringLiteral("recorded");
    if (m.transcript) {
        QStringList texts;
        QList<SyncDiarizedSegment> segments;
        for (const LegacySegment& s : *m.transcript) {
            texts << s.text;
            SyncDiarizedSegment out;
            out.id = StrictJson::uuidText(QUuid::createUuid());
            out.speaker = SyncDiarizedSpeaker{s.speaker.id, s.speaker.displayName, QStringLiteral("#4A90D9")};
            out.text = s.text;
            out.startTime = s.startTime;
            out.endTime = s.endTime;
            out.confidence = float(s.confidence);
            segments << out;
        }
        record.transcriptText = texts.join(QLatin1Char(' '));
        record.hasDiarization = !segments.isEmpty();
        record.speakerSegmentsData = SyncDiarizedSegment::encodeList(segments);
    }
    if (m.summary) {
        TranscriptionSummary summary;
        summary.overview = m.summary->overview;
        summary.keyPoints = m.summary->keyPoints;
        summary.decisions = m.summary->decisions;
        summary.modelUsed = m.summary->modelUsed;
        summary.generatedAt = now;
        for (const LegacyActionItem& item : m.summary->actionItems)
            summary.actionItems << TranscriptionSummary::ActionItem::make(item.assignee.value_or(QString()), item.task, item.isCompleted);
        record.setSummary(summary);
    }
    return record;
}

void say(const QString& line) { StdoutLog::line(QStringLiteral("Migration"), line); }

}

namespace LegacyMeetingMigration {

QString sourcePath() { return QDir(AppPaths::dataFolder()).filePath(QStringLiteral("meetings.json")); }

bool isNeeded(const SettingsStore& settings)
{
    return !settings.value(Settings::meetingsJsonMigrated) && QFileInfo::exists(sourcePath());
}

bool isNeeded() { return isNeeded(SettingsStore::shared()); }

void migrate(RecordStore& context, SettingsStore& settings, const QString& source)
{
    if (settings.value(Settings::meetingsJsonMigrated))
        return;
    if (!QFileInfo::exists(source)) {
        settings.set(Settings::meetingsJsonMigrated, true);
        return;
    }
    auto fail = [](const QString& why) { say(QStringLiteral("Failed to migrate meetings: ") + why); };
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("the meetings file cannot be read"));
        return;
    }
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError || !document.isArray()) {
        fail(parse.error != QJsonParseError::NoError ? QStringLiteral("not JSON (%1 at %2)").arg(parse.errorString()).arg(parse.offset)
                                                     : QStringLiteral("not a list of meetings"));
        return;
    }
    const QJsonArray elements = document.array();
    QList<LegacyMeeting> meetings;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        auto m = meetingFrom(elements.at(i), QStringLiteral("[%1]").arg(i));
        if (!m) {
            fail(m.error());
            return;
        }
        meetings << *m;
    }
    // One transaction: a failed write leaves nothing behind; ids already stored are skipped.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int skipped = 0;
    const auto written = context.transaction([&]() -> Database::Result<void> {
        skipped = 0;
        for (const LegacyMeeting& m : std::as_const(meetings)) {
            const auto stored = context.fetchCount<Meeting>(Predicate::equals(QStringLiteral("id"), StrictJson::uuidText(m.id)));
            if (!stored)
                return std::unexpected(stored.error());
            if (*stored > 0) {
                ++skipped;
                continue;
            }
            Meeting record = recordFrom(m, now);
            if (auto inserted = context.insert(record); !inserted)
                return inserted;
        }
        return {};
    });
    if (!written) {
        fail(written.error().text());
        return;
    }
    settings.set(Settings::meetingsJsonMigrated, true);
    const QString store = context.database().isInMemory() ? QStringLiteral("memory") : QFileInfo(context.database().path()).fileName();
    say(QStringLiteral("Successfully migrated %1 meetings from JSON to %2").arg(elements.size()).arg(store));
    if (skipped > 0)
        say(QStringLiteral("%1 of them were in the store already and were skipped").arg(skipped));
}

void migrate(RecordStore& context) { migrate(context, SettingsStore::shared()); }

void install()
{
    StorePreparation::setLegacyMigration([] { return isNeeded(); }, [](RecordStore& context) { migrate(context); });
}

}
