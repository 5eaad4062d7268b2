#include "UI/Canvas/CanvasToolPalette.h"

#include "Base/Icons.h"
#include "UI/Canvas/CanvasLook.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

using namespace CanvasLook;

namespace {
QWidget* divider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setFixedSize(1, 20);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, separator());
    line->setPalette(p);
    return line;
}

constexpr int kIcon = 13;
}

// ---- a button ---------------------------------------------------------------------------------

ToolButton::ToolButton(const QString& icon, const QString& label, const QString& shortcut, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_label(label), m_shortcut(shortcut)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void ToolButton::setActive(bool active)
{
    m_active = active;
    update();
}

void ToolButton::setContent(const QString& icon, const QString& label)
{
    m_icon = icon;
    m_label = label;
    setText(label);
    setAccessibleName(label);
    updateGeometry();
    update();
}

void ToolButton::setSwitchLook(bool on)
{
    m_switch = on;
    update();
}

QSize ToolButton::sizeHint() const
{
    const QFontMetrics label(plain(12, QFont::Medium)), key(plain(10, QFont::Medium));
    int w = 12 + kIcon + 4 + label.horizontalAdvance(m_label) + 12;
    if (!m_shortcut.isEmpty())
        w += 4 + key.horizontalAdvance(m_shortcut) + 8;
    return {w, std::max(label.height(), kIcon) + 12};
}

void ToolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    if (m_switch)
        p.fillPath(shape, textBackground());
    if (m_active)
        p.fillPath(shape, faded(accent(), 0.15));
    else if (m_hovered)
        p.fillPath(shape, faded(palette().color(QPalette::Highlight), 0.08));
    const QColor ink = m_active ? accent() : m_switch ? secondary() : primary();
    int x = 12;
    const int mid = height() / 2;
    p.drawPixmap(QRect(x, mid - kIcon / 2, kIcon, kIcon), Icons::symbol(m_icon, ink).pixmap(kIcon * 2, kIcon * 2));
    x += kIcon + 4;
    const QFont labelFont = plain(12, QFont::Medium);
    p.setFont(labelFont);
    p.setPen(ink);
    const QFontMetrics lm(labelFont);
    p.drawText(QRect(x, 0, lm.horizontalAdvance(m_label) + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    x += lm.horizontalAdvance(m_label);
    if (!m_shortcut.isEmpty()) {
        x += 4;
        const QFont keyFont = plain(10, QFont::Medium);
        const QFontMetrics km(keyFont);
        const QRectF cap(x, mid - km.height() / 2.0 - 1, km.horizontalAdvance(m_shortcut) + 8, km.height() + 2);
        QPainterPath capPath;
        capPath.addRoundedRect(cap, 3, 3);
        p.fillPath(capPath, faded(secondary(), 0.15));
        p.setFont(keyFont);
        p.setPen(secondary());
        p.drawText(cap, Qt::AlignCenter, m_shortcut);
    }
}

void ToolButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ToolButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- the palette ------------------------------------------------------------------------------

const QList<CanvasToolPalette::ToolEntry>& CanvasToolPalette::tools()
{
    static const QList<ToolEntry> table{
        {CanvasTool::select, QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("Select"), QStringLiteral("V")},
        {CanvasTool::text, QStringLiteral("text.cursor"), QStringLiteral("Text"), QStringLiteral("T")},
        {CanvasTool::shell, QStringLiteral("rectangle.dashed"), QStringLiteral("Shell"), QStringLiteral("S")},
        {CanvasTool::arrow, QStringLiteral("arrow.up.right"), QStringLiteral("Arrow"), QStringLiteral("A")},
    };
    return table;
}

CanvasToolPalette::CanvasToolPalette(CanvasViewModel& vm, std::function<void()> onWrapInShell, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent), m_vm(vm)
{
    setObjectName(QStringLiteral("toolPalette"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    for (const ToolEntry& entry : tools()) {
        auto* button = new ToolButton(entry.icon, entry.label, entry.shortcut, this);
        button->setObjectName(QStringLiteral("tool-") + entry.label);
        button->setToolTip(QStringLiteral("%1 (%2)").arg(entry.label, entry.shortcut));
        connect(button, &QAbstractButton::clicked, this, [this, tool = entry.tool] { m_vm.setActiveTool(tool); });
        // The letter without modifiers, anywhere in the editor's window; a text field that has
        // the focus takes the letter instead (text widgets claim printable keys first).
        const QString key = entry.shortcut.isEmpty() ? QStringLiteral("v") : entry.shortcut.toLower().left(1);
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, tool = entry.tool] { m_vm.setActiveTool(tool); });
        row->addWidget(button);
        m_tools << std::make_pair(entry.tool, button);
    }
    m_selectionDivider = divider(this);
    row->addWidget(m_selectionDivider);
    m_wrap = new ToolButton(QStringLiteral("rectangle.3.group"), QStringLiteral("Wrap"), QString(), this);
    m_wrap->setObjectName(QStringLiteral("wrapButton"));
    m_wrap->setToolTip(QStringLiteral("Put the selected nodes into a new section"));
    connect(m_wrap, &QAbstractButton::clicked, this, [onWrapInShell] { if (onWrapInShell) onWrapInShell(); });
    row->addWidget(m_wrap);
    m_delete = new ToolButton(QStringLiteral("trash"), QStringLiteral("Delete"), QString(), this);
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    m_delete->setToolTip(QStringLiteral("Delete the selected nodes"));
    connect(m_delete, &QAbstractButton::clicked, this, [onDelete] { if (onDelete) onDelete(); });
    row->addWidget(m_delete);
    row->addWidget(divider(this));
    m_viewMode = new ToolButton(QStringLiteral("doc.text"), QStringLiteral("Document"), QString(), this);
    m_viewMode->setObjectName(QStringLiteral("viewModeButton"));
    m_viewMode->setSwitchLook(true);
    connect(m_viewMode, &QAbstractButton::clicked, this, [this] {
        m_vm.setViewMode(m_vm.viewMode() == CanvasViewModel::CanvasViewMode::canvas ? CanvasViewModel::CanvasViewMode::document
                                                                                      : CanvasViewModel::CanvasViewMode::canvas);
    });
    row->addWidget(m_viewMode);
    connect(&m_vm, &CanvasViewModel::activeToolChanged, this, &CanvasToolPalette::refresh);
    connect(&m_vm, &CanvasViewModel::selectedIDsChanged, this, &CanvasToolPalette::refresh);
    connect(&m_vm, &CanvasViewModel::viewModeChanged, this, &CanvasToolPalette::refresh);
    refresh();
}

ToolButton* CanvasToolPalette::toolButton(CanvasTool tool) const
{
    for (const auto& [t, button] : m_tools)
        if (t == tool)
            return button;
    return nullptr;
}

QStringList CanvasToolPalette::items() const
{
    QStringList out;
    for (int i = 0; i < layout()->count(); ++i) {
        QWidget* w = layout()->itemAt(i)->widget();
        if (!w || w->isHidden())
            continue;
        if (auto* b = qobject_cast<ToolButton*>(w))
            out << b->text();
        else
            out << QStringLiteral("|");
    }
    return out;
}

void CanvasToolPalette::refresh()
{
    for (const auto& [tool, button] : m_tools)
        button->setActive(tool == m_vm.activeTool());
    const qsizetype selected = m_vm.selectedIDs().size();
    m_selectionDivider->setVisible(selected > 0);
    m_wrap->setVisible(selected >= 2);
    m_delete->setVisible(selected > 0);
    const bool canvas = m_vm.viewMode() == CanvasViewModel::CanvasViewMode::canvas;
    m_viewMode->setContent(canvas ? QStringLiteral("doc.text") : QStringLiteral("rectangle.3.group.fill"),
                           canvas ? QStringLiteral("Document") : QStringLiteral("Canvas"));
    m_viewMode->setToolTip(canvas ? QStringLiteral("Show the canvas as a document") : QStringLiteral("Show the spatial canvas"));
    adjustSize();
}

void CanvasToolPalette::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -3), 12, 12);
    p.fillPath(shape.translated(0, 2), QColor(0, 0, 0, 38));
    p.fillPath(shape, faded(controlBackground(), 0.92));
    p.setPen(QPen(separator(), 1));
    p.drawPath(shape);
}

#include "moc_CanvasToolPalette.cpp"
