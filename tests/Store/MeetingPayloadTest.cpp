#include "Store/Meeting.h"
#include "Store/TranscriptionType.h"
#include "Platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {
const QByteArray kGoldenSummary =
    R"({"overview":"We met.","keyPoints":["a","b"],"decisions":[],"actionItems":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","assignee":"","task":"Ship it","isCompleted":true},{"id":"X","assignee":"Bo","task":"Test","isCompleted":false}],"generatedAt":0,"modelUsed":"gemma","extra":42})";
const QByteArray kGoldenSegments =
    R"([{"id":"s1","speaker":{"id":"S0","displayName":"Speaker 1","colorHex":"#4A90D9"},"text":"Hi","startTime":0.5,"endTime":1.25,"confidence":0.875}])";

QByteArray withoutKey(const QByteArray& json, const QString& key)
{
    QJsonObject o = QJsonDocument::fromJson(json).object();
    o.remove(key);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

TranscriptionSummary summaryNamed(const QString& overview)
{
    return TranscriptionSummary{overview, {}, {}, {}, QDateTime::currentDateTimeUtc(), "m"};
}
}

TEST(MeetingPayloads, GoldenSummaryDecodesAndEncodesBackToTheSameKeys)
{
    auto summary = TranscriptionSummary::decode(kGoldenSummary);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->overview, QString("We met."));
    EXPECT_EQ(summary->keyPoints, (QStringList{"a", "b"}));
    ASSERT_EQ(summary->actionItems.size(), 2);
    EXPECT_EQ(summary->actionItems[0].assignee, QString());
    EXPECT_TRUE(summary->actionItems[0].isCompleted);
    EXPECT_EQ(summary->generatedAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(summary->modelUsed, QString("gemma"));

    const QJsonObject encoded = QJsonDocument::fromJson(summary->encode()).object();
    QJsonObject golden = QJsonDocument::fromJson(kGoldenSummary).object();
    golden.remove("extra");
    EXPECT_EQ(encoded, golden);
    EXPECT_TRUE(encoded["actionItems"].toArray()[0].toObject().contains("assignee"));
}

TEST(MeetingPayloads, AnyMissingNullOrMistypedKeyFailsTheWholePayload)
{
    for (const char* key : {"overview", "keyPoints", "decisions", "actionItems", "generatedAt", "modelUsed"})
        EXPECT_FALSE(TranscriptionSummary::decode(withoutKey(kGoldenSummary, key))) << key;
    QByteArray nulled = kGoldenSummary;
    nulled.replace(R"("modelUsed":"gemma")", R"("modelUsed":null)");
    EXPECT_FALSE(TranscriptionSummary::decode(nulled));
    QByteArray noAssignee = kGoldenSummary;
    noAssignee.replace(R"("assignee":"Bo",)", "");
    EXPECT_FALSE(TranscriptionSummary::decode(noAssignee));
    QByteArray textDate = kGoldenSummary;
    textDate.replace(R"("generatedAt":0)", R"("generatedAt":"2001-01-01T00:00:00Z")");
    EXPECT_FALSE(TranscriptionSummary::decode(textDate));
    QByteArray mixedList = kGoldenSummary;
    mixedList.replace(R"(["a","b"])", R"(["a",2])");
    EXPECT_FALSE(TranscriptionSummary::decode(mixedList));
}

TEST(MeetingPayloads, GoldenSegmentsAndSpeakerIdentity)
{
    auto segments = SyncDiarizedSegment::decodeList(kGoldenSegments);
    ASSERT_TRUE(segments);
    ASSERT_EQ(segments->size(), 1);
    const auto& s = segments->at(0);
    EXPECT_EQ(s.speaker.colorHex, QString("#4A90D9"));
    EXPECT_DOUBLE_EQ(s.startTime, 0.5);
    EXPECT_FLOAT_EQ(s.confidence, 0.875f);
    EXPECT_EQ(SyncDiarizedSegment::decodeList(SyncDiarizedSegment::encodeList(*segments))->at(0).toJson(), s.toJson());

    QByteArray noConfidence = kGoldenSegments;
    noConfidence.replace(R"(,"confidence":0.875)", "");
    EXPECT_FALSE(SyncDiarizedSegment::decodeList(noConfidence));

    SyncDiarizedSpeaker a{"S0", "Ann", "#000000"}, b{"S0", "Bob", "#000000"}, c{"S0", "Ann", "#FFFFFF"};
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a, (SyncDiarizedSpeaker{"S0", "Ann", "#000000"}));
    EXPECT_EQ(qHash(a), qHash(SyncDiarizedSpeaker{"S0", "Ann", "#000000"}));
}

TEST(MeetingPayloads, MarkdownRendering)
{
    using Item = TranscriptionSummary::ActionItem;
    struct Case {
        TranscriptionSummary summary;
        QString markdown;
    } cases[] = {
        {{"Plain.", {}, {}, {}, {}, "m"}, "# Summary\n\n## Overview\nPlain.\n\n"},
        {{"", {}, {}, {}, {}, "m"}, "# Summary\n\n## Overview\n\n\n"},
        {{"O", {"k1", "k2"}, {"d"}, {}, {}, "m"}, "# Summary\n\n## Overview\nO\n\n## Key Points\n- k1\n- k2\n\n## Decisions\n- d\n\n"},
        {{"O", {}, {}, {Item{"1", "", "Do it", true}, Item{"2", "Ann", "Call", false}}, {}, "m"},
         "# Summary\n\n## Overview\nO\n\n## Action Items\n- [x] Do it\n- [ ] Call (@Ann)\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.summary.markdown(), c.markdown);
}

TEST(MeetingRecord, NewRecordCopiesTheTypeAndHoldsTheDefaults)
{
    Meeting plain = Meeting::make("T", std::nullopt, nullptr, 12);
    EXPECT_EQ(plain.transcriptionTypeName, QString("General"));
    EXPECT_EQ(plain.transcriptionTypeIcon, QString("waveform"));
    EXPECT_EQ(plain.id.size(), 36);
    EXPECT_EQ(plain.processingStateRaw, QString("idle"));
    EXPECT_EQ(plain.sourceTypeRaw, QString("recorded"));
    const TranscriptionType& lecture = TranscriptionType::builtInTypes()[3];
    Meeting typed = Meeting::make("T", std::nullopt, &lecture, 0);
    EXPECT_EQ(typed.transcriptionTypeName, QString("Lecture"));
    EXPECT_EQ(typed.transcriptionTypeIcon, QString("graduationcap"));
}

TEST(MeetingRecord, SummaryHistoryIsSeededCappedAndNewestFirst)
{
    Meeting m = Meeting::make("T", std::nullopt, nullptr, 0);
    m.setSummary(summaryNamed("old"));
    m.appendSummaryVersion(summaryNamed("new"), "Default");
    auto versions = m.summaryVersions();
    ASSERT_EQ(versions.size(), 2);
    EXPECT_EQ(versions[0].sourceLabel, QString("Default"));
    EXPECT_EQ(versions[0].payload.overview, QString("new"));
    EXPECT_EQ(versions[1].sourceLabel, QString("Original"));
    EXPECT_EQ(versions[1].payload.overview, QString("old"));
    EXPECT_EQ(m.summary()->overview, QString("old")); // appending does not change the summary

    for (int i = 0; i < 9; ++i)
        m.appendSummaryVersion(summaryNamed(QString::number(i)), "Custom lens");
    versions = m.summaryVersions();
    ASSERT_EQ(versions.size(), 10);
    EXPECT_EQ(versions[0].payload.overview, QString("8"));
    EXPECT_EQ(versions[9].payload.overview, QString("new"));
    EXPECT_EQ(versions[9].sourceLabel, QString("Default")); // the oldest, "Original", was dropped

    Meeting emptyHistory = Meeting::make("T", std::nullopt, nullptr, 0);
    emptyHistory.setSummary(summaryNamed("s"));
    emptyHistory.summaryVersionsData = QByteArray("[]");
    emptyHistory.appendSummaryVersion(summaryNamed("n"), "Default");
    ASSERT_EQ(emptyHistory.summaryVersions().size(), 2);
    EXPECT_EQ(emptyHistory.summaryVersions()[1].sourceLabel, QString("Original"));
}

TEST(MeetingRecord, UndecodableDataReadsAsNoneOrEmpty)
{
    Meeting m;
    m.summaryData = QByteArray("{nope");
    m.summaryVersionsData = SummaryVersion::encodeList({SummaryVersion::make(summaryNamed("a"), "Default")}).replace("\"modelUsed\":\"m\"", "\"x\":1");
    m.speakerSegmentsData = QByteArray("{}");
    m.tagColorsData = QByteArray(R"({"a":1})");
    m.toolOutputsData = QByteArray(R"({"quiz":"@@not base64@@"})");
    m.excalidrawData = QByteArray("[]");
    EXPECT_FALSE(m.summary());
    EXPECT_TRUE(m.summaryVersions().isEmpty());
    EXPECT_TRUE(m.speakerSegments().isEmpty());
    EXPECT_TRUE(m.tagColors().isEmpty());
    EXPECT_TRUE(m.toolOutputs().isEmpty());
    EXPECT_FALSE(m.excalidraw());

    m.setToolOutputs({{"quiz", QByteArray("{\"q\":1}")}, {"mindMap", QByteArray("\x01\x02")}});
    EXPECT_EQ(m.toolOutputs().value("mindMap"), QByteArray("\x01\x02"));
    TranscriptionExcalidraw drawing{2, QByteArray("{\"elements\":[]}"), std::nullopt, QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC)};
    m.setExcalidraw(drawing);
    EXPECT_EQ(m.excalidraw()->documentJSON, drawing.documentJSON);
    m.setExcalidraw(std::nullopt);
    EXPECT_FALSE(m.excalidrawData.has_value());
    m.setSummary(std::nullopt);
    EXPECT_FALSE(m.summary());
}

TEST(MeetingRecord, FormattedDurationAndTrash)
{
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {{0, "0:00"}, {59.9, "0:59"}, {125, "2:05"}, {3600, "1:00:00"}, {3725, "1:02:05"},
                 {-3, "0:00"}, {std::nan(""), "0:00"}, {1e300, "0:00"}};
    Meeting m;
    for (const auto& c : cases) {
        m.duration = c.seconds;
        EXPECT_EQ(m.formattedDuration(), QString(c.text)) << c.seconds;
    }
    EXPECT_FALSE(m.isTrashed());
    m.deletedAt = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE(m.isTrashed());
    m.deletedAt.reset();
    EXPECT_FALSE(m.isTrashed());
}

TEST(MeetingRecord, RecordingLookupFollowsTheExtensionOrderAndStaysInItsFolder)
{
    Meeting m = Meeting::make("T", QUrl::fromLocalFile(TestSupport::homeFolder() + "/gone.wav"), nullptr, 0);
    const QString folder = Meeting::recordingsDirectory();
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_FALSE(m.resolvedAudioURL());
    for (const char* ext : {"caf", "m4a"}) {
        QFile f(folder + "/" + m.id + "." + ext);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QUrl m4a = QUrl::fromLocalFile(folder + "/" + m.id + ".m4a");
    EXPECT_EQ(m.resolvedAudioURL(), m4a);
    EXPECT_TRUE(m.repairAudioURL());
    EXPECT_EQ(m.audioURL, m4a);
    EXPECT_FALSE(m.repairAudioURL()); // the stored file exists now

    QFile outside(TestSupport::homeFolder() + "/data/escape.wav");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    EXPECT_FALSE(Meeting::findRecording("../escape"));
    EXPECT_FALSE(Meeting::findRecording(""));
}
