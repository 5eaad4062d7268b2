#pragma once
// The persistent record of one recording, meeting, note or canvas: audio file, transcript,
// speaker segments, summary with its history, study-tool outputs, diagram, tags, flags and
// processing state. Every stored property has a default or is optional, none is unique, and
// there are no relationships (the transcription type's name and icon are copied in).
//
// Structured content lives as JSON in the optional data properties; the computed members
// decode it afresh on every read and never report an error: absent or undecodable data reads
// as none or empty.

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QStringList>
#include <QUrl>
#include <expected>
#include <optional>

#include "Store/SummaryVersion.h"
#include "Store/SyncDiarizedSegment.h"
#include "Store/TranscriptionSummary.h"
#include "Platform/RecordStore.h"
#include "Store/TranscriptionExcalidraw.h"
#include "Study/Records/RecordJson.h"
#include "Study/Records/ToolID.h"

struct TranscriptionType;

struct Meeting {
    qint64 persistentId = 0;

    QString id;
    QString title = QStringLiteral("New Transcription");
    QDateTime createdAt = QDateTime::currentDateTimeUtc();
    double duration = 0;
    std::optional<QUrl> audioURL;
    QString processingStateRaw = QStringLiteral("idle");
    double processingProgress = 0;
    QString processingStatus;
    QString transcriptText;
    bool hasDiarization = false;
    std::optional<QByteArray> speakerSegmentsData;
    std::optional<QByteArray> summaryData;
    std::optional<QByteArray> summaryVersionsData;
    bool isRecordingSaved = false;
    bool isPinned = false;
    bool isArchived = false;
    QStringList tags;
    std::optional<QByteArray> tagColorsData;
    QString notes;
    std::optional<QString> meetingApp;
    std::optional<QString> sttEngineUsed;
    QString transcriptionTypeName = QStringLiteral("General");
    QString transcriptionTypeIcon = QStringLiteral("waveform");
    bool diarizationRequested = false;
    qint64 diarizationSpeakerCount = 0;
    QString sourceTypeRaw = QStringLiteral("recorded");
    std::optional<QString> sourceURL;
    std::optional<QString> customSummaryPrompt;
    std::optional<QByteArray> speakerEmbeddingsData;
    std::optional<QByteArray> attachmentsData;
    std::optional<QByteArray> toolOutputsData;
    std::optional<QByteArray> excalidrawData;
    std::optional<QString> calendarEventID;
    std::optional<QByteArray> bookmarksData;
    std::optional<QDateTime> deletedAt;

    /// A new record (not inserted): fresh UUID, stamped now, the type's name and icon copied
    /// ("General" and "waveform" without a type).
    static Meeting make(const QString& title, const std::optional<QUrl>& audioURL, const TranscriptionType* type, double duration);

    // ---- computed members ----
    std::optional<TranscriptionSummary> summary() const;
    void setSummary(const std::optional<TranscriptionSummary>& summary);
    QList<SummaryVersion> summaryVersions() const; ///< newest first
    void setSummaryVersions(const QList<SummaryVersion>& versions);
    /// Records the current summary as the "Original" version when there is no history yet.
    void seedOriginalSummaryVersion();
    /// Puts a new version first (after seeding "Original"), keeping the ten newest. Does not
    /// change `summary`.
    void appendSummaryVersion(const TranscriptionSummary& summary, const QString& sourceLabel);
    QList<SyncDiarizedSegment> speakerSegments() const;
    QMap<QString, QString> tagColors() const;
    /// Tool id ("quiz", "flashcards", "mindMap", "dynamicCanvas") -> the JSON bytes of that
    /// tool's record; empty when the field is absent or does not decode.
    QMap<QString, QByteArray> toolOutputs() const;
    /// The same, or none when the field is there but does not decode.
    std::optional<QMap<QString, QByteArray>> readToolOutputs() const;
    void setToolOutputs(const QMap<QString, QByteArray>& outputs);

    /// What a write of a tool output did besides storing it.
    struct ToolOutputWrite {
        /// Where earlier tool outputs that could not be read were kept before the write.
        std::optional<QString> setAsidePath;
    };
    /// The stored record of `tool`; none when there is none or it does not decode as `Record`.
    template <class Record>
    std::optional<Record> toolOutput(ToolID tool) const
    {
        const QMap<QString, QByteArray> outputs = toolOutputs();
        const auto entry = outputs.constFind(ToolIDs::rawValue(tool));
        if (entry == outputs.constEnd())
            return std::nullopt;
        return RecordJson::decodeRecord<Record>(*entry);
    }
    /// Stores `record` as the output of `tool`, replacing the earlier one; every other entry is
    /// kept byte for byte. A record that cannot be encoded changes nothing and says why. Stored
    /// outputs that cannot be read are first copied aside into the data folder (readable by the
    /// user only): the write then starts from an empty dictionary. Does not save the store.
    template <class Record>
    std::expected<ToolOutputWrite, QString> setToolOutput(const Record& record, ToolID tool)
    {
        const std::optional<QByteArray> bytes = RecordJson::encodeRecord(record);
        if (!bytes)
            return std::unexpected(unencodableRecordMessage());
        return setToolOutputEntry(ToolIDs::rawValue(tool), *bytes);
    }
    std::expected<ToolOutputWrite, QString> setToolOutputEntry(const QString& key, const QByteArray& bytes);
    /// Why a record was not stored: it holds a value that cannot be saved.
    static QString unencodableRecordMessage();
    /// The folder where unreadable study data of notes is kept: `<data folder>/Study/Unreadable`.
    static QString setAsideFolder();

    std::optional<TranscriptionExcalidraw> excalidraw() const;
    /// Stores the diagram (none clears it). A diagram that cannot be encoded leaves the stored
    /// one as it was and says why.
    std::expected<void, QString> setExcalidraw(const std::optional<TranscriptionExcalidraw>& drawing);
    bool isTrashed() const { return deletedAt.has_value(); }
    /// "m:ss" below an hour, else "h:mm:ss"; "0:00" for a duration that is not a sane number.
    QString formattedDuration() const;

    /// `<data folder>/TranscriptionRecordings`, created when missing (failures ignored).
    static QString recordingsDirectory();
    /// The first of id.wav, .mp3, .m4a, .aac, .ogg, .flac, .aiff, .caf that exists there.
    static std::optional<QUrl> findRecording(const QString& recordId);
    std::optional<QUrl> resolvedAudioURL() const;
    /// Points `audioURL` at a found recording when the stored one is missing. True when changed.
    bool repairAudioURL();

    static const RecordSchema& recordSchema();
    QVariantMap recordValues() const;
    static Meeting fromRecordValues(const QVariantMap& values);
};
