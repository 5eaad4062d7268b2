#include "Store/TranscriptionType.h"

#include "Platform/JsonCodec.h"

#include <QHash>
#include <QSet>
#include <QUuid>

TranscriptionType TranscriptionType::make(const QString& name, const QString& icon, const QString& defaultSummaryPrompt,
                                          bool defaultDiarization, bool isBuiltIn, qint64 sortOrder)
{
    TranscriptionType t;
    t.id = JsonCodec::uuidText(QUuid::createUuid());
    t.name = name;
    t.icon = icon;
    t.defaultSummaryPrompt = defaultSummaryPrompt;
    t.defaultDiarization = defaultDiarization;
    t.isBuiltIn = isBuiltIn;
    t.sortOrder = sortOrder;
    return t;
}

const QList<TranscriptionType>& TranscriptionType::builtInTypes()
{
    static const QList<TranscriptionType> types{
        make(QStringLiteral("General"), QStringLiteral("waveform"),
             QStringLiteral("Provide an overview, key points, and notable items from this transcript."), true, true, -1),
        make(QStringLiteral("Note"), QStringLiteral("note.text"),
             QStringLiteral("Summarize the key points from this voice note."), false, true, 0),
        make(QStringLiteral("Meeting"), QStringLiteral("person.2.wave.2"),
             QStringLiteral("Extract key decisions, action items with assignees, and next steps from this meeting."), true, true, 1),
        make(QStringLiteral("Lecture"), QStringLiteral("graduationcap"),
             QStringLiteral("Create a structured outline with key concepts, definitions, and examples from this lecture."), false, true, 2),
        make(QStringLiteral("Interview"), QStringLiteral("mic.badge.plus"),
             QStringLiteral("Extract Q&A pairs, key insights from the interviewee, and follow-up questions from this interview."), true, true, 3),
    };
    return types;
}

namespace {
std::vector<TranscriptionType> storedBuiltIns(RecordStore& context)
{
    FetchDescriptor descriptor;
    descriptor.predicate = Predicate::equals(QStringLiteral("isBuiltIn"), true);
    auto fetched = context.fetch<TranscriptionType>(descriptor);
    return fetched ? std::move(*fetched) : std::vector<TranscriptionType>{};
}
}

bool TranscriptionType::needsSeeding(RecordStore& context)
{
    QSet<QString> names;
    for (const auto& t : storedBuiltIns(context))
        names.insert(t.name);
    for (const auto& builtIn : builtInTypes())
        if (!names.contains(builtIn.name))
            return true;
    return false;
}

void TranscriptionType::seedBuiltInTypes(RecordStore& context)
{
    std::vector<TranscriptionType> stored = storedBuiltIns(context);
    QHash<QString, size_t> byName; // the later record of a shared name is the one kept
    for (size_t i = 0; i < stored.size(); ++i)
        byName.insert(stored[i].name, i);
    (void)context.transaction([&]() -> Database::Result<void> {
        for (const auto& builtIn : builtInTypes()) {
            auto found = byName.constFind(builtIn.name);
            if (found != byName.constEnd()) {
                TranscriptionType& record = stored[*found];
                if (record.sortOrder != builtIn.sortOrder) {
                    record.sortOrder = builtIn.sortOrder;
                    (void)context.save(record);
                }
            } else {
                TranscriptionType copy = builtIn;
                (void)context.insert(copy);
            }
        }
        return {};
    });
}

const RecordSchema& TranscriptionType::recordSchema()
{
    using T = RecordSchema::ColumnType;
    static const RecordSchema schema{
        QStringLiteral("TranscriptionType"),
        {
            {QStringLiteral("id"), T::Text, QString()},
            {QStringLiteral("name"), T::Text, QString()},
            {QStringLiteral("icon"), T::Text, QStringLiteral("waveform")},
            {QStringLiteral("defaultSummaryPrompt"), T::Text, QString()},
            {QStringLiteral("defaultDiarization"), T::Bool, true},
            {QStringLiteral("isBuiltIn"), T::Bool, false},
            {QStringLiteral("sortOrder"), T::Integer, qint64(0)},
        }};
    return schema;
}

QVariantMap TranscriptionType::recordValues() const
{
    return QVariantMap{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("icon"), icon},
                       {QStringLiteral("defaultSummaryPrompt"), defaultSummaryPrompt},
                       {QStringLiteral("defaultDiarization"), defaultDiarization},
                       {QStringLiteral("isBuiltIn"), isBuiltIn},
                       {QStringLiteral("sortOrder"), sortOrder}};
}

TranscriptionType TranscriptionType::fromRecordValues(const QVariantMap& v)
{
    TranscriptionType t;
    t.id = v.value(QStringLiteral("id")).toString();
    t.name = v.value(QStringLiteral("name")).toString();
    t.icon = v.value(QStringLiteral("icon")).toString();
    t.defaultSummaryPrompt = v.value(QStringLiteral("defaultSummaryPrompt")).toString();
    t.defaultDiarization = v.value(QStringLiteral("defaultDiarization")).toBool();
    t.isBuiltIn = v.value(QStringLiteral("isBuiltIn")).toBool();
    t.sortOrder = v.value(QStringLiteral("sortOrder")).toLongLong();
    return t;
}
