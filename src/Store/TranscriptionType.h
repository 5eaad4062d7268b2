#pragma once
// A kind of transcription (General, Note, Meeting, Lecture, Interview, or the user's own), a
// record of the persistent store. The five built-in types are seeded into the store at every
// launch; built-ins are recognised by `name` together with `isBuiltIn`.

#include <QList>
#include <QString>
#include <QVariantMap>

#include "Platform/RecordStore.h"

struct TranscriptionType {
    qint64 persistentId = 0;

    QString id;
    QString name;
    QString icon = QStringLiteral("waveform");
    QString defaultSummaryPrompt;
    bool defaultDiarization = true;
    bool isBuiltIn = false;
    qint64 sortOrder = 0;

    /// A new type with a fresh UUID as `id`.
    static TranscriptionType make(const QString& name, const QString& icon, const QString& defaultSummaryPrompt,
                                  bool defaultDiarization, bool isBuiltIn, qint64 sortOrder);

    /// The five built-in types, made once per process (the same ids every call).
    static const QList<TranscriptionType>& builtInTypes();
    /// True when a built-in name is missing among the stored built-in types (a failed fetch
    /// counts as nothing stored).
    static bool needsSeeding(RecordStore& context);
    /// Inserts missing built-ins and brings stored built-ins' sort orders up to date; nothing
    /// else of a stored type changes. Failures are ignored.
    static void seedBuiltInTypes(RecordStore& context);

    static const RecordSchema& recordSchema();
    QVariantMap recordValues() const;
    static TranscriptionType fromRecordValues(const QVariantMap& values);
};
