#include "UI/MainWindow/DiarizedTranscriptView.h"

#include "Base/Theme.h"
#include "Speech/AudioPlaybackHelper.h"
#include "TextProcessing/TranscriptCleanup.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace {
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
    : QWidget(parent), m_speaker(speaker), m_onRename(std::move(onRename))
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Rename speaker ") + speaker.displayName);
    const QColor colour = Color::hex(speaker.color);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    row->addWidget(dot(colour, this));
    m_name = ScreenWidgets::text(speaker.displayName, Theme::font(11, QFont::DemiBold), colour, this);
    m_name->setWordWrap(false);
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

void SpeakerChip::mousePressEvent(QMouseEvent* event)
{
    startEditing();
    event->accept();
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
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (const DiarizedSpeaker& speaker : speakers) {
        const QString id = speaker.id;
        auto* chip = new SpeakerChip(speaker, [onRename, id](const QString& name) {
            if (onRename)
                onRename(id, name);
        }, this);
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    chips->addStretch();
    column->addLayout(chips);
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
