#pragma once
// A parsed document as canvas nodes: each heading a shell (nested under the open heading one
// level up, to a depth of four), the body text as text blocks inside the shell of the nearest
// heading above it, text before the first heading in an introduction shell, and the top-level
// shells laid out in three columns. Works on the sections alone; cannot fail.

#include "Documents/Model/DocumentModel.h"
#include "Study/Records/TranscriptionDynamicCanvas.h"

namespace CanvasDocumentImport {
using Node = TranscriptionDynamicCanvas::CanvasNode;

/// The document's sections without code, notes, references, bibliographies, tables of contents
/// and blank ones, as a canvas (schema 2, stamped `now`, no title, no attachments).
TranscriptionDynamicCanvas canvasNodesFromDocument(const ParsedDocument& document, const QDateTime& now);
/// The shells and blocks of the kept sections, laid out.
QList<Node> canvasNodesFromSections(const QList<DocumentSection>& sections, const QString& documentTitle);
/// Children stacked inside their shells (from y 56, 12 apart), shells sized to them (at least 80
/// high), top-level shells in three columns at x 60, 460, 860 from y 60, 40 apart.
QList<Node> layoutCanvasNodes(QList<Node> nodes);
/// A block's height for `characters` characters: 18 per line of 55, at least two lines, plus 24,
/// at most 200.
double blockHeight(qsizetype characters);
}
