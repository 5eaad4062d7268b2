#include "UI/Kit/DiarizedTranscriptView.h"

#include "Base/Theme.h"
#include "Speech/AudioPlaybackHelper.h"
#include "TextProcessing/TranscriptCleanup.h"
#include "UI/Kit/ItemsLayout.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace {
/// The chips' grid: as many columns of 90 to 140 points (8 apart) as the width holds; each chip
/// at the leading edge of its cell, at most a cell wide, rows 8 apart. Chips wrap to new rows
/// instead of widening the view. A column is never narrower than the widest chip needs (up to
/// 140), so a default name such as "Speaker 2" in the desktop's font shows whole where there
/// is room; only a longer name ends in "…".
class AdaptiveChipGrid : public ItemsLayout {
public:
    static constexpr int minimumColumn = 90, maximumColumn = 140, gap = 8;
    explicit AdaptiveChipGrid(QWidget* parent = nullptr) : ItemsLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    Qt::Orientations expandingDirections() const override { return {}; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return QSize(maximumColumn * 3 + gap * 2, heightForWidth(maximumColumn * 3 + gap * 2)); }
    QSize minimumSize() const override { return QSize(minimumColumn, heightForWidth(minimumColumn)); }
    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }
    /// Columns and their width for a width, with chips `widest` wide at most.
    static std::pair<int, int> columns(int width, int widest = 0)
    {
        const int least = std::clamp(widest, minimumColumn, maximumColumn);
        const int n = std::max(1, (width + gap) / (least + gap));
        const int column = std::min(maximumColumn, (width - gap * (n - 1)) / n);
        return {n, std::max(column, 1)};
    }

private:
    int arrange(const QRect& rect, bool place) const
    {
        int widest = 0;
        for (const QLayoutItem* item : m_items)
            widest = std::max(widest, item->sizeHint().width());
        const auto [n, column] = columns(rect.width(), widest);
        int y = rect.y(), rowHeight = 0;
        for (int i = 0; i < m_items.size(); ++i) {
            if (i > 0 && i % n == 0) {
                y += rowHeight + gap;
                rowHeight = 0;
            }
            const QSize hint = m_items[i]->sizeHint();
            const QSize size(std::min(hint.width(), column), hint.height());
            if (place)
                m_items[i]->setGeometry(QRect(QPoint(rect.x() + (i % n) * (column + gap), y), size));
            rowHeight = std::max(rowHeight, size.height());
        }
        return m_items.isEmpty() ? 0 : y + rowHeight - rect.y();
    }
};

QWidget* dot(const QColor& colour, QWidget* parent)
{
    auto* d = new Card(parent, colour, QColor(), 4);
    d->setFixedSize(8, 8);
    return d;
}
}

QString DiarizedTranscriptView::formatTime(double seconds)
{
    const qint64 whole = qint64(std::trunc(seconds));
    const int millis = int(std::trunc((seconds - double(whole)) * 1000));
    const qint64 minutes = (whole % 3600) / 60, secs = whole % 60;
    if (whole < 3600)
        return QString::asprintf("%02lld:%02lld,%03d", minutes, secs, millis);
    return QString::asprintf("%02lld:%02lld:%02lld,%03d", whole / 3600, minutes, secs, millis);
}

std::optional<QString> DiarizedTranscriptView::renameToReport(const QString& edited, const QString& current)
{
    const QString name = edited.trimmed();
    if (name.isEmpty() || name == current)
        return std::nullopt;
    return name;
}

QString DiarizedTranscriptView::displayText(const QString& text)
{
    if (AudioPlaybackHelper::removeFillerWords() && AudioPlaybackHelper::selectedLanguage(text).toLower().startsWith(QLatin1String("en")))
        return TranscriptCleanup::stripFillerWords(text);
    return text;
}

SpeakerChip::SpeakerChip(const DiarizedSpeaker& speaker, std::function<void(const QString&)> onRename, QWidget* parent)
    : QAbstractButton(parent), m_speaker(speaker), m_onRename(std::move(onRename))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred); // as the grid it sits in measures it
    connect(this, &QAbstractButton::clicked, this, &SpeakerChip::startEditing);
    setAccessibleName(QStringLiteral("Rename speaker ") + speaker.displayName);
    const QColor colour = Color::hex(speaker.color);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    row->addWidget(dot(colour, this));
    // A name wider than its cell ends in "…" instead of being clipped.
    m_name = ScreenWidgets::elided(speaker.displayName, Theme::font(11, QFont::DemiBold), colour, this, Qt::ElideRight);
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(m_name);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Name"));
    m_field->setFixedWidth(80);
    m_field->setFont(Theme::font(11, QFont::DemiBold));
    m_field->hide();
    connect(m_field, &QLineEdit::returnPressed, this, &SpeakerChip::submit);
    row->addWidget(m_field);
}

void SpeakerChip::startEditing()
{
    if (m_editing)
        return; // a second click keeps the typed text
    m_editing = true;
    m_field->setText(m_speaker.displayName);
    m_name->hide();
    m_field->show();
    m_field->setFocus(); // the new name is typed at once
    m_field->selectAll();
}

void SpeakerChip::submit()
{
    const auto name = DiarizedTranscriptView::renameToReport(m_field->text(), m_speaker.displayName);
    m_editing = false;
    m_field->hide();
    m_name->show();
    if (name && m_onRename)
        m_onRename(*name);
}

void SpeakerChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.fillPath(capsule, ScreenWidgets::withAlpha(Color::hex(m_speaker.color), 0.15));
}

DiarizedTranscriptView::DiarizedTranscriptView(const QList<DiarizedSpeaker>& speakers, const QList<DiarizedLine>& segments, Rename onRename, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("diarizedTranscript"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const QColor secondary = Theme::themeTextTertiary();

    auto* header = new QHBoxLayout;
    header->addWidget(ScreenWidgets::symbol(QStringLiteral("person.2.fill"), secondary, 10, this));
    header->addWidget(ScreenWidgets::text(QStringLiteral("Speakers"), Theme::font(10, QFont::Normal), secondary, this));
    header->addStretch();
    header->addWidget(ScreenWidgets::text(QStringLiteral("Click to rename"), Theme::font(9, QFont::Normal), ScreenWidgets::withAlpha(secondary, 0.5), this));
    column->addLayout(header);
    auto* chipArea = new QWidget(this);
    chipArea->setObjectName(QStringLiteral("speakerChips"));
    auto* chips = new AdaptiveChipGrid(chipArea);
    for (const DiarizedSpeaker& speaker : speakers) {
        const QString id = speaker.id;
        auto* chip = new SpeakerChip(speaker, [onRename, id](const QString& name) {
            if (onRename)
                onRename(id, name);
        }, chipArea);
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    column->addWidget(chipArea);
    column->addSpacing(8);

    for (const DiarizedLine& segment : segments) {
        const QColor colour = Color::hex(segment.speaker.color);
        auto* block = new QVBoxLayout;
        block->setContentsMargins(0, 4, 0, 4);
        block->setSpacing(2);
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        line->addWidget(dot(colour, this));
        auto* name = ScreenWidgets::text(segment.speaker.displayName, Theme::font(11, QFont::DemiBold), colour, this);
        name->setWordWrap(false);
        line->addWidget(name);
        line->addWidget(ScreenWidgets::text(formatTime(segment.startTime), Theme::font(11, QFont::Normal), secondary, this));
        line->addStretch();
        block->addLayout(line);
        auto* text = ScreenWidgets::text(displayText(segment.text), Theme::font(15, QFont::Normal, Theme::FontDesign::Monospaced), Theme::themeTextPrimary(), this);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setContentsMargins(12, 0, 0, 0);
        block->addWidget(text);
        column->addLayout(block);
    }
    column->addStretch();
}

#include "moc_DiarizedTranscriptView.cpp"
