#include "UI/Kit/ListScreenWidgets.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QSet>
#include <QTextLayout>
#include <QTime>
#include <QVBoxLayout>

namespace {
QString fieldStyle(const QColor& fill, qreal radius, int vertical, int horizontal)
{
    return QStringLiteral("QLineEdit { background: %1; border: none; border-radius: %2px; padding: %3px %4px; color: %5; }")
        .arg(fill.name(QColor::HexArgb))
        .arg(radius)
        .arg(vertical)
        .arg(horizontal)
        .arg(Theme::themeTextPrimary().name());
}
}

namespace ListScreen {

QPixmap gradientSymbol(const QString& name, int size)
{
    // Drawn at twice the size where the symbol's largest image allows it, else at the size.
    const int largest = 64;
    const qreal ratio = size * 2 <= largest ? 2 : 1;
    QPixmap mask = Icons::symbol(name, Qt::white).pixmap(QSize(size, size) * ratio);
    QPixmap out(mask.size());
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawPixmap(0, 0, mask);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    const QColor accent = Color::accent();
    QLinearGradient gradient(0, 0, out.width(), 0);
    gradient.setColorAt(0, accent);
    gradient.setColorAt(1, Color::gradientShifted(accent));
    p.fillRect(out.rect(), gradient);
    p.end();
    out.setDevicePixelRatio(qreal(out.width()) / size);
    return out;
}

QLabel* gradientSymbolLabel(const QString& name, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("symbol:") + name);
    label->setPixmap(gradientSymbol(name, size));
    label->setFixedSize(size, size);
    return label;
}

void fillWithBackground(QWidget* widget)
{
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, Theme::themeBackground());
    widget->setPalette(pal);
}

void presentSheet(QDialog* sheet)
{
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

void hideKeepingRoom(QWidget* widget)
{
    QSizePolicy keep = widget->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(keep);
    widget->hide();
}

QString textButtonStyle(const QColor& color)
{
    return QStringLiteral("QPushButton { color: %1; border: none; background: transparent; font-weight: 600; padding: 4px 8px; }")
        .arg(color.name(QColor::HexArgb));
}

QString shortTime(const QTime& time, const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(QRegularExpression(QStringLiteral("[.:]s+")));
    return locale.toString(time, format);
}

QStringList wrappedLines(const QString& text, const QFont& font, int width, int maxLines)
{
    if (width <= 0 || text.isEmpty())
        return {text};
    const QFontMetrics metrics(font);
    QStringList lines;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString& paragraph = paragraphs[p];
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        bool first = true;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                if (first)
                    lines << QString(); // an empty paragraph is an empty line
                break;
            }
            first = false;
            line.setLineWidth(width);
            if (maxLines > 0 && lines.size() == maxLines - 1) {
                // The last line takes the rest of its paragraph, cut at its end; later
                // paragraphs show as the ellipsis.
                const QString remainder = paragraph.mid(line.textStart());
                const bool later = p + 1 < paragraphs.size();
                lines << metrics.elidedText(later ? remainder + QStringLiteral(" \u2026") : remainder, Qt::ElideRight, width);
                layout.endLayout();
                return lines;
            }
            QString piece = paragraph.mid(line.textStart(), line.textLength());
            while (piece.endsWith(QLatin1Char(' ')))
                piece.chop(1);
            lines << piece;
        }
        layout.endLayout();
    }
    return lines;
}

QWidget* titleRow(const QString& title, const QList<QWidget*>& trailing, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto* heading = ScreenWidgets::text(title, ScreenWidgets::tabTitleFont(), Theme::themeTextPrimary(), row);
    heading->setWordWrap(false);
    h->addWidget(heading);
    h->addStretch();
    for (QWidget* w : trailing) {
        w->setParent(row);
        h->addWidget(w);
    }
    return row;
}

}

QSize RefittingLabel::minimumSizeHint() const { return {40, fontMetrics().lineSpacing()}; }

void RefittingLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refit();
}

LineClampLabel::LineClampLabel(const QString& text, int maxLines, QWidget* parent) : RefittingLabel(parent), m_full(text), m_maxLines(maxLines)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    refit();
}

void LineClampLabel::setFullText(const QString& text)
{
    m_full = text;
    refit();
}

void LineClampLabel::setMaxLines(int maxLines)
{
    m_maxLines = maxLines;
    refit();
    updateGeometry();
}

int LineClampLabel::heightForWidth(int width) const
{
    const int lines = int(ListScreen::wrappedLines(m_full, font(), width - contentsMargins().left() - contentsMargins().right(), m_maxLines).size());
    return lines * fontMetrics().lineSpacing() + contentsMargins().top() + contentsMargins().bottom();
}

QSize LineClampLabel::sizeHint() const
{
    const int w = std::max(width(), 120);
    return {w, heightForWidth(w)};
}

void LineClampLabel::refit()
{
    const int inner = width() - contentsMargins().left() - contentsMargins().right();
    const QStringList lines = ListScreen::wrappedLines(m_full, font(), inner, m_maxLines);
    const QString shown = lines.join(QLatin1Char('\n'));
    if (shown != text()) {
        setText(shown);
        updateGeometry();
    }
    QString flat = m_full;
    setToolTip(lines.join(QLatin1Char(' ')).simplified() == flat.simplified() ? QString() : m_full);
}

SymbolToolButton::SymbolToolButton(const QString& symbol, const QColor& color, int iconSize, const QString& name, QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(name);
    setAccessibleName(name);
    setIconSize(QSize(iconSize, iconSize));
    setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 4px; }"
                                 "QToolButton:hover { background: %1; border-radius: 6px; }")
                      .arg(ScreenWidgets::withAlpha(Theme::themeTextPrimary(), 0.08).name(QColor::HexArgb)));
    setSymbol(symbol, color);
}

void SymbolToolButton::setSymbol(const QString& symbol, const QColor& color)
{
    m_symbol = symbol;
    setObjectName(QStringLiteral("symbol:") + symbol);
    setIcon(Icons::symbol(symbol, color));
}

SearchField::SearchField(const QString& placeholder, bool withClearButton, const QColor& fill, qreal radius, QWidget* parent)
    : Card(parent, fill, QColor(), radius)
{
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(12, 8, 12, 8);
    h->setSpacing(8);
    h->addWidget(ScreenWidgets::symbol(QStringLiteral("magnifyingglass"), Theme::themeTextTertiary(), 13, this));
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(placeholder);
    m_field->setAccessibleName(placeholder);
    m_field->setFrame(false);
    m_field->setFont(Theme::font(13, QFont::Normal));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }").arg(Theme::themeTextPrimary().name()));
    h->addWidget(m_field, 1);
    if (withClearButton) {
        m_clear = new SymbolToolButton(QStringLiteral("xmark.circle.fill"), Theme::themeTextTertiary(), 12, QStringLiteral("Clear Search"), this);
        m_clear->setVisible(false);
        h->addWidget(m_clear);
        connect(m_clear, &QToolButton::clicked, m_field, [this] { m_field->clear(); });
    }
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_clear)
            m_clear->setVisible(!text.isEmpty());
        emit textChanged(text);
    });
}

HoverCard::HoverCard(const QColor& normal, qreal radius, QWidget* parent) : Card(parent, normal, QColor(), radius), m_normal(normal)
{
    setAttribute(Qt::WA_Hover);
}

void HoverCard::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    setFill(hovered ? Theme::themeAccentSubtle() : m_normal);
    emit hoverChanged(hovered);
}

void HoverCard::enterEvent(QEnterEvent* event)
{
    Card::enterEvent(event);
    setHovered(true);
}

void HoverCard::leaveEvent(QEvent* event)
{
    Card::leaveEvent(event);
    setHovered(false);
}

EmptyStateView::EmptyStateView(const QString& symbol, int symbolSize, const QString& heading, const QString& text, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyState"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(16);
    m_column->addWidget(ListScreen::gradientSymbolLabel(symbol, symbolSize, this), 0, Qt::AlignHCenter);
    auto* title = ScreenWidgets::text(heading, Theme::font(22, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), this);
    title->setAlignment(Qt::AlignHCenter);
    m_column->addWidget(title);
    auto* body = ScreenWidgets::text(text, Theme::font(14, QFont::Normal), Theme::themeTextSecondary(), this);
    body->setAlignment(Qt::AlignHCenter);
    m_column->addWidget(body);
}

ExamplesBanner::ExamplesBanner(const QString& title, const QString& text, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("examplesBanner"));
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(16, 16, 16, 16);
    m_body->setSpacing(16);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(ScreenWidgets::symbol(QStringLiteral("sparkles"), Color::accent(), 18, this));
    auto* heading = ScreenWidgets::text(title, Theme::font(20, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), this);
    heading->setWordWrap(false);
    header->addWidget(heading);
    header->addStretch();
    m_close = new SymbolToolButton(QStringLiteral("xmark"), Theme::themeTextTertiary(), 12, QStringLiteral("Close"), this);
    connect(m_close, &QToolButton::clicked, this, &ExamplesBanner::dismissed);
    header->addWidget(m_close);
    m_body->addLayout(header);
    m_body->addWidget(ScreenWidgets::text(text, Theme::font(14, QFont::Normal), Theme::themeTextSecondary(), this));
}

void ExamplesBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    const QColor accent = Color::accent();
    p.fillPath(shape, ScreenWidgets::withAlpha(accent, 0.10));
    p.setPen(QPen(ScreenWidgets::withAlpha(accent, 0.30), 1));
    p.drawPath(shape);
}

Capsule::Capsule(const QString& text, const QFont& font, const QColor& textColor, const QColor& fill, QMargins padding, qreal radius, QWidget* parent)
    : QLabel(text, parent), m_fill(fill), m_radius(radius)
{
    setTextFormat(Qt::PlainText);
    setFont(font);
    setContentsMargins(padding);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, textColor);
    setPalette(pal);
}

void Capsule::paintEvent(QPaintEvent* event)
{
    {
        QPainter p(this);
        ScreenWidgets::fillRounded(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_fill);
    }
    QLabel::paintEvent(event);
}

EditorSheet::EditorSheet(const QString& title, QSize size, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(title);
    setFixedSize(size);
    ListScreen::fillWithBackground(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new Card(this, Theme::themeSurface(), QColor(), 0);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(16, 12, 16, 12);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), header);
    m_cancel->setAutoDefault(false);
    m_cancel->setFlat(true);
    m_cancel->setCursor(Qt::PointingHandCursor);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    h->addWidget(m_cancel);
    h->addStretch();
    auto* heading = ScreenWidgets::text(title, Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), header);
    heading->setWordWrap(false);
    heading->setObjectName(QStringLiteral("sheetTitle"));
    h->addWidget(heading);
    h->addStretch();
    m_save = new QPushButton(QStringLiteral("Save"), header);
    m_save->setAutoDefault(false);
    m_save->setFlat(true);
    m_save->setCursor(Qt::PointingHandCursor);
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (!m_save->isEnabled())
            return;
        emit saveRequested();
        accept();
    });
    h->addWidget(m_save);
    column->addWidget(header);
    column->addWidget(ScreenWidgets::line(this));

    auto* formHost = new QWidget(this);
    m_form = new QVBoxLayout(formHost);
    m_form->setContentsMargins(20, 20, 20, 20);
    m_form->setSpacing(24);
    column->addWidget(formHost, 1);
    setSaveEnabled(false);
}

void EditorSheet::setSaveEnabled(bool enabled)
{
    m_save->setEnabled(enabled);
    const QColor color = enabled ? Color::accent() : Theme::themeTextTertiary();
    m_save->setStyleSheet(ListScreen::textButtonStyle(color));
    m_save->setToolTip(enabled ? QString() : m_hint);
}

void EditorSheet::fitToContent()
{
    layout()->activate();
    const QSize needed = layout()->minimumSize();
    if (needed.width() > width())
        setFixedWidth(needed.width());
    if (needed.height() > height())
        setFixedHeight(needed.height());
}

void EditorSheet::setSaveHint(const QString& hint)
{
    m_hint = hint;
    if (!m_save->isEnabled())
        m_save->setToolTip(hint);
}

void EditorSheet::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter do nothing here: only the Save button saves.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QWidget* formBlock(const QString& label, QWidget* control, QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* v = new QVBoxLayout(block);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto* caption = ScreenWidgets::text(label, Theme::font(12, QFont::Medium), Theme::themeTextTertiary(), block);
    caption->setWordWrap(false);
    v->addWidget(caption);
    control->setParent(block);
    v->addWidget(control);
    return block;
}

QLineEdit* boxedField(const QString& placeholder, QWidget* parent, qreal radius)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    field->setFont(Theme::font(14, QFont::Normal));
    field->setStyleSheet(fieldStyle(Theme::themeSurface(), radius, 10, 12));
    return field;
}

RecordListScreen::RecordListScreen(const Texts& texts, QWidget* parent) : QWidget(parent)
{
    ListScreen::fillWithBackground(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 0);
    outer->setSpacing(16);
    m_add = new StyledButton(QStringLiteral("Add New"), PrimaryButtonStyle{}, this);
    m_add->setIcon(Icons::symbol(QStringLiteral("plus"), Qt::white));
    m_add->setIconSize(QSize(14, 14));
    outer->addWidget(ListScreen::titleRow(texts.title, {m_add}, this));
    m_search = new SearchField(texts.searchPlaceholder, false, Theme::themeSurface(), 12, this);
    outer->addWidget(m_search);
    connect(m_search, &SearchField::textChanged, this, [this] { refresh(); });

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* host = new QWidget(scroll);
    m_column = new QVBoxLayout(host);
    m_column->setContentsMargins(0, 0, 0, 24);
    m_column->setSpacing(16);
    m_rowsHost = new QWidget(host);
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(8);
    m_column->addWidget(m_rowsHost);
    m_noMatches = ScreenWidgets::text(texts.noMatches, Theme::font(14, QFont::Normal), Theme::themeTextTertiary(), host);
    m_noMatches->setObjectName(QStringLiteral("noMatches"));
    m_noMatches->setContentsMargins(0, 32, 0, 32);
    m_noMatches->setAlignment(Qt::AlignHCenter);
    m_column->addWidget(m_noMatches);
    m_empty = new EmptyStateView(texts.emptySymbol, 50, texts.emptyHeading, texts.emptyText, host);
    m_empty->setContentsMargins(0, 48, 0, 48);
    m_column->addWidget(m_empty);
    m_column->addStretch();
    scroll->setWidget(host);
    outer->addWidget(scroll, 1);
}

QString RecordListScreen::searchText() const { return m_search->field()->text(); }

void RecordListScreen::setBanner(ExamplesBanner* banner)
{
    m_banner = banner;
    banner->setParent(m_rowsHost->parentWidget());
    m_column->insertWidget(0, banner);
    connect(banner, &ExamplesBanner::dismissed, this, [this] {
        m_bannerClosed = true;
        m_banner->setVisible(false);
    });
    m_banner->setVisible(!m_bannerClosed && m_storeEmpty);
}

bool RecordListScreen::showsBanner() const { return m_banner && !m_banner->isHidden(); }
bool RecordListScreen::showsNoMatches() const { return !m_noMatches->isHidden(); }
bool RecordListScreen::showsEmptyState() const { return !m_empty->isHidden(); }

QList<QWidget*> RecordListScreen::rowWidgets() const
{
    QList<QWidget*> out;
    for (const QUuid& id : m_order)
        out.append(m_rows.value(id));
    return out;
}

void RecordListScreen::showRows(const QList<QUuid>& filtered, bool storeEmpty, const std::function<QWidget*(const QUuid&, QWidget*)>& make,
                                const std::function<void(QWidget*, const QUuid&)>& update)
{
    m_storeEmpty = storeEmpty;
    QSet<QUuid> listed(filtered.begin(), filtered.end());
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!listed.contains(it.key())) {
            m_rowsLayout->removeWidget(it.value());
            it.value()->hide();
            it.value()->deleteLater();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    m_order.clear();
    int position = 0;
    for (const QUuid& id : filtered) {
        if (m_order.contains(id))
            continue; // one row per id
        QWidget* row = m_rows.value(id);
        if (row) {
            update(row, id);
            m_rowsLayout->removeWidget(row);
        } else {
            row = make(id, m_rowsHost);
            m_rows.insert(id, row);
        }
        m_rowsLayout->insertWidget(position++, row);
        row->show();
        m_order.append(id);
    }
    m_rowsHost->setVisible(!m_order.isEmpty());
    m_noMatches->setVisible(m_order.isEmpty() && !storeEmpty);
    m_empty->setVisible(m_order.isEmpty() && storeEmpty);
    if (m_banner)
        m_banner->setVisible(!m_bannerClosed && storeEmpty);
}

// ---- record rows -----------------------------------------------------------------------------

HoverRow::HoverRow(const QColor& fill, qreal radius, QMargins margins, int spacing, QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new HoverCard(fill, radius, this);
    outer->addWidget(m_card);
    m_row = new QHBoxLayout(m_card);
    m_row->setContentsMargins(margins);
    m_row->setSpacing(spacing);
    connect(m_card, &HoverCard::hoverChanged, this, [this] { refresh(); });
}

SymbolToolButton* HoverRow::hoverButton(const QString& symbol, const QColor& color, int size, const QString& name, std::function<void()> pressed,
                                        QWidget* parent)
{
    auto* button = new SymbolToolButton(symbol, color, size, name, parent);
    ListScreen::hideKeepingRoom(button);
    connect(button, &QToolButton::clicked, this, [pressed = std::move(pressed)] {
        if (pressed)
            pressed();
    });
    return button;
}

InlineEditRow::InlineEditRow(const QColor& fill, qreal radius, QMargins margins, int spacing, const QString& noun, int iconSize,
                             std::function<void()> onDelete, QWidget* parent)
    : HoverRow(fill, radius, margins, spacing, parent), m_iconSize(iconSize), m_noun(noun), m_onDelete(std::move(onDelete))
{
    m_modes = new QStackedWidget(card());
    m_modes->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); // a stack would take every free line
    for (QHBoxLayout** row : {&m_displayRow, &m_editRow}) {
        auto* page = new QWidget(m_modes);
        *row = new QHBoxLayout(page);
        (*row)->setContentsMargins(0, 0, 0, 0);
        (*row)->setSpacing(spacing);
        m_modes->addWidget(page);
    }
}

QWidget* InlineEditRow::displayPage() const { return m_modes->widget(0); }
QWidget* InlineEditRow::editPage() const { return m_modes->widget(1); }

void InlineEditRow::finishPages()
{
    m_edit = hoverButton(QStringLiteral("pencil"), Theme::themeTextSecondary(), m_iconSize, QStringLiteral("Edit ") + m_noun, [this] { beginEditing(); },
                         displayPage());
    m_delete = hoverButton(QStringLiteral("trash"), Theme::themeError(), m_iconSize, QStringLiteral("Delete ") + m_noun, m_onDelete, displayPage());
    m_displayRow->addWidget(m_edit);
    m_displayRow->addWidget(m_delete);
    m_save = new SymbolToolButton(QStringLiteral("checkmark"), Theme::themeSuccess(), m_iconSize, QStringLiteral("Save ") + m_noun, editPage());
    connect(m_save, &QToolButton::clicked, this, &InlineEditRow::saveEditing);
    m_editRow->addWidget(m_save);
    m_cancel = new SymbolToolButton(QStringLiteral("xmark"), Theme::themeTextTertiary(), m_iconSize, QStringLiteral("Cancel Editing"), editPage());
    connect(m_cancel, &QToolButton::clicked, this, &InlineEditRow::cancelEditing);
    m_editRow->addWidget(m_cancel);
    cardRow()->addWidget(m_modes, 1);
    refresh();
}

void InlineEditRow::beginEditing()
{
    QWidget* focus = fillEditor();
    m_editing = true;
    refresh();
    if (focus)
        focus->setFocus();
}

void InlineEditRow::saveEditing()
{
    m_editing = false;
    refresh();
    commitEditor();
}

void InlineEditRow::cancelEditing()
{
    m_editing = false;
    refresh();
}

void InlineEditRow::refresh()
{
    showRecord();
    m_modes->setCurrentIndex(m_editing ? 1 : 0);
    if (m_edit) {
        m_edit->setVisible(isHovered() && !m_editing);
        m_delete->setVisible(isHovered() && !m_editing);
    }
}

#include "moc_ListScreenWidgets.cpp"
