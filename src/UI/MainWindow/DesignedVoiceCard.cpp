#include "UI/MainWindow/DesignedVoiceCard.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    return ScreenWidgets::text(text, font, color, parent);
}

/// A small button: a symbol and a word on a rounded fill.
QPushButton* pill(const QString& icon, const QString& text, const QColor& foreground, const QColor& fill, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setIcon(Icons::symbol(icon, foreground));
    b->setIconSize(QSize(10, 10));
    b->setFont(Theme::font(12, QFont::Medium));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 8px; padding: 4px 12px; }")
                         .arg(foreground.name(QColor::HexArgb), fill.name(QColor::HexArgb)));
    return b;
}

}

// ---- a text of at most n lines --------------------------------------------------------------------

LineLimitedLabel::LineLimitedLabel(int lines, QWidget* parent) : RefittingLabel(parent), m_lines(lines)
{
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QString LineLimitedLabel::limited(const QString& text, const QFont& font, int width, int lines)
{
    if (width <= 0 || lines <= 0)
        return text;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> made;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        made.append(line);
        if (made.size() > lines)
            break;
    }
    layout.endLayout();
    if (made.size() <= lines)
        return text;
    const QTextLine last = made[lines - 1];
    const QString kept = text.left(last.textStart());
    const QString rest = text.mid(last.textStart()).simplified();
    return kept + QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
}

void LineLimitedLabel::setFullText(const QString& text)
{
    m_full = text;
    refit();
    updateGeometry();
}

void LineLimitedLabel::refit() { setText(limited(m_full, font(), contentsRect().width(), m_lines)); }

int LineLimitedLabel::heightForWidth(int width) const
{
    const QFontMetrics fm(font());
    QTextLayout layout(limited(m_full, font(), width, m_lines), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int count = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        ++count;
    }
    layout.endLayout();
    return std::max(1, std::min(count, m_lines)) * fm.lineSpacing() + contentsMargins().top() + contentsMargins().bottom();
}

QSize LineLimitedLabel::sizeHint() const { return QSize(200, heightForWidth(200)); }


// ---- the card -------------------------------------------------------------------------------------

QString DesignedVoiceCard::dateText(const QDateTime& createdAt, const QLocale& locale)
{
    return locale.toString(createdAt.toLocalTime().date(), QLocale::ShortFormat);
}

DesignedVoiceCard::DesignedVoiceCard(const DesignedVoice& voice, bool isSelected, std::function<void()> onUse, std::function<void()> onEdit,
                                     std::function<void()> onDelete, QWidget* parent)
    : QFrame(parent), m_voice(voice), m_selected(isSelected)
{
    setObjectName(QStringLiteral("designedVoiceCard"));
    setAttribute(Qt::WA_Hover);
    const QColor accent = Color::accent();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(ScreenWidgets::symbol(QStringLiteral("wand.and.stars"), isSelected ? accent : Theme::themeTextTertiary(), 12, this));
    ElidedLabel* name = ScreenWidgets::elided(voice.name, Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), this);
    name->setObjectName(QStringLiteral("voiceName"));
    title->addWidget(name, 1);
    m_badge = new QLabel(QStringLiteral("Active"), this);
    m_badge->setFont(Theme::font(10, QFont::Medium));
    m_badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 2px 6px; }")
                               .arg(accent.name(), ScreenWidgets::withAlpha(accent, 0.12).name(QColor::HexArgb)));
    m_badge->setVisible(isSelected);
    title->addWidget(m_badge);
    column->addLayout(title);

    m_description = new LineLimitedLabel(2, this);
    m_description->setFont(Theme::font(12, QFont::Medium));
    QPalette pal = m_description->palette();
    pal.setColor(QPalette::WindowText, Theme::themeTextTertiary());
    m_description->setPalette(pal);
    m_description->setFullText(voice.description);
    column->addWidget(m_description);

    m_date = label(dateText(voice.createdAt, QLocale()), Theme::font(11, QFont::Normal),
                   ScreenWidgets::withAlpha(Theme::themeTextTertiary(), 0.6), this);
    m_date->setWordWrap(false);
    column->addWidget(m_date);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_use = pill(QStringLiteral("speaker.wave.2"), QStringLiteral("Use"), isSelected ? accent : Theme::themeTextSecondary(),
                 isSelected ? ScreenWidgets::withAlpha(accent, 0.12) : Theme::themeInputBackground(), this);
    m_use->setToolTip(QStringLiteral("Read aloud with this voice"));
    connect(m_use, &QPushButton::clicked, this, [onUse] {
        if (onUse)
            onUse();
    });
    buttons->addWidget(m_use);
    m_edit = pill(QStringLiteral("pencil"), QStringLiteral("Edit"), Theme::themeTextSecondary(), Theme::themeInputBackground(), this);
    connect(m_edit, &QPushButton::clicked, this, [onEdit] {
        if (onEdit)
            onEdit();
    });
    buttons->addWidget(m_edit);
    buttons->addStretch();
    m_delete = new QPushButton(this);
    m_delete->setFlat(true);
    m_delete->setIcon(Icons::symbol(QStringLiteral("trash"), ScreenWidgets::withAlpha(Theme::themeError(), 0.7)));
    m_delete->setIconSize(QSize(11, 11));
    m_delete->setAccessibleName(QStringLiteral("Delete"));
    m_delete->setToolTip(QStringLiteral("Delete this voice"));
    m_delete->setCursor(Qt::PointingHandCursor);
    m_delete->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 4px; background: transparent; }"));
    connect(m_delete, &QPushButton::clicked, this, [onDelete] {
        if (onDelete)
            onDelete();
    });
    buttons->addWidget(m_delete);
    column->addLayout(buttons);
}

void DesignedVoiceCard::setUseUnavailable(const QString& reason)
{
    m_use->setEnabled(false);
    m_use->setToolTip(reason);
    m_use->setAccessibleDescription(reason);
}

void DesignedVoiceCard::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QFrame::enterEvent(event);
}

void DesignedVoiceCard::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QFrame::leaveEvent(event);
}

void DesignedVoiceCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal width = m_selected ? 1.0 : 0.5;
    const QRectF r = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QPainterPath shape;
    shape.addRoundedRect(r, 12, 12);
    p.fillPath(shape, m_hovered ? ScreenWidgets::withAlpha(palette().color(QPalette::Highlight), 0.08) : Theme::themeSurface());
    p.setPen(QPen(m_selected ? ScreenWidgets::withAlpha(Color::accent(), 0.3) : Theme::themeBorder(), width));
    p.drawPath(shape);
}

// ---- the edit sheet -------------------------------------------------------------------------------

VoiceEditSheet::VoiceEditSheet(const DesignedVoice& voice, const QString& editName, const QString& editDescription,
                               std::function<void(const QString&, const QString&)> onSave, std::function<void()> onCancel, QWidget* parent)
    : QDialog(parent), m_voice(voice), m_onSave(std::move(onSave)), m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("voiceEditSheet"));
    setWindowTitle(QStringLiteral("Edit Voice"));
    // 440 wide and at least 420 high: taller when the texts need it, never overlapping.
    setFixedWidth(440);
    setMinimumHeight(420);
    QPalette back = palette();
    back.setColor(QPalette::Window, Theme::themeSurface());
    setPalette(back);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 24, 24, 24);
    header->addWidget(label(QStringLiteral("Edit Voice"), Theme::font(18, QFont::Medium, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), this));
    header->addStretch();
    m_close = new QPushButton(this);
    m_close->setFlat(true);
    m_close->setIcon(Icons::symbol(QStringLiteral("xmark.circle.fill"), Theme::themeTextTertiary()));
    m_close->setIconSize(QSize(18, 18));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setToolTip(QStringLiteral("Close without saving"));
    m_close->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(m_close, &QPushButton::clicked, this, [this] { reject(); });
    header->addWidget(m_close);
    column->addLayout(header);
    column->addWidget(ScreenWidgets::line(this));

    auto* fields = new QVBoxLayout;
    fields->setContentsMargins(24, 24, 24, 24);
    fields->setSpacing(16);
    auto* nameBlock = new QVBoxLayout;
    nameBlock->setSpacing(8);
    nameBlock->addWidget(label(QStringLiteral("Name"), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), this));
    m_name = new QLineEdit(editName, this);
    m_name->setPlaceholderText(QStringLiteral("Voice name"));
    m_name->setAccessibleName(QStringLiteral("Name"));
    ScreenWidgets::inputLook(m_name);
    connect(m_name, &QLineEdit::textChanged, this, &VoiceEditSheet::refresh);
    nameBlock->addWidget(m_name);
    fields->addLayout(nameBlock);
    auto* descriptionBlock = new QVBoxLayout;
    descriptionBlock->setSpacing(8);
    descriptionBlock->addWidget(label(QStringLiteral("Description"), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), this));
    m_description = new QPlainTextEdit(editDescription, this);
    m_description->setAccessibleName(QStringLiteral("Description"));
    m_description->setMinimumHeight(100);
    m_description->setMaximumHeight(160);
    ScreenWidgets::inputLook(m_description);
    connect(m_description, &QPlainTextEdit::textChanged, this, &VoiceEditSheet::refresh);
    descriptionBlock->addWidget(m_description);
    descriptionBlock->addWidget(label(QStringLiteral("This description is used to generate the voice characteristics."), Theme::font(11, QFont::Normal),
                                      Theme::themeTextTertiary(), this));
    fields->addLayout(descriptionBlock);
    m_failure = label(QString(), Theme::font(11, QFont::Medium), Theme::themeError(), this);
    m_failure->setObjectName(QStringLiteral("failure"));
    m_failure->setVisible(false);
    fields->addWidget(m_failure);
    column->addLayout(fields);
    column->addStretch();
    column->addWidget(ScreenWidgets::line(this));

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 24, 24, 24);
    m_cancel = new StyledButton(QStringLiteral("Cancel"), SecondaryButtonStyle{}, this);
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    m_save = new StyledButton(QStringLiteral("Save Changes"), PrimaryButtonStyle{}, this);
    m_save->setObjectName(QStringLiteral("primary"));
    connect(m_save, &QPushButton::clicked, this, &VoiceEditSheet::save);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    refresh();
}

void VoiceEditSheet::refresh()
{
    const bool ready = !m_name->text().trimmed().isEmpty() && !m_description->toPlainText().trimmed().isEmpty();
    m_save->setEnabled(ready);
    m_save->setToolTip(ready ? QString() : QStringLiteral("A voice needs a name and a description."));
}

void VoiceEditSheet::save()
{
    const QString name = m_name->text().trimmed();
    const QString description = m_description->toPlainText().trimmed();
    if (name.isEmpty() || description.isEmpty())
        return;
    m_failure->setVisible(false);
    if (m_onSave)
        m_onSave(name, description);
}

void VoiceEditSheet::showFailure(const QString& message)
{
    m_failure->setText(message);
    m_failure->setVisible(true);
}

void VoiceEditSheet::reject()
{
    // Closing by any means is a cancel; the tab closes the sheet.
    if (m_onCancel)
        m_onCancel();
    else
        QDialog::reject();
}

#include "moc_DesignedVoiceCard.cpp"
