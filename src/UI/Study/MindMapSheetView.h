#pragma once
// The mind-map sheet of a note: the stored mind map as a radial tree (the root's children all
// around it, every deeper level fanned out to the right), zoomed with a pinch or Ctrl and the
// mouse wheel and moved by dragging; "Export" copies it as Markdown or OPML. The sheet only
// reads the note.

#include "Study/Records/TranscriptionMindMap.h"
#include "UI/Study/StudyScreenServices.h"

#include <QDialog>
#include <QWidget>
#include <optional>

class QToolButton;

/// The map area: the tree drawn about its centre, scaled by `scale` and shifted by `offset`.
class MindMapCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal minScale = 0.3, maxScale = 3.0;

    explicit MindMapCanvas(QWidget* parent = nullptr);
    void setMindMap(const std::optional<TranscriptionMindMap>& map);

    /// Where the child `index` of `count` children of a node at `depth` sits, from its parent.
    static QPointF childOffset(int index, int count, int depth);
    /// Six colours by a node's id (the root takes the accent colour).
    static QColor nodeColor(const QString& id);
    /// The centre of every node's box in the map's own coordinates (the centre at 0, 0), by id.
    QHash<QString, QPointF> layout() const;

    // The gestures, also for tests: a pinch's magnification while it changes and at its end,
    // a drag's translation likewise, and the fit button's reset.
    void pinchChanged(qreal magnification);
    void pinchEnded();
    void dragChanged(QPointF translation);
    void dragEnded();
    void resetView();
    qreal scale() const { return m_scale; }
    QPointF offset() const { return m_offset; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintNode(QPainter& painter, const TranscriptionMindMap::MindMapNode& node, QPointF position, std::optional<QPointF> parent, int depth) const;

    std::optional<TranscriptionMindMap> m_map;
    qreal m_scale = 1, m_lastScale = 1;
    QPointF m_offset, m_lastOffset;
    std::optional<QPointF> m_pressAt;
    bool m_dragging = false;
};

class MindMapSheetView : public QDialog {
    Q_OBJECT
public:
    MindMapSheetView(qint64 persistentId, StudyScreenServices services, QWidget* parent = nullptr);

    void loadMindMap();
    void copyAsMarkdown();
    void copyAsOPML();
    const std::optional<TranscriptionMindMap>& mindMap() const { return m_mindMap; }
    MindMapCanvas* canvas() const { return m_canvas; }
    QToolButton* exportMenuButton() const { return m_export; }

private:
    qint64 m_id;
    StudyScreenServices m_services;
    std::optional<TranscriptionMindMap> m_mindMap;
    QToolButton* m_export = nullptr;
    QWidget* m_empty = nullptr;
    MindMapCanvas* m_canvas = nullptr;
};
