#include "UI/Study/StudyWidgets.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Kit/SymbolWidgets.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace StudyLook {

QString icon(ToolID tool)
{
    switch (tool) {
    case ToolID::quiz: return QStringLiteral("questionmark.circle.fill");
    case ToolID::flashcards: return QStringLiteral("rectangle.on.rectangle.angled");
    case ToolID::mindMap: return QStringLiteral("circle.hexagongrid.fill");
    case ToolID::dynamicCanvas:
    case ToolID::excalidraw: return QStringLiteral("scribble.variable");
    }
    return {};
}

QString title(ToolID tool)
{
    switch (tool) {
    case ToolID::quiz: return QStringLiteral("Quiz me");
    case ToolID::flashcards: return QStringLiteral("Flashcards");
    case ToolID::mindMap: return QStringLiteral("Mind map");
    case ToolID::dynamicCanvas:
    case ToolID::excalidraw: return QStringLiteral("Canvas");
    }
    return {};
}

QString subtitle(ToolID tool)
{
    switch (tool) {
    case ToolID::quiz: return QStringLiteral("Multiple-choice questions to test recall");
    case ToolID::flashcards: return QStringLiteral("Spaced repetition cards \u00b7 export to Anki");
    case ToolID::mindMap: return QStringLiteral("Visual outline of this note");
    case ToolID::dynamicCanvas:
    case ToolID::excalidraw: return QStringLiteral("Infinite freeform canvas \u00b7 draw & diagram");
    }
    return {};
}

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    QLabel* l = ScreenWidgets::text(text, font, color, parent);
    l->setWordWrap(false);
    l->setTextFormat(Qt::PlainText);
    return l;
}

void paintPanel(QWidget* widget, const QColor& fill, const QColor& outline, qreal radius)
{
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, fill);
    if (outline.isValid() && outline.alpha() > 0) {
        p.setPen(QPen(outline, 1));
        p.drawPath(path);
    }
}

SymbolButton* textButton(const QString& symbol, const QString& text, std::function<QColor()> color, int size, const QFont& font,
                         QWidget* parent)
{
    auto* button = new SymbolButton(symbol, std::move(color), size, parent);
    button->setText(text);
    button->setAccessibleName(text);
    button->setFont(font);
    return button;
}

}

namespace StudySheet {

QVBoxLayout* frame(QDialog* sheet, const QString& name, const QString& title)
{
    sheet->setObjectName(name);
    sheet->setWindowTitle(title);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

QVBoxLayout* titles(QWidget* parent, const QString& title, QLabel** titleLabel, QLabel** positionLabel)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    QLabel* heading = StudyLook::label(title, Theme::font(18, QFont::Medium, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), parent);
    column->addWidget(heading);
    if (titleLabel)
        *titleLabel = heading;
    if (positionLabel) {
        *positionLabel = StudyLook::label(QString(), Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), parent);
        column->addWidget(*positionLabel);
    }
    return column;
}

SymbolButton* closeButton(QDialog* sheet)
{
    auto* close = new SymbolButton(QStringLiteral("xmark"), [] { return Theme::themeTextSecondary(); }, 14, sheet);
    close->setAccessibleName(QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close"));
    QObject::connect(close, &QAbstractButton::clicked, sheet, &QDialog::close);
    return close;
}

QLabel* problemLine(QWidget* parent, const QString& name)
{
    QLabel* line = ScreenWidgets::text(QString(), Theme::font(12, QFont::Normal), Theme::themeError(), parent);
    line->setObjectName(name);
    line->setWordWrap(true);
    line->setContentsMargins(24, 8, 24, 0);
    line->hide();
    return line;
}

QWidget* emptyState(const QString& symbol, const QString& text, const QString& name, QWidget* parent)
{
    auto* empty = new QWidget(parent);
    empty->setObjectName(name);
    auto* column = new QVBoxLayout(empty);
    column->setSpacing(16);
    column->addStretch(1);
    column->addWidget(ScreenWidgets::symbol(symbol, Theme::themeTextTertiary(), 40, empty), 0, Qt::AlignHCenter);
    column->addWidget(StudyLook::label(text, Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), empty), 0,
                      Qt::AlignHCenter);
    column->addStretch(1);
    return empty;
}

}

// ---- StudyToolCard ------------------------------------------------------------------------------

StudyToolCard::StudyToolCard(ToolID tool, QWidget* parent) : QWidget(parent), m_tool(tool)
{
    setObjectName(QStringLiteral("studyCard-") + ToolIDs::rawValue(tool));
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(18, 18);
    header->addWidget(m_icon);
    header->addStretch(1);
    const QColor orange = ScreenWidgets::orange();
    m_badge = new CapsuleChip(QString(), Theme::font(10, QFont::DemiBold), [orange] { return orange; },
                              [orange] { return ScreenWidgets::withAlpha(orange, 0.2); }, QMargins(6, 2, 6, 2), this);
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    header->addWidget(m_badge);
    m_spinner = new Spinner(11, this);
    header->addWidget(m_spinner);
    m_check = new QLabel(this);
    m_check->setPixmap(Icons::symbol(QStringLiteral("checkmark.circle.fill"), ScreenWidgets::green()).pixmap(14, 14));
    m_check->setAccessibleName(QStringLiteral("Ready"));
    header->addWidget(m_check);
    column->addLayout(header);

    column->addWidget(StudyLook::label(StudyLook::title(tool), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), this));
    auto* subtitle = ScreenWidgets::text(StudyLook::subtitle(tool), Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), this);
    subtitle->setWordWrap(true);
    subtitle->setTextFormat(Qt::PlainText);
    column->addWidget(subtitle);
    column->addStretch(1);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_generatingText = StudyLook::label(QStringLiteral("Generating\u2026"), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), this);
    actions->addWidget(m_generatingText);
    const QFont buttonFont = Theme::font(12, QFont::Medium);
    m_open = new CapsuleChip(QStringLiteral("Open"), buttonFont, [] { return QColor(Qt::white); }, [] { return Color::accent(); }, QMargins(12, 3, 12, 3), this);
    m_generate = new CapsuleChip(QStringLiteral("Generate"), buttonFont, [] { return Color::accent(); },
                                 [] { return ScreenWidgets::withAlpha(Color::accent(), 0.15); }, QMargins(12, 3, 12, 3), this);
    for (CapsuleChip* chip : {m_open, m_generate}) {
        chip->setCursor(Qt::PointingHandCursor);
        actions->addWidget(chip);
    }
    m_regenerate = new SymbolButton(QStringLiteral("arrow.clockwise"), [] { return Theme::themeTextSecondary(); }, 11, this);
    m_regenerate->setAccessibleName(QStringLiteral("Regenerate"));
    m_regenerate->setToolTip(QStringLiteral("Generate again"));
    actions->addWidget(m_regenerate);
    m_secondary = new SymbolButton(QStringLiteral("rectangle.3.group"), [] { return Theme::themeTextSecondary(); }, 11, this);
    m_secondary->setAccessibleName(QStringLiteral("Open the legacy spatial canvas"));
    m_secondary->setToolTip(QStringLiteral("Open the legacy spatial canvas for this note"));
    actions->addWidget(m_secondary);
    actions->addStretch(1);
    column->addLayout(actions);

    connect(m_open, &QAbstractButton::clicked, this, &StudyToolCard::openRequested);
    connect(m_generate, &QAbstractButton::clicked, this, &StudyToolCard::generateRequested);
    connect(m_regenerate, &QAbstractButton::clicked, this, &StudyToolCard::regenerateRequested);
    connect(m_secondary, &QAbstractButton::clicked, this, &StudyToolCard::secondaryRequested);
    setState(false, false, std::nullopt, false);
}

std::optional<QString> StudyToolCard::badge() const
{
    if (m_badge->isHidden())
        return std::nullopt;
    return m_badge->text();
}

void StudyToolCard::setState(bool hasContent, bool isGenerating, const std::optional<QString>& badge, bool hasSecondary)
{
    m_hasContent = hasContent;
    m_isGenerating = isGenerating;
    m_icon->setPixmap(Icons::symbol(StudyLook::icon(m_tool), hasContent ? Color::accent() : Theme::themeTextSecondary()).pixmap(18, 18));
    m_badge->setText(badge.value_or(QString()));
    m_badge->setAccessibleName(badge.value_or(QString()));
    m_badge->setVisible(badge.has_value());
    m_badge->updateGeometry();
    m_spinner->setVisible(isGenerating);
    m_check->setVisible(!isGenerating && hasContent);
    m_generatingText->setVisible(isGenerating);
    m_open->setVisible(!isGenerating && hasContent);
    m_regenerate->setVisible(!isGenerating && hasContent);
    m_generate->setVisible(!isGenerating && !hasContent);
    m_generate->setText(hasSecondary ? QStringLiteral("Open") : QStringLiteral("Generate"));
    m_generate->setAccessibleName(m_generate->text());
    m_generate->updateGeometry();
    m_secondary->setVisible(!isGenerating && hasSecondary);
    update();
}

void StudyToolCard::paintEvent(QPaintEvent*)
{
    const QColor fill = m_hovered ? ScreenWidgets::withAlpha(QApplication::palette().color(QPalette::Highlight), 0.08) : Theme::themeSurface();
    StudyLook::paintPanel(this, fill, Theme::themeBorder(), 12);
}

void StudyToolCard::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void StudyToolCard::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

// ---- ErrorBanner --------------------------------------------------------------------------------

ErrorBanner::ErrorBanner(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("studyErrorBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(Icons::symbol(QStringLiteral("exclamationmark.triangle"), ScreenWidgets::orange()).pixmap(14, 14));
    row->addWidget(icon, 0, Qt::AlignTop);
    m_text = ScreenWidgets::text(QString(), Theme::font(13, QFont::Normal), ScreenWidgets::orange(), this);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_text, 1);
    m_dismiss = new SymbolButton(QStringLiteral("xmark"), [] { return Theme::themeTextSecondary(); }, 12, this);
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    m_dismiss->setToolTip(QStringLiteral("Dismiss"));
    row->addWidget(m_dismiss, 0, Qt::AlignTop);
    connect(m_dismiss, &QAbstractButton::clicked, this, &ErrorBanner::dismissed);
}

void ErrorBanner::setMessage(const QString& message) { m_text->setText(message); }
QString ErrorBanner::message() const { return m_text->text(); }

void ErrorBanner::paintEvent(QPaintEvent*)
{
    StudyLook::paintPanel(this, ScreenWidgets::withAlpha(ScreenWidgets::orange(), 0.08), QColor(), 8);
}

#include "moc_StudyWidgets.cpp"
