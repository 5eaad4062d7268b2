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
void log(const QString& message, Level level)
{
    DebugConsole::shared().log(message, level, QStringLiteral("Meetings"));
}
}

MeetingsView::MeetingsView(MeetingScreenServices services, QWidget* parent) : QWidget(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("meetingsView"));
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(makeSidebar());
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::themeBorder().name()));
    row->addWidget(divider);

    auto* paneArea = new QWidget(this);
    auto* paneColumn = new QVBoxLayout(paneArea);
    paneColumn->setContentsMargins(0, 0, 0, 0);
    paneColumn->setSpacing(0);
    m_notice = new MeetingNotice(QMargins(16, 12, 16, 0), paneArea);
    m_notice->setObjectName(QStringLiteral("meetingsNotice"));
    paneColumn->addWidget(m_notice);
    // What the last processing did without a model, with the way to get it.
    using Kind = MeetingProcessor::Notice::Kind;
    for (auto kind : {Kind::noSpeakerLabels, Kind::basicRecognizer, Kind::noSummaryModel}) {
        auto* notice = new MeetingNotice(QMargins(16, 12, 16, 0), paneArea, MeetingWidgets::orange());
        notice->setObjectName(kind == Kind::noSpeakerLabels  ? QStringLiteral("speakerModelsNotice")
                              : kind == Kind::noSummaryModel ? QStringLiteral("summaryModelNotice")
                                                             : QStringLiteral("speechModelNotice"));
        // A notice the user closed stays closed for its meeting: later runs do not bring it back.
        connect(notice, &MeetingNotice::dismissed, this, [this, kind] {
            if (m_services.processor)
                for (const MeetingProcessor::Notice& n : m_services.processor->notices())
                    if (n.kind == kind)
                        m_dismissedNotices.insert(noticeKey(n));
        });
        paneColumn->addWidget(notice);
        m_modelNotices.insert(int(kind), notice);
    }

    m_pane = new QStackedWidget(paneArea);
    auto* detailHost = new QWidget(m_pane);
    m_detailHost = new QVBoxLayout(detailHost);
    m_detailHost->setContentsMargins(0, 0, 0, 0);
    m_pipeline = new QWidget(m_pane);
    auto* pipeline = new QVBoxLayout(m_pipeline);
    pipeline->setContentsMargins(0, 0, 0, 0);
    pipeline->setSpacing(24);
    m_panelStack = new QStackedWidget(m_pipeline);
    m_panelStack->addWidget(makeIdlePanel());
    m_panelStack->addWidget(makeLivePanel());
    m_panelStack->addWidget(makeProcessingPanel());
    pipeline->addWidget(m_panelStack, 1);
    m_recent = new RecentMeetingsSection(m_pipeline);
    connect(m_recent, &RecentMeetingsSection::opened, this, [this](const MeetingRecording& m) { select(m.id); });
    pipeline->addWidget(m_recent);
    // A window too low for the panel and the strip scrolls them instead of squeezing them.
    auto* pipelineScroll = new QScrollArea(m_pane);
    pipelineScroll->setFrameShape(QFrame::NoFrame);
    pipelineScroll->setWidgetResizable(true);
    pipelineScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pipelineScroll->setWidget(m_pipeline);
    m_pane->addWidget(detailHost);
    m_pane->addWidget(pipelineScroll);
    paneColumn->addWidget(m_pane, 1);
    row->addWidget(paneArea, 1);

    if (m_services.storage)
        connect(m_services.storage, &MeetingStorage::meetingsChanged, this, [this] {
            refreshList();
            refreshPane();
        });
    if (m_services.recorder) {
        connect(m_services.recorder, &MeetingRecorder::stateChanged, this, [this] {
            refreshPane();
            refreshImportAvailability();
            if (!m_services.recorder->isRecording())
                checkAudio();
        });
        connect(m_services.recorder, &MeetingRecorder::levelsChanged, this, &MeetingsView::refreshLive);
        connect(m_services.recorder, &MeetingRecorder::durationChanged, this, &MeetingsView::refreshLive);
    }
    if (m_services.processor) {
        connect(m_services.processor, &MeetingProcessor::processingChanged, this, [this] {
            refreshPane();
            refreshImportAvailability();
        });
        connect(m_services.processor, &MeetingProcessor::meetingStartFailed, this,
                [this](const QUuid& id, const MeetingProcessor::Failure& failure) {
                    if (std::exchange(m_startedHere, std::nullopt) == id)
                        showStartFailure(failure);
                });
    }
    if (m_services.watchPendingMeetingId)
        m_services.watchPendingMeetingId(this, [this] { takePendingMeeting(); });
    // The sound server is looked at again now and then while the idle panel shows.
    auto* recheck = new QTimer(this);
    recheck->setInterval(10000);
    connect(recheck, &QTimer::timeout, this, [this] {
        if (isVisible() && pane() == Pane::idle)
            checkAudio();
    });
    recheck->start();

    refreshList();
    refreshPane();
    refreshImportAvailability();
    takePendingMeeting();
}

MeetingsView::~MeetingsView() = default;

QWidget* MeetingsView::emptyListState() const { return m_emptyList; }
QWidget* MeetingsView::idlePanel() const { return m_idle; }
MeetingDetailView* MeetingsView::detailView() const { return m_detail; }

// ---- sidebar --------------------------------------------------------------------------------------

QWidget* MeetingsView::makeSidebar()
{
    auto* sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("meetingsSidebar"));
    sidebar->setFixedWidth(260);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 14, 12, 10);
    header->addWidget(label(QStringLiteral("Meetings"), Theme::font(18, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), sidebar));
    header->addStretch(1);
    m_menuButton = new SymbolButton(QStringLiteral("ellipsis.circle"), [] { return Theme::themeTextSecondary(); }, 18, sidebar);
    m_menuButton->setObjectName(QStringLiteral("meetingsMenu"));
    m_menuButton->setAccessibleName(QStringLiteral("Meetings menu"));
    m_menuButton->setToolTip(QStringLiteral("Import and recording"));
    auto* menu = new QMenu(m_menuButton);
    menu->setToolTipsVisible(true);
    m_importAction = menu->addAction(Icons::symbol(QStringLiteral("square.and.arrow.down"), Theme::themeTextPrimary()), QStringLiteral("Import Audio File"),
                                     this, &MeetingsView::chooseImportFile);
    m_importAction->setObjectName(QStringLiteral("importAudioFile"));
    QAction* panel = menu->addAction(Icons::symbol(QStringLiteral("record.circle"), Theme::themeTextPrimary()), QStringLiteral("Show Recording Panel"), this,
                                     [this] { select(std::nullopt); });
    panel->setObjectName(QStringLiteral("showRecordingPanel"));
    connect(m_menuButton, &QAbstractButton::clicked, this, [this, menu] { menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height()))); });
    header->addWidget(m_menuButton);
    column->addLayout(header);

    auto* search = new Card(sidebar, controlBackground(), QColor(), 8);
    auto* searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(8, 4, 6, 4);
    searchRow->setSpacing(6);
    searchRow->addWidget(symbol(QStringLiteral("magnifyingglass"), Theme::themeTextSecondary(), 13, search));
    m_search = new QLineEdit(search);
    m_search->setObjectName(QStringLiteral("meetingsSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search meetings..."));
    m_search->setFrame(false);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    connect(m_search, &QLineEdit::textChanged, this, &MeetingsView::setSearchText);
    searchRow->addWidget(m_search, 1);
    m_clearSearch = new SymbolButton(QStringLiteral("xmark.circle.fill"), [] { return Theme::themeTextSecondary(); }, 13, search);
    m_clearSearch->setAccessibleName(QStringLiteral("Clear search"));
    m_clearSearch->setToolTip(QStringLiteral("Clear search"));
    m_clearSearch->hide();
    connect(m_clearSearch, &QAbstractButton::clicked, m_search, &QLineEdit::clear);
    searchRow->addWidget(m_clearSearch);
    auto* searchBox = new QHBoxLayout;
    searchBox->setContentsMargins(12, 0, 12, 10);
    searchBox->addWidget(search);
    column->addLayout(searchBox);
    column->addWidget(ScreenWidgets::line(sidebar));

    m_sidebarStack = new QStackedWidget(sidebar);
    m_list = new QListWidget(m_sidebarStack);
    m_list->setObjectName(QStringLiteral("meetingsList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->installEventFilter(this);
    // Colours by palette: a style sheet here would override the rows' own text colours.
    QPalette listPalette = m_list->palette();
    listPalette.setColor(QPalette::Base, Qt::transparent);
    listPalette.setColor(QPalette::Highlight, ScreenWidgets::withAlpha(accent(), 0.22));
    listPalette.setColor(QPalette::HighlightedText, Theme::themeTextPrimary());
    m_list->setPalette(listPalette);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setSpacing(1);
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> chosen = m_list->selectedItems();
        if (chosen.isEmpty()) {
            // A selection cleared by the user (not by a rebuild of the list) shows the panels.
            if (m_list->property("rebuilding").toBool())
                return;
            select(std::nullopt);
            return;
        }
        select(QUuid::fromString(chosen.first()->data(Qt::UserRole).toString()));
    });
    m_sidebarStack->addWidget(m_list);

    m_emptyList = new MeetingDropZone(m_sidebarStack);
    m_emptyList->setObjectName(QStringLiteral("emptyListState"));
    auto* empty = new QVBoxLayout(m_emptyList);
    empty->setContentsMargins(16, 16, 16, 16);
    empty->setSpacing(16);
    empty->addStretch(1);
    m_emptyListSymbol = symbol(QStringLiteral("video.slash"), Theme::themeTextSecondary(), 40, m_emptyList);
    empty->addWidget(m_emptyListSymbol, 0, Qt::AlignHCenter);
    m_emptyListTitle = label(QStringLiteral("No meetings yet"), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextSecondary(), m_emptyList);
    m_emptyListTitle->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptyListTitle, 0, Qt::AlignHCenter);
    QLabel* hint = label(QStringLiteral("Start recording or drop an audio file here"), Theme::font(12, QFont::Normal), muted(), m_emptyList, true);
    hint->setAlignment(Qt::AlignCenter);
    empty->addWidget(hint);
    m_emptyImport = new MeetingButton(QStringLiteral("Import Audio"), QStringLiteral("square.and.arrow.down"), SecondaryButtonStyle{}, m_emptyList);
    m_emptyImport->setObjectName(QStringLiteral("emptyImport"));
    m_emptyImport->setCompact(true);
    connect(m_emptyImport, &QPushButton::clicked, this, &MeetingsView::chooseImportFile);
    empty->addSpacing(8);
    empty->addWidget(m_emptyImport, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    connect(m_emptyList, &MeetingDropZone::hovering, this, &MeetingsView::setDragging);
    connect(m_emptyList, &MeetingDropZone::dropped, this, &MeetingsView::handleDrop);
    m_sidebarStack->addWidget(m_emptyList);
    column->addWidget(m_sidebarStack, 1);
    return sidebar;
}

QList<MeetingRecording> MeetingsView::filteredMeetings() const
{
    if (!m_services.storage)
        return {};
    return m_searchText.isEmpty() ? m_services.storage->meetings() : m_services.storage->searchMeetings(m_searchText);
}

void MeetingsView::setSearchText(const QString& text)
{
    if (m_search->text() != text)
        m_search->setText(text);
    if (m_searchText == text)
        return;
    m_searchText = text;
    m_clearSearch->setVisible(!text.isEmpty());
    refreshList();
}

void MeetingsView::refreshList()
{
    const QList<MeetingRecording> shown = filteredMeetings();
    m_sidebarStack->setCurrentWidget(shown.isEmpty() ? static_cast<QWidget*>(m_emptyList) : m_list);
    // The same meetings in the same order: the rows are brought up to date in place.
    bool same = m_list->count() == shown.size();
    for (int i = 0; same && i < shown.size(); ++i)
        same = m_list->item(i)->data(Qt::UserRole).toString() == shown[i].id.toString();
    if (same) {
        for (int i = 0; i < shown.size(); ++i)
            if (auto* row = qobject_cast<MeetingRow*>(m_list->itemWidget(m_list->item(i))))
                row->setMeeting(shown[i]);
    } else {
        m_list->setProperty("rebuilding", true);
        m_list->clear();
        for (const MeetingRecording& m : shown) {
            auto* item = new QListWidgetItem(m_list);
            item->setData(Qt::UserRole, m.id.toString());
            auto* row = new MeetingRow(m, m_services.projects, m_list);
            item->setSizeHint(QSize(0, row->sizeHint().height() + 2));
            m_list->setItemWidget(item, row);
            if (m_selected && m_selected->id == m.id)
                item->setSelected(true);
        }
        m_list->setProperty("rebuilding", false);
    }
    if (m_selected && m_services.storage)
        if (const auto stored = m_services.storage->meeting(m_selected->id))
            m_selected = *stored;
    m_recent->setMeetings(m_services.storage ? m_services.storage->meetings() : QList<MeetingRecording>{});
}

std::optional<QUuid> MeetingsView::selectedMeeting() const
{
    if (!m_selected)
        return std::nullopt;
    return m_selected->id;
}

void MeetingsView::select(const std::optional<QUuid>& id)
{
    std::optional<MeetingRecording> meeting;
    if (id && m_services.storage)
        meeting = m_services.storage->meeting(*id);
    if (id && !meeting && m_selected && m_selected->id == *id)
        meeting = m_selected;
    if ((meeting ? std::optional<QUuid>(meeting->id) : std::nullopt) == selectedMeeting())
        return;
    m_selected = meeting;
    {
        // The list follows without answering back.
        const QSignalBlocker block(m_list);
        m_list->clearSelection();
        for (int i = 0; meeting && i < m_list->count(); ++i)
            if (m_list->item(i)->data(Qt::UserRole).toString() == meeting->id.toString())
                m_list->item(i)->setSelected(true);
        m_list->viewport()->update();
    }
    if (m_detail)
        m_detail->deleteLater();
    m_detail = nullptr;
    if (meeting)
        showDetail(*meeting);
    refreshPane();
}

void MeetingsView::showDetail(const MeetingRecording& meeting)
{
    QPointer<MeetingsView> self(this);
    const QUuid id = meeting.id;
    m_detail = new MeetingDetailView(m_services, meeting, [self, id] {
        if (!self)
            return;
        // After the detail's own handler has returned.
        QMetaObject::invokeMethod(self, [self, id] {
            if (!self || !self->m_services.storage)
                return;
            if (const auto stored = self->m_services.storage->meeting(id))
                self->deleteMeeting(*stored);
            else if (self->m_selected && self->m_selected->id == id)
                self->select(std::nullopt);
        }, Qt::QueuedConnection);
    });
    m_detailHost->addWidget(m_detail);
}

void MeetingsView::takePendingMeeting()
{
    if (!m_services.pendingMeetingId)
        return;
    const QString pending = m_services.pendingMeetingId();
    if (pending.isEmpty())
        return;
    if (m_services.clearPendingMeetingId)
        m_services.clearPendingMeetingId();
    const QUuid id = QUuid::fromString(pending);
    if (id.isNull() || !m_services.storage || !m_services.storage->meeting(id)) {
        log(QStringLiteral("The meeting to open is not stored"), Level::warning);
        return;
    }
    select(id);
}

void MeetingsView::deleteMeeting(const MeetingRecording& meeting)
{
    // The meeting being recorded goes with its recording.
    if (m_services.processor && m_services.processor->recordingMeeting() == meeting.id)
        m_services.processor->cancelRecording();
    else if (m_services.storage)
        m_services.storage->deleteMeeting(meeting);
    if (m_selected && m_selected->id == meeting.id)
        select(std::nullopt);
}

void MeetingsView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_selected) {
        select(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool MeetingsView::eventFilter(QObject* watched, QEvent* event)
{
    // The list's Delete key deletes the chosen meeting, once the user confirmed.
    if (watched == m_list && event->type() == QEvent::KeyPress && m_selected) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            const MeetingRecording meeting = *m_selected;
            if (m_services.confirm
                && m_services.confirm(this, QStringLiteral("Delete Meeting?"),
                                      QStringLiteral("This will permanently delete the recording and all associated data."), QStringLiteral("Delete")))
                deleteMeeting(meeting);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- actions --------------------------------------------------------------------------------------

QString MeetingsView::noticeText() const { return m_notice->text(); }

void MeetingsView::showNotice(const QString& text)
{
    m_notice->showText(text);
}

void MeetingsView::refreshImportAvailability()
{
    const QString blocked = MeetingScreenRules::importBlockedReason(m_services.recorder && m_services.recorder->isRecording(),
                                                                    m_services.processor && m_services.processor->isProcessing());
    for (QWidget* w : {static_cast<QWidget*>(m_importButton), static_cast<QWidget*>(m_emptyImport)}) {
        w->setEnabled(blocked.isEmpty());
        w->setToolTip(blocked.isEmpty() ? QStringLiteral("Choose an audio or video file to transcribe") : blocked);
    }
    m_importAction->setEnabled(blocked.isEmpty());
    m_importAction->setToolTip(blocked.isEmpty() ? QStringLiteral("Import Audio File") : blocked);
    m_importAction->setStatusTip(blocked);
}

void MeetingsView::startRecording()
{
    if (!m_services.processor)
        return;
    m_notice->hide();
    const auto started = m_services.processor->startMeeting();
    if (started) {
        // Its sound may still turn out not to open: that failure is this screen's to show.
        if (const auto& meeting = m_services.processor->currentMeeting())
            m_startedHere = meeting->id;
        return;
    }
    showStartFailure(started.error());
}

void MeetingsView::showStartFailure(const MeetingProcessor::Failure& failure)
{
    const auto* recorder = std::get_if<MeetingRecorder::Error>(&failure);
    if (recorder && *recorder == MeetingRecorder::Error::noMicrophonePermission) {
        showPermissionAlert(false, QStringLiteral("Microphone access is required to record your voice. Please check that a microphone is connected "
                                                  "and allowed in your desktop's sound settings."));
        return;
    }
    if (recorder && *recorder == MeetingRecorder::Error::noScreenRecordingPermission) {
        showPermissionAlert(true, QStringLiteral("System audio capture is required to capture audio from meeting apps. Please check your desktop's "
                                                 "sound settings: the sound output's monitor could not be opened."));
        return;
    }
    const QString why = MeetingProcessor::description(failure);
    log(QStringLiteral("Failed to start recording: ") + why, Level::error);
    showNotice(QStringLiteral("Recording could not start: ") + why);
}

void MeetingsView::showPermissionAlert(bool systemAudio, const QString& message)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Permission Required"), message, QMessageBox::NoButton, this);
    QPushButton* help = box.addButton(QStringLiteral("Open Help"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setObjectName(QStringLiteral("permissionAlert"));
    box.exec();
    if (box.clickedButton() == help && m_services.openPermissionHelp)
        m_services.openPermissionHelp(systemAudio);
    checkAudio();
}

void MeetingsView::stopAndProcess()
{
    if (!m_services.processor)
        return;
    m_notice->hide();
    const auto stopped = m_services.processor->stopMeeting();
    if (!stopped) {
        const QString why = MeetingProcessor::description(stopped.error());
        log(QStringLiteral("Failed to stop recording: ") + why, Level::error);
        showNotice(QStringLiteral("The recording could not be stopped: ") + why);
        return;
    }
    QPointer<MeetingsView> self(this);
    m_services.processor->processMeeting(*stopped, [self](std::expected<MeetingRecording, MeetingProcessor::Failure> processed) {
        if (!processed) {
            log(QStringLiteral("Failed to stop recording: ") + MeetingProcessor::description(processed.error()), Level::error);
            return; // the processing's own end shows the failure
        }
        if (self)
            self->select(processed->id);
    });
}

void MeetingsView::cancelRecording()
{
    if (m_services.processor)
        m_services.processor->cancelRecording();
}

void MeetingsView::chooseImportFile()
{
    const QString blocked = MeetingScreenRules::importBlockedReason(m_services.recorder && m_services.recorder->isRecording(),
                                                                    m_services.processor && m_services.processor->isProcessing());
    if (!blocked.isEmpty()) {
        showNotice(blocked);
        return;
    }
    if (!m_services.chooseImportFile)
        return;
    if (const auto path = m_services.chooseImportFile(this))
        importAudio(*path);
}

void MeetingsView::importAudio(const QString& path)
{
    const QString blocked = MeetingScreenRules::importBlockedReason(m_services.recorder && m_services.recorder->isRecording(),
                                                                    m_services.processor && m_services.processor->isProcessing());
    if (!blocked.isEmpty()) {
        log(QStringLiteral("Import refused: a meeting is being recorded or processed"), Level::warning);
        showNotice(blocked);
        return;
    }
    if (!m_services.processor)
        return;
    m_notice->hide();
    log(QStringLiteral("Importing audio file: ") + LogText::path(path), Level::info);
    QPointer<MeetingsView> self(this);
    m_services.processor->processAudioFile(path, std::nullopt, [self](std::expected<MeetingRecording, MeetingProcessor::Failure> imported) {
        if (!imported) {
            const QString why = MeetingProcessor::description(imported.error());
            // The reason may name the file: the notice says it, the log does not.
            // A cancel is the user's own doing, no failure to show.
            const bool cancelled = why == MeetingProcessor::cancelledText();
            log(cancelled ? QStringLiteral("Audio import cancelled") : QStringLiteral("Failed to import audio"), cancelled ? Level::info : Level::error);
            if (self && !cancelled && !self->noticeText().startsWith(QStringLiteral("Processing failed")))
                self->showNotice(QStringLiteral("The file could not be imported: ") + why);
            return;
        }
        log(QStringLiteral("Audio file imported successfully"), Level::success);
        if (self)
            self->select(imported->id);
    });
}

void MeetingsView::handleDrop(const QMimeData* data)
{
    setDragging(false);
    if (!data)
        return;
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) {
        log(QStringLiteral("Could not get URL from dropped item"), Level::error);
        showNotice(QStringLiteral("Only audio and video files can be dropped here."));
        return;
    }
    const QString path = urls.first().toLocalFile();
    const QString extension = QFileInfo(path).suffix();
    if (!MeetingScreenRules::droppableAudioExtensions().contains(extension.toLower())) {
        log(QStringLiteral("Unsupported file type: ") + extension, Level::warning);
        showNotice(QStringLiteral("Files ending in .%1 cannot be imported: drop an MP3, M4A, WAV, AAC, AIFF, MP4, MOV, M4V, AVI or MKV file.").arg(extension));
        return;
    }
    // After the drop has been answered.
    QPointer<MeetingsView> self(this);
    QTimer::singleShot(0, this, [self, path] {
        if (self)
            self->importAudio(path);
    });
}

#include "moc_MeetingsView.cpp"
