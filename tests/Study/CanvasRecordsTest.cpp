// The canvas and diagram records of a note: a default for every member of a canvas and a node,
// the fallback of an unknown block type, what makes a canvas unreadable, and the plain-text
// renderings of the typed payloads.

#include "Store/Meeting.h"
#include "Study/Records/CanvasPayloads.h"
#include "Study/Records/TranscriptionDynamicCanvas.h"

#include "TestSupport.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

using DynamicCanvas = TranscriptionDynamicCanvas;

namespace {
const QDateTime kCanvasNow(QDate(2026, 2, 3), QTime(4, 5, 6, 7), Qt::UTC);

std::optional<DynamicCanvas> read(const char* json) { return DynamicCanvas::fromJson(QJsonDocument::fromJson(json).object(), kCanvasNow); }
std::optional<DynamicCanvas> withNode(const QString& node)
{
    return DynamicCanvas::fromJson(QJsonDocument::fromJson(("{\"nodes\":[" + node + "]}").toUtf8()).object(), kCanvasNow);
}
}

TEST(CanvasRecord, EveryMemberHasItsDefault)
{
    const auto empty = read("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->schemaVersion, 2);
    EXPECT_TRUE(empty->nodes.isEmpty());
    EXPECT_TRUE(empty->attachments.isEmpty());
    EXPECT_EQ(empty->title, "");
    EXPECT_EQ(empty->generatedAt, kCanvasNow);
    EXPECT_EQ(empty->lastEditedAt, kCanvasNow);
    EXPECT_EQ(read(R"({"schemaVersion":7,"title":null,"nodes":null})")->schemaVersion, 7) << "a stored version is kept";

    const auto one = withNode("{}");
    ASSERT_TRUE(one);
    const DynamicCanvas::CanvasNode& node = one->nodes.first();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(node.id).hasMatch()) << node.id.toStdString();
    EXPECT_EQ(node.kind, DynamicCanvas::NodeKind::block);
    EXPECT_EQ(node.blockType, DynamicCanvas::BlockType::text);
    EXPECT_FALSE(node.parentID);
    EXPECT_TRUE(node.childIDs.isEmpty());
    EXPECT_EQ(node.sortOrder, 0);
    EXPECT_EQ(node.frame, (DynamicCanvas::CanvasFrame{}));
    EXPECT_EQ(node.title, "");
    EXPECT_EQ(node.content, "");
    EXPECT_FALSE(node.blockPayload);
    // A null frame is the zero frame too, and -0 equals 0.
    EXPECT_EQ(withNode(R"({"frame":null})")->nodes.first().frame, (DynamicCanvas::CanvasFrame{-0.0, 0, 0, -0.0}));
}

TEST(CanvasRecord, WhatMakesACanvasUnreadable)
{
    struct Case {
        const char* node;
        bool reads;
    };
    const Case cases[] = {
        {R"({"kind":"section"})", true},
        {R"({"kind":"arrow","fromID":"a","toID":"b"})", true},
        {R"({"kind":"Shell"})", false},
        {R"({"kind":"sticker"})", false},
        {R"({"frame":{"x":1,"y":2,"w":3}})", false},
        {R"({"frame":{"x":1,"y":2,"w":3,"h":"4"}})", false},
        {R"({"sortOrder":"1"})", false},
        {R"({"childIDs":["a",2]})", false},
        {R"({"blockPayload":"@@ not base64"})", false},
        {R"({"blockType":"hologram"})", true},
        {R"({"blockType":5})", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withNode(c.node).has_value(), c.reads) << c.node;
    EXPECT_FALSE(read(R"({"title":3})"));
    EXPECT_FALSE(read(R"({"attachments":[{"id":"a","originalFilename":"f.pdf","fileExtension":"pdf","importedAt":0}]})")) << "no size";
    const auto attached = read(R"({"attachments":[{"id":"a","originalFilename":"f.pdf","fileExtension":"pdf","fileSizeBytes":12,"importedAt":0}]})");
    ASSERT_TRUE(attached);
    EXPECT_FALSE(attached->attachments.first().ubiquityRelativePath);
}

TEST(CanvasRecord, ARoundTripKeepsKindsPayloadsAndWritesUnknownTypesAsUnknown)
{
    const QByteArray payload = R"({"items":["Mix","Bake"]})";
    const auto canvas = withNode(QStringLiteral(R"({"id":"s","kind":"section","title":"T"},{"id":"b","blockType":"hologram","content":"x"},{"id":"l","blockType":"numberedList","blockPayload":"%1"},{"id":"p"})")
                                     .arg(QString::fromLatin1(payload.toBase64())));
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->nodes[1].blockType, DynamicCanvas::BlockType::unknown);
    const QByteArray bytes = *RecordJson::encodeRecord(*canvas);
    const auto again = DynamicCanvas::fromJson(QJsonDocument::fromJson(bytes).object(), kCanvasNow.addDays(1));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->nodes[0].kind, DynamicCanvas::NodeKind::section);
    EXPECT_EQ(again->nodes[0].title, "T");
    const QJsonArray nodes = QJsonDocument::fromJson(bytes).object().value("nodes").toArray();
    EXPECT_EQ(nodes[1].toObject().value("blockType").toString(), "unknown");
    EXPECT_EQ(*again->nodes[2].blockPayload, payload);
    EXPECT_FALSE(nodes[3].toObject().contains("blockPayload"));
    EXPECT_FALSE(nodes[3].toObject().contains("parentID"));
    EXPECT_EQ(again->generatedAt, kCanvasNow) << "dates were written, not defaulted again";

    // In a note, the canvas is the "dynamicCanvas" entry.
    Meeting m = Meeting::make("N", std::nullopt, nullptr, 0);
    ASSERT_TRUE(m.setToolOutput(*canvas, ToolID::dynamicCanvas));
    EXPECT_EQ(m.toolOutput<DynamicCanvas>(ToolID::dynamicCanvas)->nodes.size(), 4);
    EXPECT_EQ(m.toolOutputs().keys(), QStringList{"dynamicCanvas"});
}

TEST(CanvasRecord, DiagramRecordNeedsItsVersionAndDate)
{
    Meeting m;
    m.excalidrawData = QByteArray(R"({"schemaVersion":1,"documentJSON":"e30=","updatedAt":5})");
    ASSERT_TRUE(m.excalidraw());
    EXPECT_EQ(m.excalidraw()->documentJSON, QByteArray("{}"));
    EXPECT_FALSE(m.excalidraw()->modelUsed);
    m.excalidrawData = QByteArray(R"({"documentJSON":"e30=","updatedAt":5})");
    EXPECT_FALSE(m.excalidraw());
    m.excalidrawData = QByteArray(R"({"schemaVersion":1,"documentJSON":"e30="})");
    EXPECT_FALSE(m.excalidraw());
}

TEST(CanvasPayloadText, Renderings)
{
    EXPECT_EQ((NumberedListPayload{{"Mix", "Bake"}}.plainText()), "1. Mix\n2. Bake");
    EXPECT_EQ(NumberedListPayload{}.plainText(), "");
    EXPECT_EQ((ComparisonPayload{"Tea", "Coffee", {{"Caffeine", "low", "high"}}}.plainText()), "Tea vs Coffee\n\u2022 Caffeine: low | high");
    EXPECT_EQ((ComparisonPayload{"Tea", "Coffee", {}}.plainText()), "Tea vs Coffee\n");
    EXPECT_EQ((TimelinePayload{{{"Start", "Kick-off"}}}.plainText()), "1. Start: Kick-off");
    EXPECT_EQ((QAPayload{{{"Why?", "Because."}, {"How?", "So."}}}.plainText()), "Q: Why?\nA: Because.\n\nQ: How?\nA: So.");
    EXPECT_EQ(QAPayload{}.plainText(), "");
    // Payloads decode strictly; an optional member may be missing.
    EXPECT_TRUE(MetricPayload::fromJson(QJsonDocument::fromJson(R"({"label":"Score","value":"57"})").object()));
    EXPECT_FALSE(MetricPayload::fromJson(QJsonDocument::fromJson(R"({"label":"Score"})").object()));
    EXPECT_FALSE(TimelinePayload::fromJson(QJsonDocument::fromJson(R"({"steps":[{"label":"A"}]})").object()));
}
