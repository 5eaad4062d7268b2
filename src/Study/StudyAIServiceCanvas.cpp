// The spatial views of a note: a canvas built from the note or restructured by an instruction,
// one section expanded, and a concept diagram (with its fallback).

#include "Study/StudyAIService.h"

#include "Platform/JsonCodec.h"
#include "Platform/TextUnits.h"
#include "Store/Meeting.h"
#include "Study/Records/CanvasPayloads.h"

#include <QJsonDocument>
#include <QUuid>

using Canvas = TranscriptionDynamicCanvas;

namespace {
QString freshId() { return JsonCodec::uuidText(QUuid::createUuid()); }

constexpr qsizetype kSectionsTaken = 6;
constexpr qsizetype kBlocksTaken = 6;
constexpr double kSectionWidth = 360, kBlockWidth = 336, kSectionHeader = 56, kGap = 12;

QString guideLine(const char* type, const char* meaning)
{
    return QStringLiteral("  ") + QString::fromLatin1(type).leftJustified(13) + QStringLiteral("\u2014 ") + QString::fromUtf8(meaning) + QLatin1Char('\n');
}
}

QString StudyAIService::canvasPrompt(const QString& source)
{
    QString prompt = QStringLiteral("You structure notes into a rich canvas with sections and typed content blocks.\n"
                                    "Create 3-6 top-level sections, each with 1-5 blocks.\n"
                                    "Choose the BEST block type for each piece of content \u2014 do not default to text for everything.\n\n"
                                    "Block type guide:\n");
    prompt += guideLine("text", "prose paragraph or description (default)");
    prompt += guideLine("numberedList", "steps, instructions, ordered items (\u22653 items)");
    prompt += guideLine("comparison", "pros/cons, A vs B, before/after (2 sides)");
    prompt += guideLine("timeline", "chronological phases, stages, events");
    prompt += guideLine("qa", "FAQs, interview Q&A, question-answer pairs");
    prompt += guideLine("metric", "a score, count, percentage, or measurement");
    prompt += guideLine("callout", "key insight, warning, tip, or note worth highlighting");
    prompt += QLatin1Char('\n');
    prompt += source;
    prompt += QStringLiteral("\n\nOutput ONLY valid JSON, no markdown, no preamble. Use this schema exactly:\n");
    prompt += QStringLiteral(R"json({
  "canvasTitle": "Concise descriptive title for this canvas (≤60 chars)",
  "shells": [
    {
      "title": "Section heading (≤60 chars)",
      "blocks": [
        {"type":"text","content":"Plain paragraph."},
        {"type":"numberedList","items":["Step 1","Step 2","Step 3"]},
        {"type":"comparison","labelA":"Option A","labelB":"Option B","rows":[{"aspect":"Cost","a":"Low","b":"High"}]},
        {"type":"timeline","steps":[{"label":"Phase 1","detail":"Description of phase 1."}]},
        {"type":"qa","pairs":[{"question":"What?","answer":"This."}]},
        {"type":"metric","label":"Score","value":"57","unit":"/100"},
        {"type":"callout","style":"note","text":"Key insight here."}
      ]
    }
  ]
})json");
    return prompt;
}

QString StudyAIService::restructurePrompt(const QString& outline, const QString& instruction)
{
    return QStringLiteral("You restructure canvas documents based on user instructions. Keep content the instruction doesn't "
                          "mention. Do not invent new facts.\n\nCurrent canvas (markdown outline):\n")
        + TextUnits::prefixGraphemes(outline, 6000) + QStringLiteral("\n\nInstruction: ") + instruction
        + QStringLiteral("\n\nOutput ONLY a JSON object, no markdown fences, no preamble:\n")
        + QStringLiteral(R"({"shells":[{"title":"string","blocks":[{"content":"string"}]}]})");
}

QString StudyAIService::sectionPrompt(const QString& sectionTitle, const QString& sectionContent)
{
    return QStringLiteral("You expand a section of a canvas document with more detail.\nPreserve the section title. Rewrite the "
                          "blocks with richer, more thorough content (4-6 blocks, each 2-3 sentences). Do not invent facts outside "
                          "the existing content.\n\nSection title: ")
        + sectionTitle + QStringLiteral("\nCurrent content:\n") + sectionContent
        + QStringLiteral("\n\nOutput ONLY a JSON object, no markdown fences, no preamble:\n")
        + QStringLiteral(R"({"title":"string","blocks":[{"content":"string"}]})");
}

QString StudyAIService::diagramPrompt(const QString& source, const std::optional<QString>& instruction)
{
    QString prompt = QStringLiteral("You turn notes into a simple concept diagram of nodes and directed arrows. Identify 4-10 key "
                                    "concepts as nodes, each with a stable short id (n1, n2, \u2026) and a label under 40 characters. "
                                    "Connect related concepts with edges; every edge from/to MUST reference a node id; add a short "
                                    "label only if it clarifies. Use the source's own terms. Do not invent facts.");
    if (instruction && !instruction->trimmed().isEmpty())
        prompt += QStringLiteral("\n\nAlso apply this instruction from the user: ") + instruction->trimmed();
    prompt += QStringLiteral("\n\nRespond with ONLY this JSON, no markdown, no prose:\n");
    prompt += QStringLiteral(R"({"nodes":[{"id":"n1","label":"..."}],"edges":[{"from":"n1","to":"n2","label":""}]})");
    prompt += QStringLiteral("\n\n");
    prompt += source;
    return prompt;
}

// ---- a canvas from an answer ------------------------------------------------------------------

namespace {
QByteArray payloadBytes(const QJsonObject& payload) { return QJsonDocument(payload).toJson(QJsonDocument::Compact); }

/// The block type, payload and content of a block by its "type".
void fillBlock(Canvas::CanvasNode& node, const RawBlock& block)
{
    const QString type = block.type.value_or(QStringLiteral("text"));
    const QString content = block.content.value_or(QString());
    if (type == QLatin1String("numberedList")) {
        const NumberedListPayload p{block.items.value_or(QStringList())};
        node.blockType = Canvas::BlockType::numberedList;
        node.blockPayload = payloadBytes(p.toJson());
        node.content = p.plainText();
    } else if (type == QLatin1String("comparison")) {
        ComparisonPayload p{block.labelA.value_or(QStringLiteral("A")), block.labelB.value_or(QStringLiteral("B")), {}};
        for (const RawBlock::CompRow& row : block.rows.value_or(QList<RawBlock::CompRow>()))
            p.rows << ComparisonPayload::Row{row.aspect, row.a, row.b};
        node.blockType = Canvas::BlockType::comparison;
        node.blockPayload = payloadBytes(p.toJson());
        node.content = p.plainText();
    } else if (type == QLatin1String("timeline")) {
        TimelinePayload p;
        for (const RawBlock::TStep& step : block.steps.value_or(QList<RawBlock::TStep>()))
            p.steps << TimelinePayload::Step{step.label, step.detail};
        node.blockType = Canvas::BlockType::timeline;
        node.blockPayload = payloadBytes(p.toJson());
        node.content = p.plainText();
    } else if (type == QLatin1String("qa")) {
        QAPayload p;
        for (const RawBlock::QAPair& pair : block.pairs.value_or(QList<RawBlock::QAPair>()))
            p.pairs << QAPayload::Pair{pair.question, pair.answer};
        node.blockType = Canvas::BlockType::qa;
        node.blockPayload = payloadBytes(p.toJson());
        node.content = p.plainText();
    } else if (type == QLatin1String("metric")) {
        const MetricPayload p{block.label.value_or(QString()), block.value.value_or(QString()), block.unit, block.score, block.maxScore};
        node.blockType = Canvas::BlockType::metric;
        node.blockPayload = payloadBytes(p.toJson());
        node.content = p.label + QStringLiteral(": ") + p.value + p.unit.value_or(QString());
    } else if (type == QLatin1String("callout")) {
        const CalloutPayload p{block.style.value_or(QStringLiteral("note")), block.text ? *block.text : content};
        node.blockType = Canvas::BlockType::callout;
        node.blockPayload = payloadBytes(p.toJson());
        node.content = QLatin1Char('[') + p.style.toUpper() + QStringLiteral("] ") + p.text;
    } else {
        const Canvas::BlockType known = Canvas::blockTypeFromRawValue(type);
        const bool plain = known == Canvas::BlockType::image || known == Canvas::BlockType::code || known == Canvas::BlockType::table
            || (known == Canvas::BlockType::unknown && type == QLatin1String("unknown"));
        node.blockType = plain ? known : Canvas::BlockType::text;
        node.content = content;
    }
}
}

Canvas StudyAIService::canvasFromAnswer(const CanvasPayload& answer, const QDateTime& now)
{
    Canvas canvas;
    canvas.schemaVersion = Canvas::currentSchemaVersion;
    for (qsizetype i = 0; i < answer.shells.size() && i < kSectionsTaken; ++i) {
        const CanvasPayload::Shell& shell = answer.shells[i];
        const QList<RawBlock> blocks = shell.blocks.mid(0, kBlocksTaken);
        double height = kSectionHeader;
        for (const RawBlock& block : blocks)
            height += block.estimatedHeight() + kGap;
        const double left = 60 + 400 * double(i % 3), top = 60 + double(i / 3) * (height + 40);
        Canvas::CanvasNode section;
        section.id = freshId();
        section.kind = Canvas::NodeKind::shell;
        section.frame = {left, top, kSectionWidth, height};
        section.title = shell.title;
        double y = top + kSectionHeader;
        for (qsizetype k = 0; k < blocks.size(); ++k) {
            Canvas::CanvasNode node;
            node.id = freshId();
            node.kind = Canvas::NodeKind::block;
            node.parentID = section.id;
            node.sortOrder = k;
            const double h = blocks[k].estimatedHeight();
            node.frame = {left + kGap, y, kBlockWidth, h};
            y += h + kGap;
            fillBlock(node, blocks[k]);
            section.childIDs << node.id;
            canvas.nodes << node;
        }
        canvas.nodes << section;
    }
    const QString title = answer.canvasTitle.value_or(QString()).trimmed();
    canvas.title = title;
    canvas.generatedAt = now;
    canvas.lastEditedAt = now;
    return canvas;
}

Canvas StudyAIService::expandedCanvas(const Canvas& canvas, const QString& sectionTitle, const ShellResult& answer)
{
    Canvas out = canvas;
    const auto section = std::find_if(out.nodes.begin(), out.nodes.end(),
                                      [&](const Canvas::CanvasNode& n) { return n.kind == Canvas::NodeKind::shell && n.title == sectionTitle; });
    if (section == out.nodes.end())
        return out;
    const QString sectionId = section->id;
    const Canvas::CanvasFrame frame = section->frame;
    const QSet<QString> old(section->childIDs.begin(), section->childIDs.end());
    section->childIDs.clear();
    out.nodes.removeIf([&](const Canvas::CanvasNode& n) { return old.contains(n.id); });
    QStringList children;
    for (qsizetype k = 0; k < answer.blocks.size() && k < kBlocksTaken; ++k) {
        Canvas::CanvasNode node;
        node.id = freshId();
        node.kind = Canvas::NodeKind::block;
        node.parentID = sectionId;
        node.sortOrder = k;
        node.frame = {frame.x + 12, frame.y + 44 + 84 * double(k), frame.w - 24, 72};
        node.content = answer.blocks[k].content;
        children << node.id;
        out.nodes << node;
    }
    for (Canvas::CanvasNode& n : out.nodes)
        if (n.id == sectionId && n.kind == Canvas::NodeKind::shell) {
            n.childIDs = children;
            break;
        }
    return out;
}

DiagramSpec StudyAIService::fallbackDiagram(const Meeting& note)
{
    DiagramSpec spec;
    const std::optional<TranscriptionSummary> summary = note.summary();
    if (summary && !summary->keyPoints.isEmpty()) {
        const QString overview = TextUnits::prefixGraphemes(summary->overview, 40);
        spec.nodes << DiagramSpec::Node{QStringLiteral("center"), overview.isEmpty() ? QStringLiteral("Overview") : overview, {}, {}, {}, {}, {}};
        for (qsizetype i = 0; i < summary->keyPoints.size() && i < 8; ++i) {
            const QString id = QStringLiteral("k%1").arg(i);
            spec.nodes << DiagramSpec::Node{id, TextUnits::prefixGraphemes(summary->keyPoints[i], 40), {}, {}, {}, {}, {}};
            spec.edges << DiagramSpec::Edge{QStringLiteral("center"), id, std::nullopt};
        }
        return spec;
    }
    const QString title = TextUnits::prefixGraphemes(note.title, 40);
    spec.nodes << DiagramSpec::Node{QStringLiteral("center"), title.isEmpty() ? QStringLiteral("Note") : title, {}, {}, {}, {}, {}};
    return spec;
}
