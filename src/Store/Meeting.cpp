#include "Store/Meeting.h"

#include "Base/DebugConsole.h"
#include "Store/TranscriptionType.h"
#include "Platform/AppPaths.h"
#include "Platform/JsonCodec.h"
#include "Platform/PrivateFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QJsonArray>
#include <QUuid>
#include <cmath>

Meeting Meeting::make(const QString& title, const std::optional<QUrl>& audioURL, const TranscriptionType* type, double duration)
{
    Meeting m;
    m.id = JsonCodec::uuidText(QUuid::createUuid());
    m.title = title;
    m.createdAt = QDateTime::currentDateTimeUtc();
    m.duration = duration;
    m.audioURL = audioURL;
    if (type) {
        m.transcriptionTypeName = type->name;
        m.transcriptionTypeIcon = type->icon;
    }
    return m;
}

std::optional<TranscriptionSummary> Meeting::summary() const
{
    if (!summaryData)
        return std::nullopt;
    return TranscriptionSummary::decode(*summaryData);
}

void Meeting::setSummary(const std::optional<TranscriptionSummary>& value)
{
    summaryData = value ? std::optional<QByteArray>(value->encode()) : std::nullopt;
}

QList<SummaryVersion> Meeting::summaryVersions() const
{
    if (!summaryVersionsData)
        return {};
    return SummaryVersion::decodeList(*summaryVersionsData).value_or(QList<SummaryVersion>{});
}

void Meeting::setSummaryVersions(const QList<SummaryVersion>& versions)
{
    summaryVersionsData = SummaryVersion::encodeList(versions);
}

void Meeting::seedOriginalSummaryVersion()
{
    if (summaryVersionsData && !summaryVersions().isEmpty())
        return;
    const auto current = summary();
    if (!current)
        return;
    setSummaryVersions({SummaryVersion::make(*current, QStringLiteral("Original"))});
}

void Meeting::appendSummaryVersion(const TranscriptionSummary& newSummary, const QString& sourceLabel)
{
    seedOriginalSummaryVersion();
    QList<SummaryVersion> versions = summaryVersions();
    versions.prepend(SummaryVersion::make(newSummary, sourceLabel));
    if (versions.size() >= 11)
        versions = versions.mid(0, 10);
    setSummaryVersions(versions);
}

QList<SyncDiarizedSegment> Meeting::speakerSegments() const
{
    if (!speakerSegmentsData)
        return {};
    return SyncDiarizedSegment::decodeList(*speakerSegmentsData).value_or(QList<SyncDiarizedSegment>{});
}

QMap<QString, QString> Meeting::tagColors() const
{
    if (!tagColorsData)
        return {};
    auto object = JsonCodec::decodeObject(*tagColorsData);
    if (!object)
        return {};
    QMap<QString, QString> colors;
    for (auto it = object->begin(); it != object->end(); ++it) {
        if (!it.value().isString())
            return {};
        colors.insert(it.key(), it.value().toString());
    }
    return colors;
}

std::optional<QMap<QString, QByteArray>> Meeting::readToolOutputs() const
{
    if (!toolOutputsData)
        return QMap<QString, QByteArray>();
    auto object = JsonCodec::decodeObject(*toolOutputsData);
    if (!object)
        return std::nullopt;
    QMap<QString, QByteArray> outputs;
    for (auto it = object->begin(); it != object->end(); ++it) {
        auto bytes = JsonCodec::bytes(*object, it.key());
        if (!bytes)
            return std::nullopt;
        outputs.insert(it.key(), *bytes);
    }
    return outputs;
}

QMap<QString, QByteArray> Meeting::toolOutputs() const { return readToolOutputs().value_or(QMap<QString, QByteArray>()); }

void Meeting::setToolOutputs(const QMap<QString, QByteArray>& outputs)
{
    QJsonObject object;
    for (auto it = outputs.begin(); it != outputs.end(); ++it)
        object.insert(it.key(), JsonCodec::bytesValue(it.value()));
    toolOutputsData = JsonCodec::encode(object);
}

QString Meeting::unencodableRecordMessage()
{
    return QStringLiteral("The study record holds a value that cannot be saved, so it was not stored; what the note held before is kept.");
}

QString Meeting::setAsideFolder() { return AppPaths::dataSubfolder(QStringLiteral("Study/Unreadable")); }

namespace {
/// Copies bytes that could not be read into the set-aside folder; the file's path, or why not.
std::expected<QString, QString> setAside(const QString& noteId, const QString& field, const QByteArray& bytes)
{
    const auto folder = AppPaths::ensurePrivateFolder(Meeting::setAsideFolder());
    if (!folder)
        return std::unexpected(folder.error());
    QString stem = noteId;
    stem.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]")), QStringLiteral("_"));
    if (stem.isEmpty())
        stem = QStringLiteral("note");
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString path = QDir(*folder).filePath(QStringLiteral("%1-%2-%3.json").arg(stem, field, stamp));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(*folder).filePath(QStringLiteral("%1-%2-%3-%4.json").arg(stem, field, stamp).arg(n));
    if (auto written = PrivateFile::write(path, bytes); !written)
        return std::unexpected(written.error());
    DebugConsole::shared().log(QStringLiteral("Unreadable %1 of a note (%2 bytes) kept aside before a write").arg(field).arg(bytes.size()),
                               DebugConsole::LogLevel::warning, QStringLiteral("Study"));
    return path;
}
}

std::expected<Meeting::ToolOutputWrite, QString> Meeting::setToolOutputEntry(const QString& key, const QByteArray& bytes)
{
    if (key == ToolIDs::rawValue(ToolID::excalidraw))
        return std::unexpected(QStringLiteral("The diagram is kept in its own field, not among the study records."));
    ToolOutputWrite outcome;
    std::optional<QMap<QString, QByteArray>> outputs = readToolOutputs();
    if (!outputs) {
        const auto kept = setAside(id, QStringLiteral("toolOutputs"), *toolOutputsData);
        if (!kept)
            return std::unexpected(QStringLiteral("The note's earlier study records could not be read, nor kept aside (%1), so nothing was stored.").arg(kept.error()));
        outcome.setAsidePath = *kept;
        outputs.emplace();
    }
    outputs->insert(key, bytes);
    setToolOutputs(*outputs);
    return outcome;
}

std::optional<TranscriptionExcalidraw> Meeting::excalidraw() const
{
    if (!excalidrawData)
        return std::nullopt;
    return TranscriptionExcalidraw::decode(*excalidrawData);
}

std::expected<void, QString> Meeting::setExcalidraw(const std::optional<TranscriptionExcalidraw>& drawing)
{
    if (!drawing) {
        excalidrawData.reset();
        return {};
    }
    const std::optional<QByteArray> bytes = drawing->encode();
    if (!bytes)
        return std::unexpected(QStringLiteral("The diagram holds a value that cannot be saved, so it was not stored; the earlier diagram is kept."));
    excalidrawData = *bytes;
    return {};
}

QString Meeting::formattedDuration() const
{
    if (!std::isfinite(duration) || duration < 0 || duration >= 9.2e18)
        return QStringLiteral("0:00");
    const qint64 s = qint64(std::trunc(duration));
    if (s < 3600)
        return QStringLiteral("%1:%2").arg((s % 3600) / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg((s % 3600) / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString Meeting::recordingsDirectory()
{
    const QString folder = AppPaths::dataSubfolder(QStringLiteral("TranscriptionRecordings"));
    (void)AppPaths::ensureFolder(folder);
    return folder;
}

std::optional<QUrl> Meeting::findRecording(const QString& recordId)
{
    // The id comes from a synced record: it names a file inside the recordings folder only.
    if (recordId.isEmpty() || recordId.contains(QLatin1Char('/')) || recordId.contains(QChar(0)) || recordId.startsWith(QLatin1Char('.')))
        return std::nullopt;
    const QString folder = recordingsDirectory();
    for (const char* extension : {"wav", "mp3", "m4a", "aac", "ogg", "flac", "aiff", "caf"}) {
        const QString path = folder + QLatin1Char('/') + recordId + QLatin1Char('.') + QLatin1String(extension);
        if (QFileInfo(path).isFile())
            return QUrl::fromLocalFile(path);
    }
    return std::nullopt;
}

std::optional<QUrl> Meeting::resolvedAudioURL() const
{
    if (audioURL && audioURL->isLocalFile() && QFileInfo::exists(audioURL->toLocalFile()))
        return audioURL;
    return findRecording(id);
}

bool Meeting::repairAudioURL()
{
    if (audioURL && audioURL->isLocalFile() && QFileInfo::exists(audioURL->toLocalFile()))
        return false;
    auto found = findRecording(id);
    if (!found)
        return false;
    audioURL = found;
    return true;
}

// ---- stored form --------------------------------------------------------------------------------

const RecordSchema& Meeting::recordSchema()
{
    using T = RecordSchema::ColumnType;
    auto optional = [](const char* name, T type) { return RecordSchema::Column{QString::fromLatin1(name), type, QVariant(), true}; };
    static const RecordSchema schema{
        QStringLiteral("Meeting"),
        {
            {QStringLiteral("id"), T::Text, QString()},
            {QStringLiteral("title"), T::Text, QStringLiteral("New Transcription")},
            {QStringLiteral("createdAt"), T::Date, QVariant()},
            {QStringLiteral("duration"), T::Real, 0.0},
            optional("audioURL", T::Text),
            {QStringLiteral("processingStateRaw"), T::Text, QStringLiteral("idle")},
            {QStringLiteral("processingProgress"), T::Real, 0.0},
            {QStringLiteral("processingStatus"), T::Text, QString()},
            {QStringLiteral("transcriptText"), T::Text, QString()},
            {QStringLiteral("hasDiarization"), T::Bool, false},
            optional("speakerSegmentsData", T::Data),
            optional("summaryData", T::Data),
            optional("summaryVersionsData", T::Data),
            {QStringLiteral("isRecordingSaved"), T::Bool, false},
            {QStringLiteral("isPinned"), T::Bool, false},
            {QStringLiteral("isArchived"), T::Bool, false},
            {QStringLiteral("tags"), T::StringList, QStringList()},
            optional("tagColorsData", T::Data),
            {QStringLiteral("notes"), T::Text, QString()},
            optional("meetingApp", T::Text),
            optional("sttEngineUsed", T::Text),
            {QStringLiteral("transcriptionTypeName"), T::Text, QStringLiteral("General")},
            {QStringLiteral("transcriptionTypeIcon"), T::Text, QStringLiteral("waveform")},
            {QStringLiteral("diarizationRequested"), T::Bool, false},
            {QStringLiteral("diarizationSpeakerCount"), T::Integer, qint64(0)},
            {QStringLiteral("sourceTypeRaw"), T::Text, QStringLiteral("recorded")},
            optional("sourceURL", T::Text),
            optional("customSummaryPrompt", T::Text),
            optional("speakerEmbeddingsData", T::Data),
            optional("attachmentsData", T::Data),
            optional("toolOutputsData", T::Data),
            optional("excalidrawData", T::Data),
            optional("calendarEventID", T::Text),
            optional("bookmarksData", T::Data),
            optional("deletedAt", T::Date),
        }};
    return schema;
}

namespace {
template <class T>
QVariant opt(const std::optional<T>& value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}
std::optional<QString> optText(const QVariant& v) { return v.isNull() ? std::nullopt : std::optional<QString>(v.toString()); }
std::optional<QByteArray> optData(const QVariant& v) { return v.isNull() ? std::nullopt : std::optional<QByteArray>(v.toByteArray()); }
}

QVariantMap Meeting::recordValues() const
{
    return QVariantMap{
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), title},
        {QStringLiteral("createdAt"), createdAt},
        {QStringLiteral("duration"), duration},
        {QStringLiteral("audioURL"), audioURL ? QVariant(audioURL->toString()) : QVariant()},
        {QStringLiteral("processingStateRaw"), processingStateRaw},
        {QStringLiteral("processingProgress"), processingProgress},
        {QStringLiteral("processingStatus"), processingStatus},
        {QStringLiteral("transcriptText"), transcriptText},
        {QStringLiteral("hasDiarization"), hasDiarization},
        {QStringLiteral("speakerSegmentsData"), opt(speakerSegmentsData)},
        {QStringLiteral("summaryData"), opt(summaryData)},
        {QStringLiteral("summaryVersionsData"), opt(summaryVersionsData)},
        {QStringLiteral("isRecordingSaved"), isRecordingSaved},
        {QStringLiteral("isPinned"), isPinned},
        {QStringLiteral("isArchived"), isArchived},
        {QStringLiteral("tags"), tags},
        {QStringLiteral("tagColorsData"), opt(tagColorsData)},
        {QStringLiteral("notes"), notes},
        {QStringLiteral("meetingApp"), opt(meetingApp)},
        {QStringLiteral("sttEngineUsed"), opt(sttEngineUsed)},
        {QStringLiteral("transcriptionTypeName"), transcriptionTypeName},
        {QStringLiteral("transcriptionTypeIcon"), transcriptionTypeIcon},
        {QStringLiteral("diarizationRequested"), diarizationRequested},
        {QStringLiteral("diarizationSpeakerCount"), diarizationSpeakerCount},
        {QStringLiteral("sourceTypeRaw"), sourceTypeRaw},
        {QStringLiteral("sourceURL"), opt(sourceURL)},
        {QStringLiteral("customSummaryPrompt"), opt(customSummaryPrompt)},
        {QStringLiteral("speakerEmbeddingsData"), opt(speakerEmbeddingsData)},
        {QStringLiteral("attachmentsData"), opt(attachmentsData)},
        {QStringLiteral("toolOutputsData"), opt(toolOutputsData)},
        {QStringLiteral("excalidrawData"), opt(excalidrawData)},
        {QStringLiteral("calendarEventID"), opt(calendarEventID)},
        {QStringLiteral("bookmarksData"), opt(bookmarksData)},
        {QStringLiteral("deletedAt"), opt(deletedAt)},
    };
}

Meeting Meeting::fromRecordValues(const QVariantMap& v)
{
    auto get = [&](const char* key) { return v.value(QString::fromLatin1(key)); };
    Meeting m;
    m.id = get("id").toString();
    m.title = get("title").toString();
    m.createdAt = get("createdAt").toDateTime();
    m.duration = get("duration").toDouble();
    if (const QVariant url = get("audioURL"); !url.isNull())
        m.audioURL = QUrl(url.toString());
    m.processingStateRaw = get("processingStateRaw").toString();
    m.processingProgress = get("processingProgress").toDouble();
    m.processingStatus = get("processingStatus").toString();
    m.transcriptText = get("transcriptText").toString();
    m.hasDiarization = get("hasDiarization").toBool();
    m.speakerSegmentsData = optData(get("speakerSegmentsData"));
    m.summaryData = optData(get("summaryData"));
    m.summaryVersionsData = optData(get("summaryVersionsData"));
    m.isRecordingSaved = get("isRecordingSaved").toBool();
    m.isPinned = get("isPinned").toBool();
    m.isArchived = get("isArchived").toBool();
    m.tags = get("tags").toStringList();
    m.tagColorsData = optData(get("tagColorsData"));
    m.notes = get("notes").toString();
    m.meetingApp = optText(get("meetingApp"));
    m.sttEngineUsed = optText(get("sttEngineUsed"));
    m.transcriptionTypeName = get("transcriptionTypeName").toString();
    m.transcriptionTypeIcon = get("transcriptionTypeIcon").toString();
    m.diarizationRequested = get("diarizationRequested").toBool();
    m.diarizationSpeakerCount = get("diarizationSpeakerCount").toLongLong();
    m.sourceTypeRaw = get("sourceTypeRaw").toString();
    m.sourceURL = optText(get("sourceURL"));
    m.customSummaryPrompt = optText(get("customSummaryPrompt"));
    m.speakerEmbeddingsData = optData(get("speakerEmbeddingsData"));
    m.attachmentsData = optData(get("attachmentsData"));
    m.toolOutputsData = optData(get("toolOutputsData"));
    m.excalidrawData = optData(get("excalidrawData"));
    m.calendarEventID = optText(get("calendarEventID"));
    m.bookmarksData = optData(get("bookmarksData"));
    if (const QVariant d = get("deletedAt"); !d.isNull())
        m.deletedAt = d.toDateTime();
    return m;
}
