// The meetings screen's right-hand panels: the idle panel with its start, import and drop
// target, the live panel while a meeting records, and the processing panel, each kept up to date.

#include "UI/Meetings/MeetingsView.h"

#include "Base/DebugConsole.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Meetings/MeetingProcessor.h"
#include "Meetings/MeetingRecorder.h"
#include "Meetings/MeetingStorage.h"
#include "Platform/LogText.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Meetings/MeetingDetailView.h"
#include "UI/Meetings/MeetingScreenRules.h"
#include "UI/Meetings/MeetingWidgets.h"
#include "UI/Meetings/RecentMeetings.h"
#include "Platform/WorkPool.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using namespace MeetingWidgets;
using Level = DebugConsole::LogLevel;


namespace {
QFont titleFont() { return Theme::font(22, QFont::DemiBold, Theme::FontDesign::Rounded); }

/// The idle panel's round icon: the control colour ringed by the separator, or the accent while
/// a drag hovers.
class IdleIcon : public QWidget {
public:
    explicit IdleIcon(QWidget* parent) : QWidget(parent) { setFixedSize(124, 124); }
    void setDragging(bool dragging)
    {
        m_dragging = dragging;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setBrush(m_dragging ? ScreenWidgets::withAlpha(accent(), 0.1) : controlBackground());
        p.setPen(QPen(m_dragging ? accent() : Theme::themeBorder(), 3));
        p.drawEllipse(circle);
        const int s = 40;
        const QPixmap symbolImage = Icons::symbol(m_dragging ? QStringLiteral("arrow.down.doc.fill") : QStringLiteral("video.fill"),
                                                  m_dragging ? accent() : Theme::themeTextPrimary())
                                        .pixmap(s, s);
        p.drawPixmap((width() - s) / 2, (height() - s) / 2, symbolImage);
    }

private:
    bool m_dragging = false;
};

/// A fixed-width rounded box on the control colour at 50 %.
class TipsBox : public QWidget {
public:
    explicit TipsBox(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(shape, ScreenWidgets::withAlpha(controlBackground(), 0.5));
    }
};

/// A 6-point dot of one colour.
class Dot : public QWidget {
public:
    Dot(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color) { setFixedSize(6, 6); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(rect());
    }

private:
    QColor m_color;
};

QHBoxLayout* centred(QWidget* w)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(w);
    row->addStretch(1);
    return row;
}
}

// ---- the panels -----------------------------------------------------------------------------------

QWidget* MeetingsView::makeIdlePanel()
{
    m_idle = new MeetingDropZone(this);
    m_idle->setObjectName(QStringLiteral("idlePanel"));
    auto* column = new QVBoxLayout(m_idle);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);
    column->addStretch(1);
    auto* icon = new IdleIcon(m_idle);
    m_idleIcon = icon;
    column->addLayout(centred(icon));
    m_idleTitle = label(QStringLiteral("Ready to Record"), titleFont(), Theme::themeTextPrimary(), m_idle);
    m_idleTitle->setAlignment(Qt::AlignCenter);
    column->addWidget(m_idleTitle);
    m_idleSubtitle = label(QStringLiteral("Capture system audio and microphone for meeting transcription"), Theme::font(14, QFont::Normal),
                           Theme::themeTextSecondary(), m_idle, true);
    m_idleSubtitle->setAlignment(Qt::AlignCenter);
    m_idleSubtitle->setMaximumWidth(400);
    m_idleSubtitle->setMinimumWidth(300);
    m_idleSubtitle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column->addLayout(centred(m_idleSubtitle));

    m_idleDetails = new QWidget(m_idle);
    auto* details = new QVBoxLayout(m_idleDetails);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(0);
    auto* permissions = new QHBoxLayout;
    permissions->setSpacing(24);
    permissions->addStretch(1);
    auto entry = [this, permissions](const QString& symbolName, const QString& text, QLabel** status) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(symbol(symbolName, Theme::themeTextSecondary(), 13, m_idleDetails));
        line->addWidget(label(text, Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), m_idleDetails));
        *status = new QLabel(m_idleDetails);
        (*status)->setFixedSize(14, 14);
        line->addWidget(*status);
        permissions->addLayout(line);
    };
    entry(QStringLiteral("speaker.wave.2.fill"), QStringLiteral("System Audio"), &m_systemAudioStatus);
    m_systemAudioStatus->setObjectName(QStringLiteral("systemAudioStatus"));
    entry(QStringLiteral("mic.fill"), QStringLiteral("Microphone"), &m_microphoneStatus);
    m_microphoneStatus->setObjectName(QStringLiteral("microphoneStatus"));
    permissions->addStretch(1);
    details->addSpacing(0);
    details->addLayout(permissions);
    details->addSpacing(16);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->addStretch(1);
    m_startButton = new MeetingButton(QStringLiteral("Start Recording"), QStringLiteral("record.circle"), PrimaryButtonStyle{}, m_idleDetails);
    m_startButton->setObjectName(QStringLiteral("startRecording"));
    connect(m_startButton, &QPushButton::clicked, this, &MeetingsView::startRecording);
    m_importButton = new MeetingButton(QStringLiteral("Import Audio"), QStringLiteral("square.and.arrow.down"), SecondaryButtonStyle{}, m_idleDetails);
    m_importButton->setObjectName(QStringLiteral("importAudio"));
    connect(m_importButton, &QPushButton::clicked, this, &MeetingsView::chooseImportFile);
    buttons->addWidget(m_startButton);
    buttons->addWidget(m_importButton);
    buttons->addStretch(1);
    details->addLayout(buttons);
    details->addSpacing(8);
    QLabel* drag = label(QStringLiteral("or drag and drop an audio/video file"), Theme::font(12, QFont::Normal), muted(), m_idleDetails);
    drag->setAlignment(Qt::AlignCenter);
    details->addWidget(drag);
    details->addSpacing(24);

    auto* tips = new TipsBox(m_idleDetails);
    tips->setObjectName(QStringLiteral("tipsBox"));
    tips->setFixedWidth(300);
    auto* tipsColumn = new QVBoxLayout(tips);
    tipsColumn->setContentsMargins(12, 12, 12, 12);
    tipsColumn->setSpacing(12);
    auto* tip = new QHBoxLayout;
    tip->setSpacing(6);
    tip->addWidget(symbol(QStringLiteral("lightbulb.fill"), orange(), 12, tips), 0, Qt::AlignTop);
    tip->addWidget(label(QStringLiteral("Tip: Longer recordings improve speaker detection"), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), tips, true), 1);
    tipsColumn->addLayout(tip);
    auto* quality = new QVBoxLayout;
    quality->setSpacing(4);
    const struct {
        const char* duration;
        QColor dot;
        const char* word;
    } rows[] = {{"< 1 min", red(), "Limited"},
                {"1-3 min", orange(), "Moderate"},
                {"3-10 min", ScreenWidgets::withAlpha(green(), 0.8), "Good"},
                {"10+ min", green(), "Best"}};
    for (const auto& r : rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        QLabel* duration = label(QLatin1String(r.duration), Theme::font(11, QFont::Normal, Theme::FontDesign::Monospaced), Theme::themeTextSecondary(), tips);
        // A 70-point column, or what the widest duration needs in this font.
        duration->setFixedWidth(std::max(70, duration->fontMetrics().horizontalAdvance(QStringLiteral("3-10 min")) + 2));
        line->addWidget(duration);
        line->addWidget(new Dot(r.dot, tips));
        line->addWidget(label(QLatin1String(r.word), Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), tips));
        line->addStretch(1);
        quality->addLayout(line);
    }
    tipsColumn->addLayout(quality);
    details->addLayout(centred(tips));
    column->addWidget(m_idleDetails);
    column->addStretch(1);
    connect(m_idle, &MeetingDropZone::hovering, this, &MeetingsView::setDragging);
    connect(m_idle, &MeetingDropZone::dropped, this, &MeetingsView::handleDrop);
    refreshIdle();
    return m_idle;
}

QWidget* MeetingsView::makeLivePanel()
{
    m_live = new QWidget(this);
    m_live->setObjectName(QStringLiteral("liveRecordingPanel"));
    auto* column = new QVBoxLayout(m_live);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);
    column->addStretch(1);
    column->addLayout(centred(new MeetingRecordingIndicator(m_live)));
    QLabel* title = label(QStringLiteral("Recording"), titleFont(), Theme::themeTextPrimary(), m_live);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QFont clock = Theme::font(48, QFont::Light, Theme::FontDesign::Monospaced);
    clock.setStyleHint(QFont::Monospace);
    m_elapsed = label(MeetingScreenRules::formatElapsedTime(0), clock, Theme::themeTextPrimary(), m_live);
    m_elapsed->setObjectName(QStringLiteral("elapsed"));
    m_elapsed->setAlignment(Qt::AlignCenter);
    column->addWidget(m_elapsed);
    auto* meters = new QHBoxLayout;
    meters->setSpacing(32);
    meters->addStretch(1);
    m_micMeter = new MeetingLevelMeter(QStringLiteral("mic.fill"), QStringLiteral("Mic"), m_live);
    m_systemMeter = new MeetingLevelMeter(QStringLiteral("speaker.wave.2.fill"), QStringLiteral("System"), m_live);
    meters->addWidget(m_micMeter);
    meters->addWidget(m_systemMeter);
    meters->addStretch(1);
    column->addLayout(meters);
    m_recordingFrom = new QWidget(m_live);
    auto* from = new QHBoxLayout(m_recordingFrom);
    from->setContentsMargins(0, 0, 0, 0);
    from->setSpacing(8);
    from->addStretch(1);
    from->addWidget(symbol(QStringLiteral("app.fill"), muted(), 12, m_recordingFrom));
    m_recordingFromText = label(QString(), Theme::font(12, QFont::Medium), muted(), m_recordingFrom);
    m_recordingFromText->setObjectName(QStringLiteral("recordingFrom"));
    from->addWidget(m_recordingFromText);
    from->addStretch(1);
    column->addWidget(m_recordingFrom);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->addStretch(1);
    auto* stop = new MeetingButton(QStringLiteral("Stop & Process"), QStringLiteral("stop.fill"), PrimaryButtonStyle{}, m_live);
    stop->setObjectName(QStringLiteral("stopAndProcess"));
    // The button draws its text as it stands; a screen reader would read the "&" as a mnemonic's.
    stop->setAccessibleName(stop->text());
    connect(stop, &QPushButton::clicked, this, &MeetingsView::stopAndProcess);
    auto* cancel = new MeetingButton(QStringLiteral("Cancel"), QStringLiteral("xmark"), SecondaryButtonStyle{}, m_live);
    cancel->setObjectName(QStringLiteral("cancelRecording"));
    connect(cancel, &QPushButton::clicked, this, &MeetingsView::cancelRecording);
    buttons->addWidget(stop);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    column->addSpacing(16);
    column->addLayout(buttons);
    column->addStretch(1);
    return m_live;
}

QWidget* MeetingsView::makeProcessingPanel()
{
    m_processing = new QWidget(this);
    m_processing->setObjectName(QStringLiteral("processingPanel"));
    auto* column = new QVBoxLayout(m_processing);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);
    column->addStretch(1);
    m_progress = new MeetingProgressBar(m_processing);
    m_progress->setFixedWidth(300);
    column->addLayout(centred(m_progress));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(8);
    m_status = label(QString(), Theme::font(14, QFont::Normal), Theme::themeTextSecondary(), m_processing);
    m_status->setObjectName(QStringLiteral("processingStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    lines->addWidget(m_status);
    m_percent = label(MeetingScreenRules::percentText(0), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), accent(), m_processing);
    m_percent->setObjectName(QStringLiteral("percent"));
    m_percent->setAlignment(Qt::AlignCenter);
    lines->addWidget(m_percent);
    lines->addSpacing(8);
    QLabel* hint = label(QStringLiteral("Processing speed depends on your computer's hardware and available memory"), Theme::font(12, QFont::Medium), muted(),
                         m_processing, true);
    hint->setAlignment(Qt::AlignCenter);
    lines->addWidget(hint);
    column->addLayout(lines);
    auto* cancel = new MeetingButton(QStringLiteral("Cancel Processing"), QStringLiteral("xmark.circle"), SecondaryButtonStyle{}, m_processing);
    cancel->setObjectName(QStringLiteral("cancelProcessing"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_services.processor)
            m_services.processor->cancelProcessing();
    });
    column->addSpacing(12);
    column->addLayout(centred(cancel));
    m_processingError = label(QString(), Theme::font(12, QFont::Medium), red(), m_processing, true);
    m_processingError->setObjectName(QStringLiteral("processingError"));
    m_processingError->setContentsMargins(12, 12, 12, 12);
    m_processingError->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; }").arg(ScreenWidgets::withAlpha(red(), 0.1).name(QColor::HexArgb)));
    m_processingError->hide();
    column->addWidget(m_processingError);
    column->addStretch(1);
    return m_processing;
}

MeetingsView::Pane MeetingsView::pane() const
{
    if (m_selected)
        return Pane::detail;
    if (m_services.recorder && m_services.recorder->isRecording())
        return Pane::recording;
    if (m_services.processor && m_services.processor->isProcessing())
        return Pane::processing;
    return Pane::idle;
}

void MeetingsView::refreshPane()
{
    const Pane p = pane();
    m_pane->setCurrentIndex(p == Pane::detail ? 0 : 1);
    switch (p) {
    case Pane::detail: break;
    case Pane::recording: m_panelStack->setCurrentWidget(m_live); break;
    case Pane::processing: m_panelStack->setCurrentWidget(m_processing); break;
    case Pane::idle: m_panelStack->setCurrentWidget(m_idle); break;
    }
    m_recent->setVisible(p == Pane::idle && m_services.storage && !m_services.storage->meetings().isEmpty());
    refreshLive();
    refreshProcessing();
    // A processing run that ended in a failure says so (a cancel was the user's own doing).
    const bool processing = m_services.processor && m_services.processor->isProcessing();
    if (m_wasProcessing && !processing && m_services.processor->error() && *m_services.processor->error() != MeetingProcessor::cancelledText())
        showNotice(QStringLiteral("Processing failed: ") + *m_services.processor->error());
    if (m_wasProcessing && !processing)
        showModelNotices();
    m_wasProcessing = processing;
}

void MeetingsView::showModelNotices()
{
    using Kind = MeetingProcessor::Notice::Kind;
    for (MeetingNotice* notice : std::as_const(m_modelNotices))
        notice->hide();
    for (const MeetingProcessor::Notice& n : m_services.processor->notices()) {
        MeetingNotice* notice = m_modelNotices.value(int(n.kind));
        if (!notice || m_dismissedNotices.contains(noticeKey(n)))
            continue;
        if (n.kind == Kind::noSpeakerLabels) {
            // Identifying the speakers again fetches their models first.
            const QUuid id = n.meeting;
            notice->showText(n.text, QStringLiteral("Identify Speakers"), [this, id] { identifySpeakers(id); });
        } else if (n.kind == Kind::noSummaryModel) {
            notice->showText(n.text);
        } else {
            notice->showText(n.text, QStringLiteral("Download Parakeet"), [this] {
                if (m_services.downloadModel)
                    m_services.downloadModel(MeetingProcessor::offeredSpeechModel());
            });
        }
    }
}

void MeetingsView::identifySpeakers(const QUuid& meeting)
{
    if (!m_services.processor || !m_services.storage)
        return;
    const auto record = m_services.storage->meeting(meeting);
    if (!record)
        return;
    QPointer<MeetingsView> self(this);
    m_services.processor->reidentifySpeakers(*record, [self](std::expected<MeetingRecording, MeetingProcessor::Failure> done) {
        if (self && !done)
            self->showNotice(QStringLiteral("Speakers could not be identified: ") + MeetingProcessor::description(done.error()));
    });
}

void MeetingsView::refreshLive()
{
    const MeetingRecorder* r = m_services.recorder;
    if (!r || !r->isRecording())
        return;
    m_elapsed->setText(MeetingScreenRules::formatElapsedTime(r->recordingDuration()));
    m_micMeter->setLevel(r->microphoneLevel());
    m_systemMeter->setLevel(r->systemAudioLevel());
    m_recordingFrom->setVisible(r->detectedMeetingApp().has_value());
    m_recordingFromText->setText(QStringLiteral("Recording from: ") + r->detectedMeetingApp().value_or(QString()));
}

void MeetingsView::refreshProcessing()
{
    const MeetingProcessor* p = m_services.processor;
    if (!p)
        return;
    m_progress->setValue(p->processingProgress());
    m_status->setText(p->processingStatus());
    m_percent->setText(MeetingScreenRules::percentText(p->processingProgress()));
    m_processingError->setVisible(p->error().has_value());
    m_processingError->setText(p->error().value_or(QString()));
}

void MeetingsView::setDragging(bool dragging)
{
    if (m_dragging == dragging)
        return;
    m_dragging = dragging;
    m_idle->setDragging(dragging);
    m_emptyList->setDragging(dragging);
    refreshIdle();
    m_emptyListTitle->setText(dragging ? QStringLiteral("Drop to import") : QStringLiteral("No meetings yet"));
    QPalette palette = m_emptyListTitle->palette();
    palette.setColor(QPalette::WindowText, dragging ? accent() : Theme::themeTextSecondary());
    m_emptyListTitle->setPalette(palette);
    const QString name = dragging ? QStringLiteral("arrow.down.doc.fill") : QStringLiteral("video.slash");
    m_emptyListSymbol->setPixmap(Icons::symbol(name, dragging ? accent() : Theme::themeTextSecondary()).pixmap(40, 40));
}

void MeetingsView::refreshIdle()
{
    static_cast<IdleIcon*>(m_idleIcon)->setDragging(m_dragging);
    m_idleTitle->setText(m_dragging ? QStringLiteral("Drop to import") : QStringLiteral("Ready to Record"));
    m_idleSubtitle->setText(m_dragging ? QStringLiteral("Release to process this audio file")
                                       : QStringLiteral("Capture system audio and microphone for meeting transcription"));
    m_idleDetails->setVisible(!m_dragging);
    auto status = [](QLabel* l, const std::optional<QString>& problem, const QString& allowed) {
        const QString name = !problem ? QStringLiteral("circle") : problem->isEmpty() ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill");
        const QColor ink = !problem ? muted() : problem->isEmpty() ? green() : red();
        l->setPixmap(Icons::symbol(name, ink).pixmap(14, 14));
        l->setToolTip(!problem ? QStringLiteral("Checking...") : problem->isEmpty() ? allowed : *problem);
        l->setAccessibleName(name);
    };
    status(m_systemAudioStatus, m_systemAudioProblem, QStringLiteral("The sound output's monitor can be recorded"));
    status(m_microphoneStatus, m_microphoneProblem, QStringLiteral("The microphone can be recorded"));
}

void MeetingsView::checkAudio()
{
    if (m_checkingAudio || !m_services.probeSystemAudio || !m_services.probeMicrophone)
        return;
    m_checkingAudio = true;
    QPointer<MeetingsView> self(this);
    auto system = m_services.probeSystemAudio;
    auto microphone = m_services.probeMicrophone;
    (void)QtConcurrent::run(WorkPool::instance(), [self, system, microphone] {
        const QString a = system();
        const QString b = microphone();
        QMetaObject::invokeMethod(qApp, [self, a, b] {
            if (!self)
                return;
            self->m_checkingAudio = false;
            self->m_systemAudioProblem = a;
            self->m_microphoneProblem = b;
            self->refreshIdle();
            emit self->audioChecked();
        }, Qt::QueuedConnection);
    });
}

void MeetingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    checkAudio();
}
