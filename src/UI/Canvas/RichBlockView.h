#pragma once
// The content of one canvas block by its type: a numbered list, a comparison, a timeline,
// questions with answers that open one at a time, a metric with its score ring, a callout, code
// in a monospaced font, and plain text for every other block and for a typed block whose payload
// is missing or does not decode. The views only read the node.

#include "Study/Records/CanvasPayloads.h"
#include "Study/Records/TranscriptionDynamicCanvas.h"

#include <QWidget>

class QVBoxLayout;
class QLabel;

class RichBlockView : public QWidget {
    Q_OBJECT
public:
    explicit RichBlockView(const TranscriptionDynamicCanvas::CanvasNode& node, QWidget* parent = nullptr);
    /// What is drawn: "numberedList", "comparison", "timeline", "qa", "metric", "callout", "code"
    /// or "text".
    QString drawnAs() const { return m_drawnAs; }

private:
    QString m_drawnAs;
};

class NumberedListBlockView : public QWidget {
    Q_OBJECT
public:
    explicit NumberedListBlockView(const NumberedListPayload& payload, QWidget* parent = nullptr);
};

class ComparisonBlockView : public QWidget {
    Q_OBJECT
public:
    explicit ComparisonBlockView(const ComparisonPayload& payload, QWidget* parent = nullptr);
};

class TimelineBlockView : public QWidget {
    Q_OBJECT
public:
    explicit TimelineBlockView(const TimelinePayload& payload, QWidget* parent = nullptr);
};

class QABlockView : public QWidget {
    Q_OBJECT
public:
    explicit QABlockView(const QAPayload& payload, QWidget* parent = nullptr);
    std::optional<int> expandedIndex() const { return m_expandedIndex; }
    /// A click on the question row at `index`: opens it, or closes it when it is open.
    void toggle(int index);

private:
    void refresh();
    std::optional<int> m_expandedIndex;
    QList<QWidget*> m_answers;
    QList<QLabel*> m_chevrons;
};

class MetricBlockView : public QWidget {
    Q_OBJECT
public:
    explicit MetricBlockView(const MetricPayload& payload, QWidget* parent = nullptr);
    /// The part of the ring drawn (0 … 1), none when there is no ring.
    std::optional<double> ringFraction() const { return m_fraction; }

private:
    std::optional<double> m_fraction;
};

class CalloutBlockView : public QWidget {
    Q_OBJECT
public:
    explicit CalloutBlockView(const CalloutPayload& payload, QWidget* parent = nullptr);
    /// The symbol of the style ("exclamationmark.triangle.fill", "lightbulb.fill",
    /// "info.circle.fill", "note.text").
    QString symbolName() const { return m_symbol; }
    QColor styleColor() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QColor m_color;
};
