#include "UI/MainWindow/DictationView.h"

#include "Meetings/DiarizedTranscript.h"

#include "State/DictationControl.h"
#include "State/DictationStatus.h"
#include "State/MeetingState.h"
#include "State/ModelSelection.h"
#include "State/PermissionStatus.h"
#include "State/WindowState.h"
#include "Base/DebugConsole.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Base/FileSaveManager.h"
#include "Platform/AppPaths.h"
#include "Platform/LogText.h"
#include "Platform/PrivateFile.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "Models/ModelDefinition.h"
#include "Models/ModelDownloadCoordinator.h"
#include "Subtitles/SubtitleGenerator.h"
#include "UI/Kit/PermissionBanner.h"
#include "UI/MainWindow/STTModelPicker.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/MainWindow/TranscriptBox.h"

#include <QCheckBox>
#include <QDir>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <cmath>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
using Level = DebugConsole::LogLevel;
void log(const QString& message, Level level, const QString& category) { DebugConsole::shared().log(message, level, category); }

/// The round microphone indicator: a ring in the accent gradient while listening.
QPixmap indicatorPixmap(bool listening)
{
    const qreal dpr = 2;
    QPixmap pm(QSize(100, 100) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = Color::accent();
    p.setBrush(Theme::themeSurface());
    QLinearGradient ring(0, 0, 100, 0);
    ring.setColorAt(0, listening ? accent : Theme::themeBorder());
    ring.setColorAt(1, listening ? Color::gradientShifted(accent) : Theme::themeBorder());
    p.setPen(QPen(QBrush(ring), 3));
    p.drawEllipse(QRectF(1.5, 1.5, 97, 97));
    Icons::symbol(listening ? QStringLiteral("mic.fill") : QStringLiteral("mic"), listening ? accent : Theme::themeTextSecondary())
        .paint(&p, QRect(32, 32, 36, 36));
    return pm;
}
}

std::optional<DictationView::ModelNote> DictationView::modelInfo(const QString& modelId)
{
    static const QHash<QString, ModelNote> notes{
        {QStringLiteral("parakeet-tdt-v3"),
         {QStringLiteral("bird.fill"), QStringLiteral("Parakeet V3: Ultra-fast (~190x real-time) with 25 European languages.")}},
        {QStringLiteral("parakeet-tdt-v2"),
         {QStringLiteral("bird.fill"), QStringLiteral("Parakeet V2: Ultra-fast English-only with highest recall. Ideal for accuracy-critical tasks.")}},
        {QStringLiteral("whisper-large-v3-turbo"),
         {QStringLiteral("bolt.fill"), QStringLiteral("Turbo mode: Fast transcription with great accuracy. Supports 99 languages.")}},
        {QStringLiteral("whisper-large-v3-mlx"),
         {QStringLiteral("star.fill"), QStringLiteral("Premium accuracy: Best for important recordings. Use <|en|> tag to force English.")}},
        {QStringLiteral("whisper-small-mlx"),
         {QStringLiteral("hare.fill"), QStringLiteral("Speed mode: Quick notes and short recordings. Ideal for real-time dictation.")}},
    };
    if (!notes.contains(modelId))
        return std::nullopt;
    return notes.value(modelId);
}

const QStringList& DictationView::dropExtensions()
{
    static const QStringList list{"mp4", "mov", "m4v", "avi", "mkv", "mp3", "wav", "m4a", "aiff", "aac"};
    return list;
}

bool DictationView::acceptsDrop(const QString& path) { return dropExtensions().contains(QFileInfo(path).suffix().toLower()); }

QString DictationView::permissionMessage(const QString& permission)
{
    return permission + QStringLiteral(" permission is required for this feature. Please enable it in your desktop's settings.");
}

DictationView::DictationView(Dependencies state, ScreenServices services, QWidget* parent)
    : QWidget(parent), m_state(state), m_services(std::move(services))
{
    setObjectName(QStringLiteral("dictationView"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_generator = m_services.makeSubtitleGenerator ? m_services.makeSubtitleGenerator(this) : new SubtitleGenerator({}, {}, this);
    connect(m_generator, &SubtitleGenerator::changed, this, [this] {
        if (m_audioFile)
            refreshFileMode();
    });
    // The save notice follows the file manager's flag: shown with the last saved file, taken
    // down again 5 seconds after the save.
    connect(&FileSaveManager::shared(), &FileSaveManager::showSaveSuccessChanged, this, [this] {
        const FileSaveManager& files = FileSaveManager::shared();
        if (files.showSaveSuccess() && files.lastSavedURL())
            showSaveNotice(*files.lastSavedURL());
        else
            hideSaveNotice();
    });
    // A short window scrolls the tab instead of squeezing it.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_modes = new QStackedWidget(scroll);
    m_dictationMode = buildDictationMode();
    m_fileMode = buildFileMode();
    m_modes->addWidget(m_dictationMode);
    m_modes->addWidget(m_fileMode);
    scroll->setWidget(m_modes);
    m_column->addWidget(scroll, 1);

    onChanges(this, {{m_state.dictation, &DictationStatus::isListeningChanged}, {m_state.dictation, &DictationStatus::currentTranscriptChanged},
        {m_state.speakers, &MeetingState::diarizedTranscriptChanged}, {m_state.speakers, &MeetingState::enableDiarizationChanged},
        {m_state.models, &ModelSelection::selectedSTTModelChanged}}, [this] { refresh(); });
    onChanges(this, {{m_state.models, &ModelSelection::selectedSTTModelChanged}, {m_state.models, &ModelSelection::downloadedModelsChanged},
        {m_state.models, &ModelSelection::activeDownloadsChanged}}, [this] { refreshModelDownload(); });
    onChanges(this, {{m_state.permissions, &PermissionStatus::hasMicrophonePermissionChanged},
        {m_state.permissions, &PermissionStatus::hasAccessibilityPermissionChanged},
        {m_state.permissions, &PermissionStatus::hasInputMonitoringPermissionChanged},
        {m_state.permissions, &PermissionStatus::permissionsPendingChanged}}, [this] { refreshBanner(); });
    // The shortcut the title and the empty box name: on KDE Plasma the keys its portal holds
    // come after the window is built, and change whenever the user gives it others.
    if (m_services.watchShortcuts)
        m_services.watchShortcuts(this, [this] {
            m_title->setText(title());
            m_box->refreshShortcut();
        });
    // Coming back to the app re-checks, so a permission granted meanwhile shows at once. The
    // check runs off this thread (the banner follows the flags): the app comes back to the front
    // whenever another app closes, and a busy sound server must not hold up the window then.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            m_services.recheckPermissions();
    });

    log(QStringLiteral("DictationView appeared"), Level::info, QStringLiteral("App"));
    m_services.recheckPermissions();
    auto flag = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    log(QStringLiteral("Microphone (a PulseAudio source opens): ") + flag(m_state.permissions.hasMicrophonePermission()), Level::debug, QStringLiteral("Permissions"));
    log(QStringLiteral("Accessibility (the AT-SPI bus answers): ") + flag(m_state.permissions.hasAccessibilityPermission()), Level::debug, QStringLiteral("Permissions"));
    log(QStringLiteral("Global key events readable: ") + flag(m_state.permissions.hasInputMonitoringPermission()), Level::debug, QStringLiteral("Permissions"));
    refreshBanner();
    refresh();
    refreshModelDownload();
}

QWidget* DictationView::buildDictationMode()
{
    auto* mode = new QWidget(this);
    auto* column = new QVBoxLayout(mode);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch();

    auto* header = new QVBoxLayout;
    header->setSpacing(16);
    m_indicator = new QLabel(mode);
    m_indicator->setObjectName(QStringLiteral("indicator"));
    m_indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_indicator->setFixedSize(100, 100);
    header->addWidget(m_indicator, 0, Qt::AlignHCenter);
    m_title = ScreenWidgets::text(QString(), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), mode);
    m_title->setObjectName(QStringLiteral("dictationTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    header->addWidget(m_title);
    auto* hint = ScreenWidgets::text(hotkeyHint(DesktopSession::current().hotkeyRoute()), Theme::font(12, QFont::Medium),
                                     Theme::themeTextSecondary(), mode);
    hint->setAlignment(Qt::AlignCenter);
    header->addWidget(hint);
    header->addWidget(new STTModelPicker(m_state.models, mode), 0, Qt::AlignHCenter);
    m_diarization = new QCheckBox(QStringLiteral("Identify speakers"), mode);
    m_diarization->setFont(Theme::font(11, QFont::Normal));
    m_diarization->setToolTip(QStringLiteral("Enable speaker diarization to identify who spoke in recordings"));
    connect(m_diarization, &QCheckBox::toggled, this, [this](bool on) { m_state.speakers.setEnableDiarization(on); });
    header->addWidget(m_diarization, 0, Qt::AlignHCenter);
    column->addLayout(header);
    column->addStretch();

    m_note = new QWidget(mode);
    auto* noteRow = new QHBoxLayout(m_note);
    noteRow->setContentsMargins(24, 0, 24, 12);
    noteRow->setSpacing(12);
    column->addWidget(m_note);
    // The picker's model when it is not on disk: what listens meanwhile, and its download.
    m_modelDownload = new QWidget(mode);
    m_modelDownload->setObjectName(QStringLiteral("modelDownload"));
    auto* downloadRow = new QHBoxLayout(m_modelDownload);
    downloadRow->setContentsMargins(24, 0, 24, 12);
    downloadRow->setSpacing(12);
    column->addWidget(m_modelDownload);

    TranscriptBox::Dependencies callbacks;
    callbacks.onCopy = [this] { copyTranscript(); };
    callbacks.onSave = [this] { saveTranscript(); };
    callbacks.onClear = [this] { clearTranscript(); };
    callbacks.onImportFile = [this] { selectAudioFile(); };
    callbacks.onDropFile = [this](const QStringList& paths) { handleFileDrop(paths); };
    callbacks.dictationShortcut = [this] { return dictationShortcut(); };
    m_box = new TranscriptBox(callbacks, mode);
    auto* boxRow = new QHBoxLayout;
    boxRow->setContentsMargins(24, 0, 24, 0);
    boxRow->addWidget(m_box);
    column->addLayout(boxRow);
    m_dictationNotice = new QWidget(mode);
    m_dictationNotice->setVisible(false);
    column->addWidget(m_dictationNotice);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 24, 0, 24);
    buttons->setSpacing(16);
    buttons->addStretch();
    m_start = new StyledButton(QStringLiteral("Start Dictation"), PrimaryButtonStyle{}, mode);
    m_start->setIcon(Icons::symbol(QStringLiteral("mic.fill"), Qt::white));
    connect(m_start, &QPushButton::clicked, this, &DictationView::startAction);
    buttons->addWidget(m_start);
    m_stop = new StyledButton(QStringLiteral("Stop"), SecondaryButtonStyle{}, mode);
    m_stop->setIcon(Icons::symbol(QStringLiteral("stop.fill"), Color::accent()));
    connect(m_stop, &QPushButton::clicked, this, [this] { m_state.control.stopDictation(); });
    buttons->addWidget(m_stop);
    buttons->addStretch();
    column->addLayout(buttons);
    return mode;
}

QString DictationView::progressPercent(double progress) { return ModelDownloadBanner::percentText(progress); }

QString DictationView::missingModelText(const QString& modelName)
{
    return QStringLiteral("%1 isn't downloaded yet. Until it is, dictation uses the basic system recognizer (pocketsphinx, English only).")
        .arg(modelName);
}

void DictationView::refreshModelDownload()
{
    QLayout* row = m_modelDownload->layout();
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QString id = m_state.models.selectedSTTModel();
    const auto entry = ModelDefinition::find(id, &m_state.models.settingsStore());
    const bool missing = entry && !m_state.models.downloadedModels().contains(id);
    m_modelDownload->setVisible(missing);
    if (!missing)
        return;
    auto* line = static_cast<QHBoxLayout*>(row);
    const std::optional<DownloadProgress> progress = m_state.models.activeDownloads().contains(id)
        ? std::optional(m_state.models.activeDownloads().value(id))
        : std::nullopt;
    QString text = missingModelText(entry->name);
    QString action = QStringLiteral("Download (%1)").arg(QLocale().formattedDataSize(entry->size, 0, QLocale::DataSizeSIFormat));
    if (progress && progress->failureMessage) {
        text = QStringLiteral("%1 could not be downloaded: %2").arg(entry->name, *progress->failureMessage);
        action = QStringLiteral("Try Again");
    } else if (progress) {
        const double fraction = progress->totalBytes > 0 ? double(progress->bytesDownloaded) / double(progress->totalBytes) : 0;
        text = QStringLiteral("Downloading %1: %2").arg(entry->name, progressPercent(fraction));
        action = QStringLiteral("Cancel");
    }
    line->addWidget(ScreenWidgets::symbol(QStringLiteral("arrow.down.circle"), Theme::themeTextSecondary(), 12, m_modelDownload), 0, Qt::AlignTop);
    QLabel* label = ScreenWidgets::text(text, Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), m_modelDownload);
    label->setObjectName(QStringLiteral("modelDownloadText"));
    label->setWordWrap(true);
    line->addWidget(label, 1);
    auto* button = new QPushButton(action, m_modelDownload);
    button->setObjectName(QStringLiteral("modelDownloadAction"));
    const bool running = progress && !progress->failureMessage;
    connect(button, &QPushButton::clicked, this, [this, id, running, failed = progress && progress->failureMessage] {
        // The one model the picker names, and only when asked: a dictation starts no download.
        if (running)
            return m_state.downloads.cancelDownload(id);
        if (failed)
            m_state.downloads.removeActiveDownload(id);
        m_state.downloads.downloadModelWithDependencies(id);
    });
    line->addWidget(button, 0, Qt::AlignVCenter);
}

QString DictationView::hotkeyHint(DesktopSession::HotkeyRoute route)
{
    if (route == DesktopSession::HotkeyRoute::customCommand)
        return QStringLiteral("Press the hotkey to dictate, press it again to insert the text");
    return QStringLiteral("Hold the hotkey to dictate, release to inject text");
}

std::optional<QString> DictationView::recognizerNote(const QString& engine)
{
    if (engine.isEmpty() || engine == ParakeetSTTEngine::engineName())
        return std::nullopt;
    return QStringLiteral("No speech model is installed yet, so %1, the basic system recognizer (English only), transcribed this file. "
                          "Download a speech model in Settings \u2192 Models for much better results.")
        .arg(engine);
}

QString DictationView::dictationShortcut() const
{
    if (m_services.shortcutOnWayland)
        return m_services.shortcutOnWayland(HotkeyManager::Hotkey::dictation).value_or(QString());
    return m_services.dictationHotkeyDescription ? m_services.dictationHotkeyDescription() : QString();
}

QString DictationView::hotkeyPrompt() const
{
    const QString description = dictationShortcut();
    return description.isEmpty() ? QStringLiteral("Press your dictation shortcut to dictate") : QStringLiteral("Press ") + description + QStringLiteral(" to dictate");
}

QString DictationView::title() const { return m_state.dictation.isListening() ? QStringLiteral("Listening...") : hotkeyPrompt(); }

void DictationView::refresh()
{
    const bool listening = m_state.dictation.isListening();
    m_indicator->setPixmap(indicatorPixmap(listening));
    m_title->setText(title());
    {
        const QSignalBlocker block(m_diarization);
        m_diarization->setChecked(m_state.speakers.enableDiarization());
    }
    QPalette pal = m_diarization->palette();
    pal.setColor(QPalette::WindowText, m_state.speakers.enableDiarization() ? Color::accent() : Theme::themeTextSecondary());
    m_diarization->setPalette(pal);
    m_diarization->setIcon(Icons::symbol(QStringLiteral("person.2.fill"), m_state.speakers.enableDiarization() ? Color::accent() : Theme::themeTextSecondary()));

    QLayout* noteRow = m_note->layout();
    while (QLayoutItem* item = noteRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto note = modelInfo(m_state.models.selectedSTTModel());
    m_note->setVisible(note.has_value());
    if (note) {
        noteRow->addWidget(ScreenWidgets::symbol(note->icon, Color::accent(), 12, m_note));
        static_cast<QHBoxLayout*>(noteRow)->addWidget(ScreenWidgets::text(note->text, Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), m_note), 1);
    }
    m_box->setTranscript(m_state.dictation.currentTranscript(), listening);
    // The speakers' view follows the app's diarized transcript.
    if (const auto& diarized = m_state.speakers.diarizedTranscript(); diarized.get() != m_shownDiarized) {
        m_shownDiarized = diarized.get();
        QList<DiarizedSpeaker> speakers;
        QList<DiarizedLine> lines;
        if (diarized) {
            for (const Speaker& sp : diarized->speakers)
                speakers << DiarizedSpeaker{sp.id, sp.displayName, sp.color};
            for (const DiarizedSegment& seg : diarized->segments)
                lines << DiarizedLine{seg.id.toString(QUuid::WithoutBraces), {seg.speaker.id, seg.speaker.displayName, seg.speaker.color}, seg.text,
                                      seg.startTime};
        }
        m_box->setDiarized(speakers, lines, [this](const QString& speakerId, const QString& newName) {
            // After the chip's own handler: the new transcript rebuilds the view the chip is in.
            QMetaObject::invokeMethod(
                this,
                [this, speakerId, newName] { applySpeakerRename(speakerId, newName); },
                Qt::QueuedConnection);
        });
    }
    m_start->setEnabled(!listening);
    m_stop->setEnabled(listening);
    m_stop->setToolTip(listening ? QString() : QStringLiteral("Nothing is being dictated."));

    m_modes->setCurrentWidget(m_audioFile ? m_fileMode : m_dictationMode);
    if (m_audioFile) {
        const QFileInfo info(*m_audioFile);
        m_fileName->setText(info.fileName());
        m_fileFolder->setText(info.absolutePath());
        refreshFileMode();
    }
}

void DictationView::refreshBanner()
{
    delete m_banner;
    m_banner = nullptr;
    const bool mic = m_state.permissions.hasMicrophonePermission(), ax = m_state.permissions.hasAccessibilityPermission(), im = m_state.permissions.hasInputMonitoringPermission();
    // The banner sits above the dictation mode only, and says what the checks found: nothing
    // while the first check is still on its way.
    if (m_audioFile || (mic && ax && im) || m_state.permissions.permissionsPending())
        return;
    PermissionBanner::Actions actions{m_services.requestMicrophone, m_services.requestAccessibility, m_services.openInputMonitoringSettings};
    m_banner = new PermissionBanner(mic, ax, im, actions, this);
    m_column->insertWidget(0, m_banner);
}

void DictationView::startAction()
{
    if (!m_state.permissions.hasMicrophonePermission() && !m_state.permissions.permissionsPending()) {
        showPermissionAlert(QStringLiteral("Microphone"));
        return;
    }
    m_state.control.startDictation(); // with the check still on its way, the start asks for the microphone itself
}

void DictationView::showPermissionAlert(const QString& permission)
{
    if (!m_alert) {
        m_alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Permission Required"), QString(), QMessageBox::NoButton, this);
        QPushButton* open = m_alert->addButton(QStringLiteral("Open Sound Settings"), QMessageBox::AcceptRole);
        m_alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        connect(open, &QPushButton::clicked, this, [this] {
            if (m_services.openMicrophoneSettings)
                m_services.openMicrophoneSettings();
        });
    }
    m_alert->setText(permissionMessage(permission));
    m_alert->open();
}

void DictationView::applySpeakerRename(const QString& speakerId, const QString& newName)
{
    if (!m_state.speakers.diarizedTranscript())
        return;
    auto renamed = std::make_shared<DiarizedTranscript>(*m_state.speakers.diarizedTranscript());
    renamed->renameSpeaker(speakerId, newName);
    m_state.speakers.setDiarizedTranscript(renamed);
    // The transcript follows, so Copy and Save give the new names.
    m_state.dictation.setCurrentTranscript(renamed->speakerLabeledText());
}

void DictationView::copyTranscript()
{
    copyText(m_state.dictation.currentTranscript(), QStringLiteral("Transcript copied to clipboard"));
}

void DictationView::saveTranscript()
{
    const QString text = m_state.dictation.currentTranscript();
    if (text.isEmpty() || !m_services.saveText)
        return;
    const QString folder = FileSaveManager::shared().subfolder(QStringLiteral("Transcripts"));
    if (const auto saved = m_services.saveText(text, folder, QStringLiteral("dictation.txt")))
        log(QStringLiteral("Transcript saved: ") + LogText::path(*saved), Level::success, QStringLiteral("Dictation"));
}

void DictationView::clearTranscript()
{
    m_state.dictation.setCurrentTranscript(QString());
    m_state.speakers.setDiarizedTranscript(nullptr);
}

QString DictationView::savedNoticePath() const { return m_fileNotice->isVisibleTo(this) || m_dictationNotice->isVisibleTo(this) ? m_savedPath : QString(); }

#include "moc_DictationView.cpp"
