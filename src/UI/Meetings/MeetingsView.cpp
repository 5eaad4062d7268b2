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
    for (auto kind : {MeetingProcessor::Notice::Kind::noSpeakerLabels, MeetingProcessor::Notice::Kind::basicRecognizer}) {
        auto* notice = new MeetingNotice(QMargins(16, 12, 16, 0), paneArea, MeetingWidgets::orange());
        notice->setObjectName(kind == MeetingProcessor::Notice::Kind::noSpeakerLabels ? QStringLiteral("speakerModelsNotice")
                                                                                       : QStringLiteral("speechModelNotice"));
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
    if (m_services.processor)
        connect(m_services.processor, &MeetingProcessor::processingChanged, this, [this] {
            refreshPane();
            refreshImportAvailability();
        });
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
        if (!notice)
            continue;
        if (n.kind == Kind::noSpeakerLabels) {
            // Identifying the speakers again fetches their models first.
            const QUuid id = n.meeting;
            notice->showText(n.text, QStringLiteral("Identify Speakers"), [this, id] { identifySpeakers(id); });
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
    (void)QtConcurrent::run([self, system, microphone] {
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
    if (started)
        return;
    const auto* recorder = std::get_if<MeetingRecorder::Error>(&started.error());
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
    const QString why = MeetingProcessor::description(started.error());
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
            log(QStringLiteral("Failed to import audio: ") + why, Level::error);
            if (self && !self->noticeText().startsWith(QStringLiteral("Processing failed")))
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
