#include "UI/Meetings/MeetingDetailPages.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Meetings/MeetingStorage.h"
#include "UI/Kit/DiarizedTranscriptView.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Meetings/ActionItemRow.h"
#include "UI/Meetings/MeetingDetailView.h"
#include "UI/Meetings/MeetingScreenRules.h"
#include "UI/Meetings/MeetingWidgets.h"
#include "UI/Meetings/RecentMeetings.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace MeetingWidgets;

namespace {
const QString kBusyReason = QStringLiteral("The meeting processor is busy; this is available again when it is done.");

QFont headingFont() { return Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded); }
QFont bodyFont() { return Theme::font(14, QFont::Normal); }

/// A rounded card on `fill` holding a column; its layout is returned through `column`.
Card* card(QWidget* parent, QVBoxLayout** column, const QColor& fill = controlBackground(), int spacing = 12)
{
    auto* c = new Card(parent, fill, QColor(), 12);
    auto* inner = new QVBoxLayout(c);
    inner->setContentsMargins(16, 16, 16, 16);
    inner->setSpacing(spacing);
    *column = inner;
    return c;
}

/// The accent symbol and a title in 15-point semibold rounded type.
QHBoxLayout* sectionHeader(const QString& symbolName, const QString& title, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(symbol(symbolName, accent(), 15, parent));
    row->addWidget(label(title, headingFont(), Theme::themeTextPrimary(), parent));
    row->addStretch(1);
    return row;
}

/// A disabled button says why.
void busyReason(QWidget* button, bool busy, const QString& idleTip = QString())
{
    button->setEnabled(!busy);
    button->setToolTip(busy ? kBusyReason : idleTip);
}

/// A centred column: a big muted symbol, a title, and optionally a button.
QWidget* emptyState(const QString& symbolName, const QString& title, QWidget* button, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(16, 32, 16, 32);
    column->setSpacing(16);
    column->addWidget(symbol(symbolName, muted(), 40, w), 0, Qt::AlignHCenter);
    column->addWidget(label(title, headingFont(), Theme::themeTextSecondary(), w), 0, Qt::AlignHCenter);
    if (button) {
        button->setParent(w);
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    return w;
}

QByteArray fingerprint(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

QString dateTimeText(const QDateTime& date)
{
    return QLocale().toString(date.toLocalTime(), QLocale::ShortFormat);
}
}

// ---- Ask AI ---------------------------------------------------------------------------------------

MeetingAskCard::MeetingAskCard(MeetingDetailView* detail, QWidget* parent) : QWidget(parent), m_detail(detail)
{
    setObjectName(QStringLiteral("askCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new MeetingGradientSymbol(QStringLiteral("sparkles"), 16, this));
    header->addWidget(label(QStringLiteral("Ask AI"), headingFont(), Theme::themeTextPrimary(), this));
    header->addStretch(1);
    auto* quick = new QToolButton(this);
    quick->setText(QStringLiteral("Quick"));
    quick->setObjectName(QStringLiteral("quickMenu"));
    quick->setFont(Theme::font(12, QFont::Medium));
    quick->setAutoRaise(true);
    quick->setPopupMode(QToolButton::InstantPopup);
    quick->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; } QToolButton::menu-indicator { image: none; }").arg(accent().name()));
    auto* menu = new QMenu(quick);
    for (const auto& [title, request] : quickRequests()) {
        const QString text = request;
        menu->addAction(title, this, [this, text] { m_detail->sendPrompt(text); });
    }
    quick->setMenu(menu);
    header->addWidget(quick);
    column->addLayout(header);

    m_panel = new Card(this, controlBackground(), ScreenWidgets::withAlpha(accent(), 0.2), 12);
    m_panel->setObjectName(QStringLiteral("aiResponse"));
    auto* panel = new QVBoxLayout(m_panel);
    panel->setContentsMargins(16, 16, 16, 16);
    panel->setSpacing(12);
    auto* panelHeader = new QHBoxLayout;
    panelHeader->setSpacing(6);
    m_panelIcon = new QLabel(m_panel);
    panelHeader->addWidget(m_panelIcon);
    QFont bold = Theme::font(12, QFont::Bold);
    m_panelTitle = label(QString(), bold, accent(), m_panel);
    panelHeader->addWidget(m_panelTitle);
    panelHeader->addStretch(1);
    auto* dismiss = new SymbolButton(QStringLiteral("xmark.circle.fill"), [] { return ScreenWidgets::withAlpha(Theme::themeTextSecondary(), 0.7); }, 16, m_panel);
    dismiss->setAccessibleName(QStringLiteral("Dismiss AI response"));
    dismiss->setToolTip(QStringLiteral("Dismiss AI response"));
    connect(dismiss, &QAbstractButton::clicked, this, [this] { m_detail->dismissAIResponse(); });
    panelHeader->addWidget(dismiss);
    panel->addLayout(panelHeader);
    auto* scroll = new QScrollArea(m_panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(300);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_response = label(QString(), bodyFont(), Theme::themeTextPrimary(), scroll, true);
    m_response->setObjectName(QStringLiteral("responseText"));
    m_response->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_response->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidget(m_response);
    panel->addWidget(scroll);
    column->addWidget(m_panel);

    auto* input = new QHBoxLayout;
    input->setSpacing(12);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("askField"));
    m_field->setPlaceholderText(QStringLiteral("Ask a question or request changes..."));
    m_field->setFont(bodyFont());
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: none; border-radius: 8px; padding: 12px; }").arg(controlBackground().name()));
    connect(m_field, &QLineEdit::returnPressed, this, &MeetingAskCard::send);
    connect(m_field, &QLineEdit::textChanged, this, &MeetingAskCard::refresh);
    input->addWidget(m_field, 1);
    m_send = new SymbolButton(QStringLiteral("arrow.up.circle.fill"),
                                  [this] { return m_field->text().isEmpty() ? ScreenWidgets::withAlpha(Theme::themeTextSecondary(), 0.7) : accent(); }, 24, this);
    m_send->setAccessibleName(QStringLiteral("Send"));
    connect(m_send, &QAbstractButton::clicked, this, &MeetingAskCard::send);
    input->addWidget(m_send);
    column->addLayout(input);
    QLabel* hint = label(QStringLiteral("Try: \"What were the main concerns discussed?\" or \"Regenerate with more detail\""), Theme::font(10, QFont::Normal),
                         ScreenWidgets::withAlpha(Theme::themeTextSecondary(), 0.7), this, true);
    column->addWidget(hint);
    refresh();
}

const QList<std::pair<QString, QString>>& MeetingAskCard::quickRequests()
{
    static const QList<std::pair<QString, QString>> requests{
        {QStringLiteral("More detailed notes"), QStringLiteral("Provide more detailed notes with specific quotes and context")},
        {QStringLiteral("Focus on action items"), QStringLiteral("Focus on extracting all action items with deadlines and assignees")},
        {QStringLiteral("Executive summary"), QStringLiteral("Provide a brief executive summary (2-3 sentences max)")},
        {QStringLiteral("Key decisions only"), QStringLiteral("List only the key decisions made in this meeting")},
    };
    return requests;
}

void MeetingAskCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(shape, ScreenWidgets::withAlpha(controlBackground(), 0.5));
}

void MeetingAskCard::send()
{
    const QString text = m_field->text();
    if (text.isEmpty() || m_detail->isAIProcessing())
        return; // kept in the field until the running request is answered
    m_field->clear();
    m_detail->sendPrompt(text);
}

QString MeetingAskCard::responseText() const { return m_response->text(); }
QString MeetingAskCard::responseTitle() const { return m_panelTitle->text(); }

void MeetingAskCard::refresh()
{
    const bool busy = m_detail->isAIProcessing();
    const QString reply = m_detail->aiResponse();
    m_panel->setVisible(!reply.isEmpty());
    if (!reply.isEmpty()) {
        const bool done = m_detail->aiResponseIsSuccess();
        auto* panel = static_cast<Card*>(m_panel);
        panel->setFill(done ? ScreenWidgets::withAlpha(green(), 0.08) : controlBackground());
        panel->setOutline(done ? ScreenWidgets::withAlpha(green(), 0.3) : ScreenWidgets::withAlpha(accent(), 0.2));
        m_panelTitle->setText(done ? QStringLiteral("Done") : QStringLiteral("Response"));
        QPalette palette = m_panelTitle->palette();
        palette.setColor(QPalette::WindowText, done ? green() : accent());
        m_panelTitle->setPalette(palette);
        static_cast<QLabel*>(m_panelIcon)
            ->setPixmap(Icons::symbol(done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("sparkles"), done ? green() : accent()).pixmap(14, 14));
        m_response->setText(MeetingScreenRules::formatAIResponse(reply));
    }
    m_send->setSymbol(QStringLiteral("arrow.up.circle.fill"));
    m_send->setEnabled(!m_field->text().isEmpty() && !busy);
    m_send->setToolTip(busy ? QStringLiteral("A request is running") : m_field->text().isEmpty() ? QStringLiteral("Type a question or a request first")
                                                                                                  : QStringLiteral("Send"));
    m_send->update();
}

// ---- Summary page ---------------------------------------------------------------------------------

MeetingSummaryPage::MeetingSummaryPage(MeetingDetailView* detail, QWidget* parent) : QWidget(parent), m_detail(detail)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(24);
    m_content = new QVBoxLayout;
    m_content->setSpacing(24);
    column->addLayout(m_content);
    m_ask = new MeetingAskCard(detail, this);
    column->addWidget(m_ask);
    column->addStretch(1);
}

QList<ActionItemRow*> MeetingSummaryPage::actionRows() const { return findChildren<ActionItemRow*>(); }

void MeetingSummaryPage::refresh(const MeetingRecording& m, bool busy)
{
    QJsonObject seen{{QStringLiteral("summary"), m.summary ? m.summary->toJson() : QJsonObject()},
                     {QStringLiteral("versions"), int(m.summaryVersions.value_or(QList<MeetingSummaryVersion>{}).size())},
                     {QStringLiteral("state"), MeetingRecording::rawText(m.processingState)},
                     {QStringLiteral("transcript"), m.transcript.has_value()},
                     {QStringLiteral("stale"), m.isSummaryOutdated()},
                     {QStringLiteral("busy"), busy}};
    m_ask->refresh();
    m_ask->setVisible(m.summary.has_value());
    const QByteArray shown = fingerprint(seen);
    if (shown == m_shown)
        return;
    m_shown = shown;
    clear(m_content);
    MeetingDetailView* detail = m_detail;

    if (!m.summary) {
        if (m.processingState == MeetingRecording::ProcessingState::processing && !m.transcript) {
            m_state = State::generating;
            auto* w = new QWidget(this);
            auto* column = new QVBoxLayout(w);
            column->setContentsMargins(16, 32, 16, 32);
            column->setSpacing(16);
            column->addWidget(new Spinner(24, w), 0, Qt::AlignHCenter);
            column->addWidget(label(QStringLiteral("Generating summary..."), bodyFont(), Theme::themeTextSecondary(), w), 0, Qt::AlignHCenter);
            m_content->addWidget(w);
            return;
        }
        m_state = State::empty;
        MeetingButton* generate = nullptr;
        if (m.transcript) {
            generate = new MeetingButton(QStringLiteral("Generate Summary"), QString(), PrimaryButtonStyle{}, this);
            generate->setObjectName(QStringLiteral("generateSummary"));
            generate->setBusy(busy, QStringLiteral("Generating..."));
            busyReason(generate, busy);
            connect(generate, &QPushButton::clicked, detail, &MeetingDetailView::regenerateSummary);
        }
        m_content->addWidget(emptyState(QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("No summary available"), generate, this));
        return;
    }

    m_state = State::summary;
    const MeetingSummary& s = *m.summary;
    const int versions = int(m.summaryVersions.value_or(QList<MeetingSummaryVersion>{}).size());
    if (versions >= 2) {
        auto* history = new SymbolButton(QStringLiteral("clock.arrow.circlepath"), [] { return Theme::themeTextSecondary(); }, 13, this);
        history->setObjectName(QStringLiteral("versionHistory"));
        history->setText(QStringLiteral("Version history (%1)").arg(versions));
        history->setFont(Theme::font(12, QFont::Medium));
        connect(history, &QAbstractButton::clicked, detail, &MeetingDetailView::openVersionHistory);
        m_content->addWidget(history, 0, Qt::AlignLeft);
    }
    if (m.isSummaryOutdated()) {
        auto* banner = new Card(this, ScreenWidgets::withAlpha(orange(), 0.1), QColor(), 8);
        banner->setObjectName(QStringLiteral("staleBanner"));
        auto* row = new QHBoxLayout(banner);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(8);
        row->addWidget(symbol(QStringLiteral("exclamationmark.triangle.fill"), orange(), 14, banner));
        row->addWidget(label(QStringLiteral("Transcript was edited. Regenerate summary to reflect changes."), Theme::font(12, QFont::Medium),
                             Theme::themeTextSecondary(), banner, true),
                       1);
        auto* regenerate = new MeetingButton(QStringLiteral("Regenerate"), QString(), SecondaryButtonStyle{}, banner);
        regenerate->setCompact(true);
        regenerate->setObjectName(QStringLiteral("regenerateSummary"));
        regenerate->setBusy(busy, QStringLiteral("Regenerating..."));
        busyReason(regenerate, busy);
        connect(regenerate, &QPushButton::clicked, detail, &MeetingDetailView::regenerateSummary);
        row->addWidget(regenerate);
        m_content->addWidget(banner);
    }
    QVBoxLayout* column = nullptr;
    Card* overview = card(this, &column);
    overview->setObjectName(QStringLiteral("overviewCard"));
    column->addLayout(sectionHeader(QStringLiteral("doc.text"), QStringLiteral("Overview"), overview));
    QLabel* text = label(s.overview, bodyFont(), Theme::themeTextPrimary(), overview, true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text);
    m_content->addWidget(overview);
    auto bullets = [this](const QString& symbolName, const QString& title, const QStringList& items, const QString& bullet, const QColor& ink,
                          int bulletSize, const char* name) {
        QVBoxLayout* column = nullptr;
        Card* c = card(this, &column);
        c->setObjectName(QLatin1String(name));
        column->addLayout(sectionHeader(symbolName, title, c));
        for (const QString& item : items) {
            auto* row = new QHBoxLayout;
            row->setSpacing(12);
            QLabel* mark = symbol(bullet, ink, bulletSize, c);
            mark->setContentsMargins(0, bulletSize < 10 ? 6 : 0, 0, 0);
            row->addWidget(mark, 0, Qt::AlignTop);
            QLabel* line = label(item, bodyFont(), Theme::themeTextPrimary(), c, true);
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            row->addWidget(line, 1);
            column->addLayout(row);
        }
        m_content->addWidget(c);
    };
    if (!s.keyPoints.isEmpty())
        bullets(QStringLiteral("list.bullet"), QStringLiteral("Key Points"), s.keyPoints, QStringLiteral("circle.fill"), accent(), 6, "keyPointsCard");
    if (!s.decisions.isEmpty())
        bullets(QStringLiteral("checkmark.seal"), QStringLiteral("Decisions"), s.decisions, QStringLiteral("arrow.right.circle.fill"), green(), 16,
                "decisionsCard");
    if (!s.actionItems.isEmpty()) {
        Card* items = card(this, &column);
        items->setObjectName(QStringLiteral("actionItemsCard"));
        column->addLayout(sectionHeader(QStringLiteral("checklist"), QStringLiteral("Action Items"), items));
        for (const MeetingSummary::ActionItem& item : s.actionItems) {
            const QUuid id = item.id;
            column->addWidget(new ActionItemRow(item, [detail, id] { detail->toggleActionItem(id); }, items));
        }
        m_content->addWidget(items);
    }
}

// ---- Version history ------------------------------------------------------------------------------

VersionHistorySheet::VersionHistorySheet(const QList<MeetingSummaryVersion>& versions, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("versionHistorySheet"));
    setWindowTitle(QStringLiteral("Version History"));
    setMinimumSize(380, 320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->addWidget(label(QStringLiteral("Version History"), headingFont(), Theme::themeTextPrimary(), this));
    header->addStretch(1);
    auto* done = new MeetingButton(QStringLiteral("Done"), QString(), SecondaryButtonStyle{}, this);
    done->setCompact(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done);
    column->addLayout(header);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    for (const MeetingSummaryVersion& v : versions) {
        auto* row = new Card(list, controlBackground(), QColor(), 8);
        row->setObjectName(QStringLiteral("version"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 10, 12, 10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(label(v.sourceLabel, bodyFont(), Theme::themeTextPrimary(), row));
        texts->addWidget(label(RecentMeetingCard::relativeText(v.createdAt), Theme::themeCaption(), Theme::themeTextSecondary(), row));
        line->addLayout(texts, 1);
        auto* restore = new MeetingButton(QStringLiteral("Restore"), QString(), SecondaryButtonStyle{}, row);
        restore->setCompact(true);
        connect(restore, &QPushButton::clicked, this, [this, v] { emit restoreRequested(v); });
        line->addWidget(restore, 0, Qt::AlignTop);
        rows->addWidget(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
}

// ---- Transcript page ------------------------------------------------------------------------------

MeetingTranscriptPage::MeetingTranscriptPage(MeetingDetailView* detail, QWidget* parent) : QWidget(parent), m_detail(detail)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

QString MeetingTranscriptPage::bannerText() const { return m_bannerText ? m_bannerText->text() : QString(); }

void MeetingTranscriptPage::refresh(const MeetingRecording& m, bool busy)
{
    const QJsonObject seen{{QStringLiteral("transcript"), m.transcript ? m.transcript->toJson() : QJsonObject()},
                           {QStringLiteral("audio"), m.audioURL ? m.audioURL->toString() : QString()},
                           {QStringLiteral("busy"), busy}};
    const QByteArray shown = fingerprint(seen);
    if (shown == m_shown)
        return;
    m_shown = shown;
    clear(m_column);
    m_bar = m_banner = nullptr;
    m_bannerText = nullptr;
    MeetingDetailView* detail = m_detail;
    const bool audio = m.audioURL.has_value();

    if (m.transcript && audio) {
        auto* bar = new Card(this, ScreenWidgets::withAlpha(controlBackground(), 0.5), QColor(), 0);
        bar->setObjectName(QStringLiteral("reprocessBar"));
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(16);
        // The question wraps before the buttons leave the pane.
        row->addWidget(label(QStringLiteral("Not happy with the transcript?"), Theme::font(12, QFont::Medium), muted(), bar, true), 1);
        auto* again = new MeetingButton(QStringLiteral("Regenerate"), QStringLiteral("arrow.clockwise"), SecondaryButtonStyle{}, bar);
        again->setCompact(true);
        again->setObjectName(QStringLiteral("regenerateTranscript"));
        again->setBusy(busy, QStringLiteral("Transcribing..."));
        busyReason(again, busy);
        connect(again, &QPushButton::clicked, detail, &MeetingDetailView::retranscribe);
        row->addWidget(again);
        auto* reidentify = new SymbolButton(QStringLiteral("person.2.wave.2"), [] { return Theme::themeTextSecondary(); }, 14, bar);
        reidentify->setObjectName(QStringLiteral("reidentifySpeakers"));
        reidentify->setText(QStringLiteral("Re-identify Speakers"));
        reidentify->setFont(Theme::font(12, QFont::Medium));
        busyReason(reidentify, busy);
        connect(reidentify, &QAbstractButton::clicked, detail, &MeetingDetailView::reidentifySpeakers);
        row->addWidget(reidentify);
        m_column->addWidget(bar);
        m_bar = bar;

        const int n = MeetingScreenRules::speakerCount(m);
        const bool several = n > 1;
        auto* banner = new Card(this, several ? ScreenWidgets::withAlpha(controlBackground(), 0.5) : ScreenWidgets::withAlpha(orange(), 0.1), QColor(), 0);
        banner->setObjectName(QStringLiteral("speakerBanner"));
        auto* line = new QHBoxLayout(banner);
        line->setContentsMargins(16, 12, 16, 12);
        line->setSpacing(12);
        line->addWidget(symbol(several ? QStringLiteral("person.2.fill") : QStringLiteral("person.2.slash"), several ? accent() : orange(), 16, banner));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_bannerText = label(several ? QStringLiteral("%1 speakers detected").arg(n) : QStringLiteral("Only 1 speaker detected - this may be incorrect"),
                             Theme::font(12, QFont::Medium), Theme::themeTextPrimary(), banner, true);
        texts->addWidget(m_bannerText);
        texts->addWidget(label(QStringLiteral("Tip: Specifying the exact speaker count improves voice separation accuracy"), Theme::font(10, QFont::Normal),
                               muted(), banner, true));
        line->addLayout(texts, 1);
        auto* adjust = new MeetingButton(QStringLiteral("Adjust"), QStringLiteral("person.2.badge.gearshape"), SecondaryButtonStyle{}, banner);
        adjust->setCompact(true);
        adjust->setObjectName(QStringLiteral("adjustSpeakers"));
        busyReason(adjust, busy);
        connect(adjust, &QPushButton::clicked, detail, &MeetingDetailView::openSpeakerCountSheet);
        line->addWidget(adjust);
        m_column->addWidget(banner);
        m_banner = banner;
    }

    if (!m.transcript) {
        MeetingButton* generate = nullptr;
        if (audio) {
            generate = new MeetingButton(QStringLiteral("Generate Transcript"), QStringLiteral("waveform"), PrimaryButtonStyle{}, this);
            generate->setObjectName(QStringLiteral("generateTranscript"));
            generate->setBusy(busy, QStringLiteral("Transcribing..."));
            busyReason(generate, busy);
            connect(generate, &QPushButton::clicked, detail, &MeetingDetailView::retranscribe);
        }
        m_column->addWidget(emptyState(QStringLiteral("text.alignleft"), QStringLiteral("No transcript available"), generate, this));
        m_column->addStretch(1);
        return;
    }
    QList<DiarizedSpeaker> speakers;
    QList<DiarizedLine> lines;
    for (const Speaker& sp : m.transcript->speakers)
        speakers << DiarizedSpeaker{sp.id, sp.displayName, sp.color};
    for (const DiarizedSegment& seg : m.transcript->segments)
        lines << DiarizedLine{seg.id.toString(QUuid::WithoutBraces), {seg.speaker.id, seg.speaker.displayName, seg.speaker.color}, seg.text, seg.startTime};
    MeetingStorage* storage = detail->services().storage;
    const QUuid id = m.id;
    auto* view = new DiarizedTranscriptView(speakers, lines, [storage, id](const QString& speaker, const QString& name) {
        // After the chip's own handler: the stored change redraws the page the chip is in.
        if (storage)
            QMetaObject::invokeMethod(storage, [storage, id, speaker, name] { storage->renameSpeaker(id, speaker, name); }, Qt::QueuedConnection);
    }, this);
    view->setContentsMargins(16, 16, 16, 16);
    m_column->addWidget(view);
    m_column->addStretch(1);
}

// ---- Info page ------------------------------------------------------------------------------------

MeetingInfoPage::MeetingInfoPage(MeetingDetailView* detail, QWidget* parent) : QWidget(parent), m_detail(detail)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(24);
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(24);
    column->addLayout(m_cards);
    auto* notes = new QVBoxLayout;
    notes->setSpacing(12);
    notes->addWidget(label(QStringLiteral("Notes"), headingFont(), Theme::themeTextPrimary(), this));
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(QStringLiteral("notesEditor"));
    m_notes->setFont(bodyFont());
    m_notes->setMinimumHeight(100);
    m_notes->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: none; border-radius: 8px; padding: 12px; }").arg(controlBackground().name()));
    m_notes->setAccessibleName(QStringLiteral("Notes"));
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        MeetingRecording m = m_detail->meeting();
        if (m.notes == m_notes->toPlainText())
            return;
        m.notes = m_notes->toPlainText();
        m_detail->setMeeting(m);
    });
    notes->addWidget(m_notes);
    column->addLayout(notes);
    column->addStretch(1);
}

QList<QStringList> MeetingInfoPage::rows() const { return m_rows; }

void MeetingInfoPage::refresh(const MeetingRecording& m)
{
    // The notes follow the stored meeting unless they are being typed.
    if (!m_notes->hasFocus() && m_notes->toPlainText() != m.notes) {
        const QSignalBlocker block(m_notes);
        m_notes->setPlainText(m.notes);
    }
    QJsonObject seen = m.toJson();
    seen.remove(QStringLiteral("notes"));
    seen.remove(QStringLiteral("processingProgress"));
    seen.remove(QStringLiteral("processingStatus"));
    const QByteArray shown = fingerprint(seen);
    if (shown == m_shown)
        return;
    m_shown = shown;
    clear(m_cards);
    m_rows.clear();
    auto infoCard = [this](const QString& title, const QList<std::pair<QString, QString>>& rows) {
        auto* box = new QVBoxLayout;
        box->setSpacing(12);
        box->addWidget(label(title, headingFont(), Theme::themeTextPrimary(), this));
        QVBoxLayout* column = nullptr;
        Card* c = card(this, &column, controlBackground(), 8);
        QStringList shown{title};
        for (const auto& [name, value] : rows) {
            auto* row = new QHBoxLayout;
            row->addWidget(label(name, bodyFont(), Theme::themeTextSecondary(), c));
            row->addStretch(1);
            // A long path is cut in the middle; the whole of it is the tool tip.
            ElidedLabel* v = ScreenWidgets::elided(value, bodyFont(), Theme::themeTextPrimary(), c);
            v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row->addWidget(v, 3);
            column->addLayout(row);
            shown << name << value;
        }
        box->addWidget(c);
        m_cards->addLayout(box);
        m_rows << shown;
    };
    QList<std::pair<QString, QString>> meetingRows{{QStringLiteral("Created"), dateTimeText(m.createdAt)},
                                                   {QStringLiteral("Duration"), m.formattedDuration()}};
    if (m.meetingApp)
        meetingRows << std::pair{QStringLiteral("Source"), *m.meetingApp};
    meetingRows << std::pair{QStringLiteral("Speakers"), QString::number(MeetingScreenRules::speakerCount(m))};
    infoCard(QStringLiteral("Meeting Info"), meetingRows);
    if (m.audioURL) {
        const QFileInfo file(m.audioURL->toLocalFile());
        infoCard(QStringLiteral("Audio File"),
                 {{QStringLiteral("File"), file.fileName()}, {QStringLiteral("Location"), QDir::toNativeSeparators(file.absolutePath())}});
    }
    if (m.summary)
        infoCard(QStringLiteral("Summary"), {{QStringLiteral("Generated"), dateTimeText(m.summary->generatedAt)},
                                             {QStringLiteral("Model"), m.summary->modelUsed},
                                             {QStringLiteral("Key Points"), QString::number(m.summary->keyPoints.size())},
                                             {QStringLiteral("Action Items"), QString::number(m.summary->actionItems.size())}});
}

#include "moc_MeetingDetailPages.cpp"
