// The note detail's Summary tab: the summary card with Regenerate and the version history, or
// the generation pane with the five presets and a custom prompt.

#include "UI/Notes/NoteDetailView.h"

#include "Base/Theme.h"
#include "Notes/NoteStore.h"
#include "UI/Kit/FlowLayout.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Notes/NoteWidgets.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
QColor summarySecondary() { return Theme::themeTextSecondary(); }

/// "now", "5 minutes ago", "yesterday", "3 weeks ago"...
QString relativeTime(const QDateTime& when, const QDateTime& now)
{
    const qint64 seconds = when.secsTo(now);
    auto unit = [](qint64 n, const char* one, const char* many) {
        return QStringLiteral("%1 %2 ago").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    if (seconds < 60)
        return QStringLiteral("now");
    if (seconds < 3600)
        return unit(seconds / 60, "minute", "minutes");
    if (seconds < 86400)
        return unit(seconds / 3600, "hour", "hours");
    const qint64 days = seconds / 86400;
    if (days == 1)
        return QStringLiteral("yesterday");
    if (days < 7)
        return unit(days, "day", "days");
    if (days < 30)
        return days < 14 ? QStringLiteral("last week") : unit(days / 7, "week", "weeks");
    if (days < 365)
        return days < 60 ? QStringLiteral("last month") : unit(days / 30, "month", "months");
    return days < 730 ? QStringLiteral("last year") : unit(days / 365, "year", "years");
}

QLabel* bulletRow(const QString& text, QWidget* parent, QVBoxLayout* into)
{
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    auto* bullet = NoteWidgets::label(QStringLiteral("•"), Theme::themeBody(), summarySecondary(), parent);
    line->addWidget(bullet, 0, Qt::AlignTop);
    QLabel* body = ScreenWidgets::text(text, Theme::themeBody(), summarySecondary(), parent);
    line->addWidget(body, 1);
    into->addLayout(line);
    return body;
}
}

QWidget* NoteDetailView::buildSummaryTab()
{
    auto* tab = new QWidget(this);
    m_summaryLayout = new QVBoxLayout(tab);
    m_summaryLayout->setContentsMargins(0, 0, 0, 0);
    m_summaryLayout->setSpacing(12);
    return tab;
}

bool NoteDetailView::isGeneratingSummary() const { return m_services.summaries->isGenerating(m_id); }

void NoteDetailView::generateSummary(std::optional<SummaryPromptOption> option, const std::optional<QString>& customPrompt)
{
    if (!m_note || m_note->transcriptText.isEmpty())
        return;
    m_services.summaries->generate(m_id, option, customPrompt);
}

void NoteDetailView::restoreSummaryVersion(const SummaryVersion& version)
{
    changeNote([&](Meeting& n) { NoteSummaries::restore(n, version); });
    setShowingVersionHistory(false);
}

void NoteDetailView::setCustomSummaryPrompt(const QString& prompt)
{
    m_customSummaryPrompt = prompt;
    if (m_promptField && m_promptField->text() != prompt)
        m_promptField->setText(prompt);
    if (m_customChip) {
        m_customChip->setText(NoteSummaries::customChipTitle(prompt));
        m_customChip->setAccessibleName(m_customChip->text());
        m_customChip->updateGeometry();
        m_customChip->setVisible(!prompt.isEmpty());
    }
    if (m_promptArrow)
        m_promptArrow->setEnabled(!prompt.isEmpty());
}

void NoteDetailView::refreshSummary(const Meeting& note)
{
    const std::optional<TranscriptionSummary> summary = note.summary();
    const std::optional<QString> failure = m_services.summaries->lastFailure(m_id);
    const QStringList keyParts{summary ? QString::fromUtf8(*note.summaryData) : QString(),
                               note.summaryVersionsData ? QString::fromUtf8(*note.summaryVersionsData) : QString(),
                               note.transcriptText.isEmpty() ? QStringLiteral("empty") : QStringLiteral("text"),
                               isGeneratingSummary() ? QStringLiteral("busy") : QString(), failure.value_or(QString())};
    const QString key = keyParts.join(QChar(0x1F));
    if (key == m_renderedSummaryKey)
        return;
    m_renderedSummaryKey = key;
    while (QLayoutItem* item = m_summaryLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_customChip = nullptr;
    m_promptField = nullptr;
    m_promptArrow = nullptr;
    QWidget* tab = m_summaryLayout->parentWidget();
    if (!summary && note.transcriptText.isEmpty())
        return; // nothing to show, not even the divider
    m_summaryLayout->addWidget(ScreenWidgets::line(tab));
    if (summary) {
        m_summaryLayout->addWidget(buildSummaryCard(note, *summary));
    } else {
        auto* pane = new QWidget(tab);
        pane->setObjectName(QStringLiteral("summaryGenerationPane"));
        auto* column = new QVBoxLayout(pane);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(NoteWidgets::label(QStringLiteral("Summary"), Theme::themeHeadline(), Theme::themeTextPrimary(), pane));
        if (isGeneratingSummary()) {
            auto* busy = new QHBoxLayout;
            busy->setSpacing(8);
            busy->addWidget(new Spinner(14, pane));
            busy->addWidget(NoteWidgets::label(QStringLiteral("Generating summary..."), Theme::themeBody(), summarySecondary(), pane));
            busy->addStretch(1);
            column->addLayout(busy);
        } else {
            auto chipInk = [] { return Color::accent(); };
            auto chipFill = [] { return ScreenWidgets::withAlpha(Color::accent(), 0.10); };
            // The chips wrap onto a second row where the pane is narrower than all five.
            auto* presetBox = new QWidget(pane);
            presetBox->setObjectName(QStringLiteral("summaryPresets"));
            auto* presets = new FlowLayout(8, presetBox);
            presets->setContentsMargins(0, 0, 0, 0);
            for (SummaryPromptOption option : NoteSummaries::allOptions()) {
                auto* chip = new CapsuleChip(NoteSummaries::title(option), Theme::font(11, QFont::Medium), chipInk, chipFill, QMargins(8, 5, 8, 5), presetBox);
                chip->setSymbol(NoteSummaries::icon(option));
                chip->setCursor(Qt::PointingHandCursor);
                chip->setObjectName(QStringLiteral("preset:") + NoteSummaries::title(option));
                connect(chip, &QAbstractButton::clicked, this, [this, option] { generateSummary(option, std::nullopt); });
                presets->addWidget(chip);
            }
            column->addWidget(presetBox);
            auto* customRow = new QHBoxLayout;
            m_customChip = new CapsuleChip(QString(), Theme::font(11, QFont::Medium), chipInk, chipFill, QMargins(8, 5, 8, 5), pane);
            m_customChip->setSymbol(QStringLiteral("text.badge.star"));
            m_customChip->setCursor(Qt::PointingHandCursor);
            m_customChip->setObjectName(QStringLiteral("customPromptChip"));
            connect(m_customChip, &QAbstractButton::clicked, this, [this] { generateSummary(std::nullopt, m_customSummaryPrompt); });
            customRow->addWidget(m_customChip);
            customRow->addStretch(1);
            column->addLayout(customRow);
            auto* promptRow = new CapsuleBox([] { return Theme::themeInputBackground(); }, pane, 6);
            auto* prompt = new QHBoxLayout(promptRow);
            prompt->setContentsMargins(6, 6, 6, 6);
            m_promptField = new QLineEdit(promptRow);
            m_promptField->setObjectName(QStringLiteral("customPromptField"));
            m_promptField->setPlaceholderText(QStringLiteral("Custom prompt..."));
            m_promptField->setAccessibleName(QStringLiteral("Custom prompt"));
            m_promptField->setFrame(false);
            m_promptField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
            connect(m_promptField, &QLineEdit::textEdited, this, [this](const QString& text) { setCustomSummaryPrompt(text); });
            // Return sends the prompt, as its arrow does.
            connect(m_promptField, &QLineEdit::returnPressed, this, [this] {
                if (!m_customSummaryPrompt.isEmpty())
                    generateSummary(std::nullopt, m_customSummaryPrompt);
            });
            prompt->addWidget(m_promptField, 1);
            auto* arrow = new SymbolButton(QStringLiteral("arrow.right.circle.fill"), [] { return Color::accent(); }, 18, promptRow);
            arrow->setObjectName(QStringLiteral("customPromptGo"));
            arrow->setAccessibleName(QStringLiteral("Generate with the custom prompt"));
            connect(arrow, &QAbstractButton::clicked, this, [this] { generateSummary(std::nullopt, m_customSummaryPrompt); });
            m_promptArrow = arrow;
            prompt->addWidget(arrow);
            column->addWidget(promptRow);
            setCustomSummaryPrompt(m_customSummaryPrompt);
        }
        if (failure && !isGeneratingSummary()) {
            QLabel* why = ScreenWidgets::text(QStringLiteral("The summary could not be made: ") + *failure, Theme::themeCaption(), Theme::themeError(), pane);
            why->setObjectName(QStringLiteral("summaryFailure"));
            column->addWidget(why);
        }
        m_summaryLayout->addWidget(pane);
    }
}

QWidget* NoteDetailView::buildSummaryCard(const Meeting& note, const TranscriptionSummary& summary)
{
    auto* card = new Card(m_summaryLayout->parentWidget());
    card->setObjectName(QStringLiteral("summaryCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(NoteWidgets::label(QStringLiteral("Summary"), Theme::themeHeadline(), Theme::themeTextPrimary(), card));
    header->addStretch(1);
    auto* badge = new CapsuleChip(summary.modelUsed, Theme::font(10, QFont::Normal), [] { return summarySecondary(); },
                                  [] { return ScreenWidgets::withAlpha(QColor(128, 128, 128), 0.15); }, QMargins(8, 2, 8, 2), card);
    badge->setObjectName(QStringLiteral("modelBadge"));
    header->addWidget(badge);
    auto* regenerate = new SymbolButton(QStringLiteral("arrow.clockwise"), [] { return Color::accent(); }, 12, card);
    regenerate->setText(QStringLiteral("Regenerate"));
    regenerate->setObjectName(QStringLiteral("regenerateSummary"));
    regenerate->setAccessibleName(QStringLiteral("Regenerate"));
    regenerate->setFont(Theme::font(11, QFont::Medium));
    regenerate->setEnabled(!isGeneratingSummary());
    connect(regenerate, &QAbstractButton::clicked, this, [this] { generateSummary(std::nullopt, std::nullopt); });
    header->addWidget(regenerate);
    const QList<SummaryVersion> versions = note.summaryVersions();
    if (versions.size() >= 2) {
        auto* history = new SymbolButton(QStringLiteral("clock.arrow.circlepath"), [] { return summarySecondary(); }, 12, card);
        history->setText(QStringLiteral("History"));
        history->setObjectName(QStringLiteral("summaryHistory"));
        history->setAccessibleName(QStringLiteral("History"));
        history->setFont(Theme::font(11, QFont::Medium));
        connect(history, &QAbstractButton::clicked, this, [this] { setShowingVersionHistory(true); });
        header->addWidget(history);
    }
    column->addLayout(header);

    if (!summary.overview.isEmpty())
        column->addWidget(ScreenWidgets::text(summary.overview, Theme::themeBody(), summarySecondary(), card));
    auto section = [&](const QString& heading, const QStringList& lines) {
        if (lines.isEmpty())
            return;
        column->addWidget(NoteWidgets::label(heading, Theme::font(13, QFont::DemiBold), Theme::themeTextPrimary(), card));
        for (const QString& line : lines)
            bulletRow(line, card, column);
    };
    section(QStringLiteral("Key Points"), summary.keyPoints);
    section(QStringLiteral("Decisions"), summary.decisions);
    if (!summary.actionItems.isEmpty()) {
        column->addWidget(NoteWidgets::label(QStringLiteral("Action Items"), Theme::font(13, QFont::DemiBold), Theme::themeTextPrimary(), card));
        for (const auto& item : summary.actionItems) {
            auto* line = new QHBoxLayout;
            line->setSpacing(8);
            QLabel* mark = item.isCompleted ? ScreenWidgets::symbol(QStringLiteral("checkmark.circle.fill"), ScreenWidgets::green(), 14, card)
                                            : ScreenWidgets::symbol(QStringLiteral("circle"), ScreenWidgets::withAlpha(summarySecondary(), 0.5), 14, card);
            line->addWidget(mark, 0, Qt::AlignTop);
            line->addWidget(ScreenWidgets::text(item.task, Theme::themeBody(), summarySecondary(), card), 1);
            column->addLayout(line);
        }
    }
    auto* generated = NoteWidgets::label(QStringLiteral("Generated ") + noteDateText(summary.generatedAt), Theme::themeCaption(),
                                         Theme::themeTextTertiary(), card);
    generated->setObjectName(QStringLiteral("summaryGenerated"));
    column->addWidget(generated);
    if (const auto failure = m_services.summaries->lastFailure(m_id); failure && !isGeneratingSummary()) {
        QLabel* why = ScreenWidgets::text(QStringLiteral("The summary could not be made: ") + *failure, Theme::themeCaption(), Theme::themeError(), card);
        why->setObjectName(QStringLiteral("summaryFailure"));
        column->addWidget(why);
    }
    return card;
}

void NoteDetailView::setShowingVersionHistory(bool showing)
{
    if (!showing) {
        QPointer<QWidget> sheet = m_versionHistory;
        m_versionHistory = nullptr;
        if (sheet) {
            sheet->close();
            sheet->deleteLater();
        }
        return;
    }
    if (m_versionHistory)
        return;
    const std::optional<Meeting> n = note();
    if (!n)
        return;
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("versionHistorySheet"));
    sheet->setWindowTitle(QStringLiteral("Version History"));
    sheet->setMinimumSize(380, 320);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* top = new QHBoxLayout;
    top->addWidget(NoteWidgets::label(QStringLiteral("Version History"), Theme::themeHeadline(), Theme::themeTextPrimary(), sheet));
    top->addStretch(1);
    auto* done = new StyledButton(QStringLiteral("Done"), PrimaryButtonStyle{}, sheet);
    connect(done, &QPushButton::clicked, this, [this] { setShowingVersionHistory(false); });
    top->addWidget(done);
    column->addLayout(top);
    auto* scroll = new QScrollArea(sheet);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const SummaryVersion& version : n->summaryVersions()) {
        auto* entry = new Card(list);
        entry->setObjectName(QStringLiteral("version:") + version.id);
        auto* h = new QHBoxLayout(entry);
        h->setContentsMargins(12, 8, 12, 8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(NoteWidgets::label(version.sourceLabel, Theme::themeBody(), Theme::themeTextPrimary(), entry));
        texts->addWidget(NoteWidgets::label(relativeTime(version.createdAt, now), Theme::themeCaption(), summarySecondary(), entry));
        h->addLayout(texts);
        h->addStretch(1);
        auto* restore = new StyledButton(QStringLiteral("Restore"), SecondaryButtonStyle{}, entry);
        connect(restore, &QPushButton::clicked, this, [this, version] { restoreSummaryVersion(version); });
        h->addWidget(restore);
        rows->addWidget(entry);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_versionHistory == sheet) {
            m_versionHistory = nullptr;
            sheet->deleteLater();
        }
    });
    m_versionHistory = sheet;
    sheet->open();
}
