#include "UI/Meetings/MeetingDetailView.h"

#include "Base/DebugConsole.h"
#include "Base/Theme.h"
#include "Meetings/MeetingProcessor.h"
#include "Meetings/MeetingStorage.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Meetings/MeetingDetailPages.h"
#include "UI/Meetings/MeetingExportSheet.h"
#include "UI/Meetings/MeetingScreenRules.h"
#include "UI/Meetings/MeetingWidgets.h"
#include "UI/Meetings/SpeakerCountSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace MeetingWidgets;

namespace {
void meetingDetailLog(const QString& message, DebugConsole::LogLevel level)
{
    DebugConsole::shared().log(message, level, QStringLiteral("Meetings"));
}

/// The full-size dimming layer with the centred card of the processing overlay.
class Overlay : public QWidget {
public:
    explicit Overlay(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_NoMousePropagation); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 77));
    }
    void mousePressEvent(QMouseEvent*) override {} // the page under it takes no clicks
};

/// A title that is a button: a click opens the title field.
class TitleButton : public QAbstractButton {
public:
    explicit TitleButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFont(Theme::font(22, QFont::DemiBold, Theme::FontDesign::Rounded));
        setCursor(Qt::IBeamCursor);
        setAccessibleName(QStringLiteral("Edit meeting title"));
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(text()) + 4, fm.height() + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(Theme::themeTextPrimary());
        const QFontMetrics fm(font());
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(text(), Qt::ElideRight, width()));
    }
};

QScrollArea* scrolling(QWidget* page, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidget(page);
    return scroll;
}
}

MeetingDetailView::MeetingDetailView(MeetingScreenServices services, const MeetingRecording& meeting, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_initial(meeting), m_onDelete(std::move(onDelete))
{
    setObjectName(QStringLiteral("meetingDetail"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: title and facts, then export and delete.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(16);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(8);
    m_titleStack = new QStackedWidget(this);
    m_titleButton = new TitleButton(m_titleStack);
    m_titleButton->setObjectName(QStringLiteral("titleButton"));
    connect(m_titleButton, &QAbstractButton::clicked, this, &MeetingDetailView::beginTitleEdit);
    m_titleField = new QLineEdit(m_titleStack);
    m_titleField->setObjectName(QStringLiteral("titleField"));
    m_titleField->setPlaceholderText(QStringLiteral("Meeting title"));
    m_titleField->setFont(Theme::font(22, QFont::DemiBold, Theme::FontDesign::Rounded));
    m_titleField->setFrame(false);
    connect(m_titleField, &QLineEdit::returnPressed, this, &MeetingDetailView::saveTitle);
    m_titleStack->addWidget(m_titleButton);
    m_titleStack->addWidget(m_titleField);
    m_titleStack->setFixedHeight(QFontMetrics(m_titleField->font()).height() + 10);
    titles->addWidget(m_titleStack);
    m_facts = new QWidget(this);
    m_facts->setObjectName(QStringLiteral("facts"));
    auto* facts = new QHBoxLayout(m_facts);
    facts->setContentsMargins(0, 0, 0, 0);
    facts->setSpacing(4);
    titles->addWidget(m_facts);
    header->addLayout(titles, 1);
    auto* exportButton = new MeetingButton(QString(), QStringLiteral("square.and.arrow.up"), SecondaryButtonStyle{}, this);
    exportButton->setObjectName(QStringLiteral("exportMeeting"));
    exportButton->setIconOnly(34);
    exportButton->setAccessibleName(QStringLiteral("Export meeting"));
    exportButton->setToolTip(QStringLiteral("Export meeting"));
    connect(exportButton, &QPushButton::clicked, this, &MeetingDetailView::openExportSheet);
    auto* deleteButton = new MeetingButton(QString(), QStringLiteral("trash"), SecondaryButtonStyle{}, this);
    deleteButton->setObjectName(QStringLiteral("deleteMeeting"));
    deleteButton->setIconOnly(34);
    deleteButton->setAccessibleName(QStringLiteral("Delete meeting"));
    deleteButton->setToolTip(QStringLiteral("Delete meeting"));
    connect(deleteButton, &QPushButton::clicked, this, &MeetingDetailView::requestDelete);
    header->addWidget(exportButton);
    header->addWidget(deleteButton);
    column->addLayout(header);
    column->addWidget(ScreenWidgets::line(this));

    // A failed re-run says why, until the next one or a dismissal.
    m_notice = new MeetingNotice(QMargins(16, 8, 16, 0), this);
    m_notice->setObjectName(QStringLiteral("detailNotice"));
    column->addWidget(m_notice);

    m_tabs = new MeetingSegmentedControl({QStringLiteral("Summary"), QStringLiteral("Transcript"), QStringLiteral("Info")}, this);
    m_tabs->setObjectName(QStringLiteral("detailTabs"));
    auto* tabs = new QHBoxLayout;
    tabs->setContentsMargins(16, 12, 16, 12);
    tabs->addWidget(m_tabs);
    column->addLayout(tabs);
    m_pages = new QStackedWidget(this);
    m_summary = new MeetingSummaryPage(this);
    m_transcript = new MeetingTranscriptPage(this);
    m_info = new MeetingInfoPage(this);
    for (QWidget* page : {static_cast<QWidget*>(m_summary), static_cast<QWidget*>(m_transcript), static_cast<QWidget*>(m_info)})
        m_pages->addWidget(scrolling(page, m_pages));
    column->addWidget(m_pages, 1);
    connect(m_tabs, &MeetingSegmentedControl::selectedChanged, m_pages, &QStackedWidget::setCurrentIndex);

    // The overlay: status, progress and Cancel while the processor works.
    m_overlay = new Overlay(this);
    m_overlay->setObjectName(QStringLiteral("processingOverlay"));
    auto* centre = new QVBoxLayout(m_overlay);
    auto* cardBox = new Card(m_overlay, ScreenWidgets::withAlpha(controlBackground(), 0.95), QColor(), 12);
    auto* cardColumn = new QVBoxLayout(cardBox);
    cardColumn->setContentsMargins(24, 16, 24, 16);
    cardColumn->setSpacing(12);
    cardColumn->addWidget(new Spinner(24, cardBox), 0, Qt::AlignHCenter);
    m_overlayStatus = label(QString(), Theme::font(13, QFont::Medium), Theme::themeTextPrimary(), cardBox);
    m_overlayStatus->setObjectName(QStringLiteral("overlayStatus"));
    m_overlayStatus->setAlignment(Qt::AlignCenter);
    cardColumn->addWidget(m_overlayStatus, 0, Qt::AlignHCenter);
    m_overlayProgress = new MeetingProgressBar(cardBox);
    m_overlayProgress->setFixedWidth(180);
    cardColumn->addWidget(m_overlayProgress, 0, Qt::AlignHCenter);
    auto* cancel = new SymbolButton(QStringLiteral("xmark.circle"), [] { return Theme::themeTextSecondary(); }, 13, cardBox);
    cancel->setObjectName(QStringLiteral("overlayCancel"));
    cancel->setText(QStringLiteral("Cancel"));
    cancel->setFont(Theme::font(12, QFont::Medium));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        if (m_services.processor)
            m_services.processor->cancelProcessing();
    });
    cardColumn->addSpacing(8);
    cardColumn->addWidget(cancel, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    centre->addWidget(cardBox, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    m_overlay->hide();

    if (m_services.storage)
        connect(m_services.storage, &MeetingStorage::meetingsChanged, this, &MeetingDetailView::refresh);
    if (m_services.processor)
        connect(m_services.processor, &MeetingProcessor::processingChanged, this, &MeetingDetailView::refresh);
    refresh();
}

MeetingDetailView::~MeetingDetailView() = default;

MeetingRecording MeetingDetailView::meeting() const
{
    if (m_services.storage)
        if (const auto stored = m_services.storage->meeting(m_initial.id))
            return *stored;
    return m_initial;
}

void MeetingDetailView::setMeeting(const MeetingRecording& meeting)
{
    if (m_services.storage)
        m_services.storage->updateMeeting(meeting);
}

void MeetingDetailView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_overlay->setGeometry(rect());
}

// ---- header ---------------------------------------------------------------------------------------

void MeetingDetailView::beginTitleEdit()
{
    m_titleField->setText(meeting().title);
    m_editingTitle = true;
    m_titleStack->setCurrentWidget(m_titleField);
    m_titleField->setFocus();
    m_titleField->selectAll();
}

void MeetingDetailView::saveTitle()
{
    // Stored exactly as typed: not trimmed, an empty title included.
    MeetingRecording m = meeting();
    m.title = m_titleField->text();
    setMeeting(m);
    m_editingTitle = false;
    m_titleStack->setCurrentWidget(m_titleButton);
    refresh();
}

QString MeetingDetailView::factsText() const
{
    const MeetingRecording m = meeting();
    QStringList parts{m.formattedDuration()};
    const QString speakers = MeetingScreenRules::speakersText(m);
    if (!speakers.isEmpty())
        parts << speakers;
    if (m.meetingApp)
        parts << *m.meetingApp;
    return parts.join(QStringLiteral(" \u00b7 "));
}

int MeetingDetailView::selectedTab() const { return m_tabs->selected(); }

void MeetingDetailView::setSelectedTab(int tab) { m_tabs->setSelected(tab); }

void MeetingDetailView::refreshHeader()
{
    const MeetingRecording m = meeting();
    const QString shown = m.title + QChar(0) + factsText();
    if (shown == m_shownHeader)
        return;
    m_shownHeader = shown;
    m_titleButton->setText(m.title);
    m_titleButton->setToolTip(m.title);
    m_titleButton->updateGeometry();
    // Duration, speakers and app, each after its symbol, 12 points apart.
    auto* row = static_cast<QHBoxLayout*>(m_facts->layout());
    clear(row);
    const QColor ink = ScreenWidgets::withAlpha(Theme::themeTextSecondary(), 0.7);
    auto fact = [&](const QString& symbolName, const QString& text) {
        row->addWidget(symbol(symbolName, ink, 12, m_facts));
        row->addWidget(label(text, Theme::font(12, QFont::Medium), ink, m_facts));
        row->addSpacing(8);
    };
    fact(QStringLiteral("clock"), m.formattedDuration());
    const QString speakers = MeetingScreenRules::speakersText(m);
    if (!speakers.isEmpty())
        fact(QStringLiteral("person.2"), speakers);
    if (m.meetingApp)
        fact(QStringLiteral("app"), *m.meetingApp);
    row->addStretch(1);
}

void MeetingDetailView::requestDelete()
{
    const bool confirmed = m_services.confirm
        ? m_services.confirm(this, QStringLiteral("Delete Meeting?"), QStringLiteral("This will permanently delete the recording and all associated data."),
                             QStringLiteral("Delete"))
        : false;
    if (confirmed && m_onDelete)
        m_onDelete();
}

void MeetingDetailView::presentSheet(QDialog* sheet)
{
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setModal(true);
    sheet->show();
    emit sheetOpened(sheet);
}

void MeetingDetailView::openExportSheet() { presentSheet(new MeetingExportSheet(meeting(), m_services, this)); }

// ---- summary --------------------------------------------------------------------------------------

void MeetingDetailView::toggleActionItem(const QUuid& item)
{
    if (m_services.storage)
        m_services.storage->toggleActionItem(m_initial.id, item);
}

void MeetingDetailView::restoreVersion(const MeetingSummaryVersion& version)
{
    MeetingRecording m = meeting();
    m.addSummaryVersion(version.payload, QStringLiteral("Restored: ") + version.sourceLabel);
    setMeeting(m);
}

void MeetingDetailView::openVersionHistory()
{
    auto* sheet = new VersionHistorySheet(meeting().summaryVersions.value_or(QList<MeetingSummaryVersion>{}), this);
    connect(sheet, &VersionHistorySheet::restoreRequested, this, [this, sheet](const MeetingSummaryVersion& version) {
        restoreVersion(version);
        sheet->accept();
    });
    presentSheet(sheet);
}

// ---- re-runs --------------------------------------------------------------------------------------

void MeetingDetailView::runProcessor(const QString& what, const Run& run)
{
    if (!m_services.processor)
        return;
    m_notice->hide();
    QPointer<MeetingDetailView> self(this);
    MeetingStorage* storage = m_services.storage;
    // The run is not tied to the screen: its result is stored under the meeting's id even when
    // the view has gone meanwhile.
    run(meeting(), [self, storage, what](std::expected<MeetingRecording, QString> done) {
        if (done) {
            if (storage)
                storage->updateMeeting(*done);
            return;
        }
        meetingDetailLog(what + QStringLiteral(" failed: ") + done.error(), DebugConsole::LogLevel::error);
        if (self && done.error() != MeetingProcessor::cancelledText())
            self->showNotice(what + QStringLiteral(" did not work: ") + done.error());
    });
}

namespace {
std::function<void(std::expected<MeetingRecording, MeetingProcessor::Failure>)> describing(std::function<void(std::expected<MeetingRecording, QString>)> done)
{
    return [done = std::move(done)](std::expected<MeetingRecording, MeetingProcessor::Failure> r) {
        r ? done(*r) : done(std::unexpected(MeetingProcessor::description(r.error())));
    };
}
}

void MeetingDetailView::regenerateSummary()
{
    MeetingProcessor* p = m_services.processor;
    runProcessor(QStringLiteral("Generating the summary"), [p](const MeetingRecording& m, auto done) { p->regenerateSummary(m, describing(done)); });
}

void MeetingDetailView::retranscribe()
{
    MeetingProcessor* p = m_services.processor;
    runProcessor(QStringLiteral("Transcribing"), [p](const MeetingRecording& m, auto done) { p->retranscribe(m, describing(done)); });
}

void MeetingDetailView::reidentifySpeakers()
{
    MeetingProcessor* p = m_services.processor;
    runProcessor(QStringLiteral("Re-identifying the speakers"), [p](const MeetingRecording& m, auto done) { p->reidentifySpeakers(m, describing(done)); });
}

void MeetingDetailView::openSpeakerCountSheet()
{
    const int detected = MeetingScreenRules::speakerCount(meeting());
    m_expectedSpeakerCount = MeetingScreenRules::initialSpeakerCount(detected);
    auto* sheet = new SpeakerCountSheet(detected, m_expectedSpeakerCount, this);
    connect(sheet, &QDialog::accepted, this, [this, sheet] {
        m_expectedSpeakerCount = sheet->count();
        reidentifyWithSpeakerCount(m_expectedSpeakerCount);
    });
    presentSheet(sheet);
}

void MeetingDetailView::reidentifyWithSpeakerCount(int speakers)
{
    MeetingProcessor* p = m_services.processor;
    runProcessor(QStringLiteral("Re-identifying the speakers"),
                 [p, speakers](const MeetingRecording& m, auto done) { p->reidentifySpeakersWithCount(m, speakers, describing(done)); });
}

// ---- Ask AI ---------------------------------------------------------------------------------------

void MeetingDetailView::sendPrompt(const QString& text)
{
    // One request at a time: the card has one busy flag and one answer.
    if (text.isEmpty() || !m_services.processor || m_aiProcessing)
        return;
    m_aiProcessing = true;
    refresh();
    QPointer<MeetingDetailView> self(this);
    MeetingStorage* storage = m_services.storage;
    auto answered = [self](const QString& response, bool success) {
        if (!self)
            return;
        self->m_aiResponse = response;
        self->m_aiSuccess = success;
        self->m_aiProcessing = false;
        self->refresh();
    };
    if (MeetingScreenRules::isSummaryInstruction(text)) {
        m_services.processor->generateCustomSummary(meeting(), text, [storage, answered](std::expected<MeetingRecording, MeetingProcessor::Failure> r) {
            if (!r) {
                answered(QStringLiteral("Error: ") + MeetingProcessor::description(r.error()), false);
                return;
            }
            if (storage)
                storage->updateMeeting(*r);
            answered(QStringLiteral("Summary regenerated with your instructions."), true);
        });
        return;
    }
    m_services.processor->askQuestion(meeting(), text, [answered](std::expected<QString, MeetingProcessor::Failure> r) {
        answered(r ? *r : QStringLiteral("Error: ") + MeetingProcessor::description(r.error()), false);
    });
}

void MeetingDetailView::dismissAIResponse()
{
    m_aiResponse.clear();
    refresh();
}

// ---- state ----------------------------------------------------------------------------------------

bool MeetingDetailView::isOverlayShown() const { return m_overlay->isVisibleTo(const_cast<MeetingDetailView*>(this)); }

QString MeetingDetailView::overlayStatus() const { return m_overlayStatus->text(); }

QString MeetingDetailView::noticeText() const { return m_notice->text(); }

void MeetingDetailView::showNotice(const QString& text)
{
    m_notice->showText(text);
}

void MeetingDetailView::refreshOverlay()
{
    const MeetingProcessor* p = m_services.processor;
    const bool busy = (p && p->isProcessing()) || m_aiProcessing;
    m_overlay->setVisible(busy);
    if (!busy)
        return;
    m_overlay->raise();
    const QString status = p ? p->processingStatus() : QString();
    m_overlayStatus->setText(status.isEmpty() ? QStringLiteral("Processing...") : status);
    const double progress = p ? p->processingProgress() : 0;
    m_overlayProgress->setVisible(progress > 0);
    m_overlayProgress->setValue(progress);
}

void MeetingDetailView::refresh()
{
    const MeetingRecording m = meeting();
    const bool busy = m_services.processor && m_services.processor->isProcessing();
    if (!m_editingTitle)
        refreshHeader();
    m_summary->refresh(m, busy);
    m_transcript->refresh(m, busy);
    m_info->refresh(m);
    refreshOverlay();
}

#include "moc_MeetingDetailView.cpp"
