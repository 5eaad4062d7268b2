#include "UI/Canvas/RichBlockView.h"

#include "Base/Icons.h"
#include "Platform/JsonCodec.h"
#include "UI/Canvas/CanvasLook.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using Canvas = TranscriptionDynamicCanvas;
using namespace CanvasLook;

namespace {
QFont weighted(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

/// A divider line: vertical of a height, or horizontal across.
QWidget* divider(Qt::Orientation orientation, int length, QWidget* parent)
{
    QFrame* line = rule(orientation, parent);
    if (orientation == Qt::Vertical)
        line->setFixedHeight(length);
    return line;
}

/// A button made of the layout it holds; its whole rectangle takes clicks.
class RowButton : public QAbstractButton {
public:
    explicit RowButton(QWidget* parent) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int w) const override { return layout() ? layout()->totalHeightForWidth(w) : -1; }

protected:
    void paintEvent(QPaintEvent*) override {}
};

/// A filled circle of the accent colour (the timeline's dot).
class Dot : public QWidget {
public:
    explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(10, 10); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(accent());
        p.drawEllipse(rect());
    }
};

/// The track and arc of a score, 44 × 44, starting at the top and running clockwise.
class ScoreRing : public QWidget {
public:
    ScoreRing(double fraction, QWidget* parent) : QWidget(parent), m_fraction(fraction) { setFixedSize(44, 44); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
        p.setPen(QPen(faded(accent(), 0.15), 6));
        p.drawEllipse(r);
        QPen arc(accent(), 6);
        arc.setCapStyle(Qt::RoundCap);
        p.setPen(arc);
        const double shown = std::clamp(m_fraction, 0.0, 1.0);
        if (shown > 0)
            p.drawArc(r, 90 * 16, -int(std::round(shown * 360 * 16)));
    }

private:
    double m_fraction;
};

QVBoxLayout* column(QWidget* owner, int spacing, QMargins margins)
{
    auto* c = new QVBoxLayout(owner);
    c->setSpacing(spacing);
    c->setContentsMargins(margins);
    return c;
}

QWidget* plainText(const Canvas::CanvasNode& node, bool code, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* c = column(box, 0, QMargins(8, 8, 8, 8));
    QLabel* text = nullptr;
    if (code)
        text = wrapped(node.content, CanvasLook::code(), primary(), box);
    else if (node.content.isEmpty())
        text = wrapped(QStringLiteral("\u2014"), body(), tertiary(), box);
    else
        text = wrapped(node.content, body(), primary(), box);
    text->setObjectName(QStringLiteral("blockText"));
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setTextInteractionFlags(Qt::NoTextInteraction);
    c->addWidget(text);
    c->addStretch(1);
    return box;
}

template <class Payload>
std::optional<Payload> decoded(const Canvas::CanvasNode& node)
{
    if (!node.blockPayload)
        return std::nullopt;
    const std::optional<QJsonObject> object = JsonCodec::decodeObject(*node.blockPayload);
    return object ? Payload::fromJson(*object) : std::nullopt;
}
}

// ---- dispatch ---------------------------------------------------------------------------------

RichBlockView::RichBlockView(const Canvas::CanvasNode& node, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("richBlock"));
    auto* c = column(this, 0, QMargins());
    QWidget* content = nullptr;
    auto structured = [&]<class Payload, class View>(const char* name) {
        if (const auto payload = decoded<Payload>(node)) {
            content = new View(*payload, this);
            m_drawnAs = QLatin1String(name);
        }
    };
    switch (node.blockType) {
    case Canvas::BlockType::numberedList: structured.operator()<NumberedListPayload, NumberedListBlockView>("numberedList"); break;
    case Canvas::BlockType::comparison: structured.operator()<ComparisonPayload, ComparisonBlockView>("comparison"); break;
    case Canvas::BlockType::timeline: structured.operator()<TimelinePayload, TimelineBlockView>("timeline"); break;
    case Canvas::BlockType::qa: structured.operator()<QAPayload, QABlockView>("qa"); break;
    case Canvas::BlockType::metric: structured.operator()<MetricPayload, MetricBlockView>("metric"); break;
    case Canvas::BlockType::callout: structured.operator()<CalloutPayload, CalloutBlockView>("callout"); break;
    case Canvas::BlockType::code:
        content = plainText(node, true, this);
        m_drawnAs = QStringLiteral("code");
        break;
    default: break;
    }
    if (!content) {
        content = plainText(node, false, this);
        m_drawnAs = QStringLiteral("text");
    }
    c->addWidget(content);
}

// ---- the payload views ------------------------------------------------------------------------

NumberedListBlockView::NumberedListBlockView(const NumberedListPayload& payload, QWidget* parent) : QWidget(parent)
{
    auto* c = column(this, 4, QMargins(8, 8, 8, 8));
    for (qsizetype i = 0; i < payload.items.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        QLabel* number = label(QStringLiteral("%1.").arg(i + 1), weighted(small(), QFont::DemiBold), accent(), this);
        number->setObjectName(QStringLiteral("itemNumber"));
        number->setFixedWidth(20);
        number->setAlignment(Qt::AlignRight | Qt::AlignTop);
        row->addWidget(number, 0, Qt::AlignTop);
        row->addWidget(wrapped(payload.items[i], body(), primary(), this), 1);
        c->addLayout(row);
    }
    c->addStretch(1);
}

ComparisonBlockView::ComparisonBlockView(const ComparisonPayload& payload, QWidget* parent) : QWidget(parent)
{
    auto* c = column(this, 6, QMargins(0, 8, 0, 8));
    auto addRow = [&](QLabel* aspect, QLabel* a, QLabel* b, int lineHeight) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        row->setContentsMargins(8, 0, 8, 0);
        for (QLabel* l : {aspect, a, b})
            l->setWordWrap(true);
        row->addWidget(aspect, 1);
        row->addWidget(divider(Qt::Vertical, lineHeight, this));
        row->addWidget(a, 1);
        row->addWidget(divider(Qt::Vertical, lineHeight, this));
        row->addWidget(b, 1);
        c->addLayout(row);
    };
    QLabel* labelA = label(payload.labelA, weighted(caption(), QFont::DemiBold), accent(), this);
    QLabel* labelB = label(payload.labelB, weighted(caption(), QFont::DemiBold), secondary(), this);
    labelA->setAlignment(Qt::AlignCenter);
    labelB->setAlignment(Qt::AlignCenter);
    addRow(label(QString(), caption(), secondary(), this), labelA, labelB, 20);
    c->addWidget(divider(Qt::Horizontal, 0, this));
    for (const ComparisonPayload::Row& r : payload.rows) {
        QLabel* aspect = label(r.aspect, weighted(caption(), QFont::Medium), secondary(), this);
        aspect->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QLabel* a = label(r.a, small(), primary(), this);
        QLabel* b = label(r.b, small(), secondary(), this);
        a->setAlignment(Qt::AlignCenter);
        b->setAlignment(Qt::AlignCenter);
        addRow(aspect, a, b, 16);
    }
    c->addStretch(1);
}

TimelineBlockView::TimelineBlockView(const TimelinePayload& payload, QWidget* parent) : QWidget(parent)
{
    auto* c = column(this, 0, QMargins(8, 8, 8, 8));
    for (qsizetype i = 0; i < payload.steps.size(); ++i) {
        const bool last = i + 1 == payload.steps.size();
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* marker = new QWidget(this);
        marker->setFixedWidth(10);
        auto* markerColumn = column(marker, 0, QMargins());
        markerColumn->addSpacing(4);
        markerColumn->addWidget(new Dot(marker), 0, Qt::AlignHCenter);
        if (!last) {
            auto* link = new QWidget(marker);
            link->setObjectName(QStringLiteral("timelineLink"));
            link->setFixedWidth(2);
            link->setAutoFillBackground(true);
            QPalette p = link->palette();
            p.setColor(QPalette::Window, faded(accent(), 0.3));
            link->setPalette(p);
            markerColumn->addWidget(link, 1, Qt::AlignHCenter);
        } else {
            markerColumn->addStretch(1);
        }
        row->addWidget(marker);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->setContentsMargins(0, 0, 0, last ? 0 : 10);
        texts->addWidget(wrapped(payload.steps[i].label, weighted(small(), QFont::DemiBold), primary(), this));
        if (!payload.steps[i].detail.isEmpty())
            texts->addWidget(wrapped(payload.steps[i].detail, footnote(), secondary(), this));
        row->addLayout(texts, 1);
        c->addLayout(row);
    }
    c->addStretch(1);
}

QABlockView::QABlockView(const QAPayload& payload, QWidget* parent) : QWidget(parent)
{
    auto* c = column(this, 6, QMargins(8, 8, 8, 8));
    for (qsizetype i = 0; i < payload.pairs.size(); ++i) {
        auto* pair = new QVBoxLayout;
        pair->setSpacing(4);
        auto* question = new RowButton(this);
        question->setObjectName(QStringLiteral("question%1").arg(i));
        question->setAccessibleName(payload.pairs[i].question);
        auto* q = new QHBoxLayout(question);
        q->setContentsMargins(0, 0, 0, 0);
        q->setSpacing(8);
        QLabel* mark = label(QStringLiteral("Q"), weighted(caption(), QFont::Bold), accent(), question);
        mark->setFixedWidth(16);
        q->addWidget(mark);
        q->addWidget(wrapped(payload.pairs[i].question, weighted(small(), QFont::Medium), primary(), question), 1);
        QLabel* chevron = symbol(QStringLiteral("chevron.down"), secondary(), 10, question);
        q->addWidget(chevron);
        m_chevrons << chevron;
        connect(question, &QAbstractButton::clicked, this, [this, i] { toggle(int(i)); });
        pair->addWidget(question);

        auto* answer = new QWidget(this);
        answer->setObjectName(QStringLiteral("answer%1").arg(i));
        auto* a = new QHBoxLayout(answer);
        a->setContentsMargins(2, 0, 0, 0);
        a->setSpacing(8);
        QLabel* aMark = label(QStringLiteral("A"), weighted(caption(), QFont::Bold), secondary(), answer);
        aMark->setFixedWidth(16);
        a->addWidget(aMark, 0, Qt::AlignTop);
        a->addWidget(wrapped(payload.pairs[i].answer, body(), secondary(), answer), 1);
        answer->hide();
        m_answers << answer;
        pair->addWidget(answer);
        if (i + 1 < payload.pairs.size())
            pair->addWidget(divider(Qt::Horizontal, 0, this));
        c->addLayout(pair);
    }
    c->addStretch(1);
}

void QABlockView::toggle(int index)
{
    m_expandedIndex = m_expandedIndex == index ? std::nullopt : std::optional<int>(index);
    refresh();
}

void QABlockView::refresh()
{
    for (int i = 0; i < m_answers.size(); ++i) {
        const bool open = m_expandedIndex == i;
        m_answers[i]->setVisible(open);
        m_chevrons[i]->setPixmap(Icons::symbol(open ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), secondary()).pixmap(10, 10));
        m_chevrons[i]->setAccessibleName(open ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
    }
}

MetricBlockView::MetricBlockView(const MetricPayload& payload, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(payload.label, caption(), secondary(), this));
    auto* value = new QHBoxLayout;
    value->setSpacing(2);
    QLabel* number = label(payload.value, rounded(32, QFont::Bold), accent(), this);
    number->setObjectName(QStringLiteral("metricValue"));
    value->addWidget(number, 0, Qt::AlignBaseline);
    if (payload.unit) {
        QLabel* unit = label(*payload.unit, title(), secondary(), this);
        unit->setObjectName(QStringLiteral("metricUnit"));
        value->addWidget(unit, 0, Qt::AlignBaseline);
    }
    value->addStretch(1);
    texts->addLayout(value);
    row->addLayout(texts);
    row->addStretch(1);
    if (payload.score && payload.maxScore && *payload.maxScore > 0) {
        m_fraction = std::min(*payload.score / *payload.maxScore, 1.0);
        auto* ring = new ScoreRing(*m_fraction, this);
        ring->setObjectName(QStringLiteral("scoreRing"));
        row->addWidget(ring);
    }
}

CalloutBlockView::CalloutBlockView(const CalloutPayload& payload, QWidget* parent) : QWidget(parent)
{
    if (payload.style == QLatin1String("warning")) {
        m_symbol = QStringLiteral("exclamationmark.triangle.fill");
        m_color = orange();
    } else if (payload.style == QLatin1String("tip")) {
        m_symbol = QStringLiteral("lightbulb.fill");
        m_color = green();
    } else if (payload.style == QLatin1String("info")) {
        m_symbol = QStringLiteral("info.circle.fill");
        m_color = blue();
    } else {
        m_symbol = QStringLiteral("note.text");
        m_color = accent();
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto* icon = new QVBoxLayout;
    icon->setContentsMargins(0, 1, 0, 0);
    icon->addWidget(symbol(m_symbol, m_color, 14, this));
    icon->addStretch(1);
    row->addLayout(icon);
    row->addWidget(wrapped(payload.text, small(), primary(), this), 1, Qt::AlignTop);
}

void CalloutBlockView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), faded(m_color, 0.08));
    p.fillRect(QRect(0, 0, 3, height()), m_color);
}

#include "moc_RichBlockView.cpp"
