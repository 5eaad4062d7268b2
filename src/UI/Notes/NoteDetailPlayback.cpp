// The note detail's reading and listening side: the player in the header, the Transcript tab
// (segments, the word-highlighted text while playing, or the editor) and the export menu.

#include "UI/Notes/NoteDetailView.h"

#include "Meetings/MeetingTranscription.h"

#include "Base/DebugConsole.h"
#include "Base/Theme.h"
#include "Notes/NotePlayer.h"
#include "Notes/NoteStore.h"
#include "Notes/NoteTranscriber.h"
#include "Notes/TimedWordStorage.h"
#include "Platform/StdoutLog.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Notes/NoteWidgets.h"
#include "UI/Notes/WordHighlightText.h"

#include <QApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

namespace {
QColor playbackSecondary() { return Theme::themeTextSecondary(); }

/// Digits of one width, so the times do not jitter while playing.
QFont playbackTimeFont() { return Theme::font(11, QFont::Medium, Theme::FontDesign::Monospaced); }
}

QString NoteDetailView::formatTime(double seconds)
{
    const qint64 n = std::isfinite(seconds) && std::abs(seconds) < 9.0e15 ? qint64(std::trunc(seconds)) : 0;
    return QStringLiteral("%1:%2").arg(n / 60).arg(std::abs(n % 60), 2, 10, QLatin1Char('0'));
}

QString NoteDetailView::speedLabel(double speed)
{
    // The C library's "%.2g" rounds an exact half to even (1.25 reads 1.2); Qt's own formatter
    // rounds it up.
    char text[32];
    std::snprintf(text, sizeof text, "%.2g", speed);
    return QString::fromLatin1(text) + QLatin1Char('x');
}

const QList<double>& NoteDetailView::playbackSpeeds()
{
    static const QList<double> speeds{0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
    return speeds;
}

QWidget* NoteDetailView::buildPlayer()
{
    auto* player = new QWidget(this);
    player->setObjectName(QStringLiteral("notePlayer"));
    auto* column = new QVBoxLayout(player);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    m_bar = new PlaybackBar(player);
    connect(m_bar, &PlaybackBar::scrubbed, this, &NoteDetailView::scrub);
    column->addWidget(m_bar);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(16);
    m_position = NoteWidgets::label(formatTime(0), playbackTimeFont(), playbackSecondary(), player);
    m_position->setObjectName(QStringLiteral("playerPosition"));
    controls->addWidget(m_position);
    controls->addStretch(1);
    auto* back = new SymbolButton(QStringLiteral("gobackward.15"), [] { return Theme::themeTextPrimary(); }, 20, player);
    back->setObjectName(QStringLiteral("skipBackward"));
    back->setAccessibleName(QStringLiteral("Back 15 seconds"));
    connect(back, &QAbstractButton::clicked, this, &NoteDetailView::skipBackward);
    controls->addWidget(back);
    m_playButton = new SymbolButton(QStringLiteral("play.circle.fill"), [] { return Color::accent(); }, 34, player);
    m_playButton->setObjectName(QStringLiteral("playButton"));
    m_playButton->setAccessibleName(QStringLiteral("Play"));
    connect(m_playButton, &QAbstractButton::clicked, this, &NoteDetailView::togglePlayback);
    controls->addWidget(m_playButton);
    auto* forward = new SymbolButton(QStringLiteral("goforward.15"), [] { return Theme::themeTextPrimary(); }, 20, player);
    forward->setObjectName(QStringLiteral("skipForward"));
    forward->setAccessibleName(QStringLiteral("Forward 15 seconds"));
    connect(forward, &QAbstractButton::clicked, this, &NoteDetailView::skipForward);
    controls->addWidget(forward);
    controls->addStretch(1);
    m_speed = new QToolButton(player);
    m_speed->setObjectName(QStringLiteral("speedMenu"));
    m_speed->setAccessibleName(QStringLiteral("Playback speed"));
    m_speed->setAutoRaise(true);
    m_speed->setPopupMode(QToolButton::InstantPopup);
    m_speed->setFont(Theme::font(11, QFont::Medium));
    m_speed->setStyleSheet(QStringLiteral("QToolButton { color: %1; } QToolButton::menu-indicator { image: none; width: 0; }").arg(playbackSecondary().name()));
    auto* speeds = new QMenu(m_speed);
    for (double speed : playbackSpeeds())
        speeds->addAction(speedLabel(speed), this, [this, speed] { setPlaybackSpeed(speed); });
    m_speed->setMenu(speeds);
    m_speed->setText(speedLabel(m_playbackSpeed));
    controls->addWidget(m_speed);
    m_length = NoteWidgets::label(formatTime(0), playbackTimeFont(), playbackSecondary(), player);
    m_length->setObjectName(QStringLiteral("playerLength"));
    controls->addWidget(m_length);
    column->addLayout(controls);
    return player;
}

void NoteDetailView::refreshPlayerControls()
{
    m_bar->setProgress(m_playbackProgress);
    m_position->setText(formatTime(m_player ? m_player->currentTime() : 0));
    m_length->setText(formatTime(m_player ? m_player->duration() : (m_note ? m_note->duration : 0)));
    m_playButton->setSymbol(m_isPlaying ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill"));
    m_playButton->setAccessibleName(m_isPlaying ? QStringLiteral("Pause") : QStringLiteral("Play"));
    m_speed->setText(speedLabel(m_playbackSpeed));
}

void NoteDetailView::setupAudioPlayer()
{
    changeNote([](Meeting& n) { n.repairAudioURL(); });
    const std::optional<Meeting> n = note();
    const std::optional<QUrl> file = n ? n->resolvedAudioURL() : std::nullopt;
    if (!file)
        return;
    auto opened = m_services.openPlayer(file->toLocalFile());
    if (!opened) {
        StdoutLog::line(QStringLiteral("NoteDetail"), QStringLiteral("Failed to setup audio player: ") + opened.error());
        return;
    }
    if (m_player)
        m_player->pause();
    m_playbackTimer.stop();
    m_isPlaying = false;
    m_player = std::move(*opened);
    connect(m_player.get(), &NotePlayer::playbackFailed, this, [this] {
        StdoutLog::line(QStringLiteral("NoteDetail"), QStringLiteral("Failed to play the recording: ") + m_player->error());
        playbackTick();
    });
    m_player->setRate(m_playbackSpeed);
    m_timedWords = TimedWordStorage::load(file->toLocalFile());
    refreshPlayerControls();
    if (m_note)
        refreshTranscript(*m_note);
}

void NoteDetailView::togglePlayback()
{
    if (!m_player)
        return;
    if (m_isPlaying) {
        m_player->pause();
        m_playbackTimer.stop();
        m_isPlaying = false;
    } else {
        m_player->setRate(m_playbackSpeed);
        if (!m_player->play()) {
            StdoutLog::line(QStringLiteral("NoteDetail"), QStringLiteral("Failed to play the recording: ") + m_player->error());
            return;
        }
        m_isPlaying = true;
        m_playbackTimer.start();
    }
    refreshPlayerControls();
    if (m_note)
        refreshTranscript(*m_note);
}

void NoteDetailView::playbackTick()
{
    if (!m_player || !(m_player->duration() > 0))
        return;
    const double now = m_player->currentTime();
    m_playbackProgress = now / m_player->duration();
    m_currentPlaybackTime = now;
    bool ended = false;
    if (!m_player->isPlaying() && m_isPlaying) {
        m_isPlaying = false;
        m_playbackProgress = 0;
        m_currentPlaybackTime = 0;
        m_playbackTimer.stop();
        ended = true;
    }
    refreshPlayerControls();
    if (ended) {
        m_position->setText(formatTime(0));
        if (m_note)
            refreshTranscript(*m_note);
    } else if (m_highlight->showsLinks()) {
        m_highlight->setCurrentTime(m_currentPlaybackTime);
    }
}

void NoteDetailView::skipBackward()
{
    if (!m_player)
        return;
    const double d = m_player->duration();
    const double t = std::max(0.0, std::min(m_player->currentTime() - 15, d));
    m_player->setCurrentTime(t);
    m_playbackProgress = d > 0 ? t / d : 0;
    refreshPlayerControls();
}

void NoteDetailView::skipForward()
{
    if (!m_player)
        return;
    const double d = m_player->duration();
    const double t = std::max(0.0, std::min(m_player->currentTime() + 15, d));
    m_player->setCurrentTime(t);
    m_playbackProgress = d > 0 ? t / d : 0;
    refreshPlayerControls();
}

void NoteDetailView::setPlaybackSpeed(double speed)
{
    m_playbackSpeed = speed;
    if (m_player)
        m_player->setRate(speed);
    refreshPlayerControls();
}

void NoteDetailView::scrub(double x, double width)
{
    if (!m_player || !(width > 0))
        return;
    const double f = std::clamp(x / width, 0.0, 1.0);
    m_player->setCurrentTime(f * m_player->duration());
    m_playbackProgress = f;
    refreshPlayerControls();
}

void NoteDetailView::seek(double seconds)
{
    if (!m_player)
        return;
    m_player->setCurrentTime(seconds);
    m_playbackProgress = m_player->duration() > 0 ? seconds / m_player->duration() : 0;
    refreshPlayerControls();
}

// ---- transcript tab ---------------------------------------------------------------------------

QWidget* NoteDetailView::buildTranscriptTab()
{
    auto* tab = new QWidget(this);
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_transcribingRow = new QWidget(tab);
    m_transcribingRow->setObjectName(QStringLiteral("transcribingRow"));
    auto* busy = new QHBoxLayout(m_transcribingRow);
    busy->setContentsMargins(0, 0, 0, 0);
    busy->setSpacing(8);
    busy->addWidget(new Spinner(14, m_transcribingRow));
    busy->addWidget(NoteWidgets::label(QStringLiteral("Transcribing..."), Theme::font(11, QFont::Medium), playbackSecondary(), m_transcribingRow));
    busy->addStretch(1);
    column->addWidget(m_transcribingRow);

    m_transcriptionFailure = ScreenWidgets::text(QString(), Theme::font(11, QFont::Medium), Theme::themeError(), tab);
    m_transcriptionFailure->setObjectName(QStringLiteral("transcriptionFailure"));
    column->addWidget(m_transcriptionFailure);

    // The system recognizer stood in for a speech model: what a download adds, and the way to it.
    m_basicRecognizer = new QWidget(tab);
    m_basicRecognizer->setObjectName(QStringLiteral("basicRecognizerNote"));
    auto* basic = new QHBoxLayout(m_basicRecognizer);
    basic->setContentsMargins(0, 0, 0, 0);
    basic->setSpacing(8);
    QLabel* basicText = ScreenWidgets::text(basicRecognizerText(), Theme::font(11, QFont::Medium), playbackSecondary(), m_basicRecognizer);
    basicText->setWordWrap(true);
    basic->addWidget(basicText, 1);
    auto* download = new QPushButton(QStringLiteral("Download Parakeet"), m_basicRecognizer);
    download->setObjectName(QStringLiteral("downloadSpeechModel"));
    connect(download, &QPushButton::clicked, this, [this] {
        if (m_services.downloadModel)
            m_services.downloadModel(QStringLiteral("parakeet-tdt-v3"));
    });
    download->setVisible(bool(m_services.downloadModel));
    basic->addWidget(download, 0, Qt::AlignVCenter);
    m_basicRecognizer->hide();
    column->addWidget(m_basicRecognizer);

    m_segments = new QWidget(tab);
    m_segments->setObjectName(QStringLiteral("segmentList"));
    m_segmentsLayout = new QVBoxLayout(m_segments);
    m_segmentsLayout->setContentsMargins(0, 0, 0, 0);
    m_segmentsLayout->setSpacing(12);
    column->addWidget(m_segments);

    m_highlight = new WordHighlightText(tab);
    m_highlight->setObjectName(QStringLiteral("wordHighlight"));
    m_highlight->onSeek = [this](double seconds) { seek(seconds); };
    column->addWidget(m_highlight);

    m_editor = new QTextEdit(tab);
    m_editor->setObjectName(QStringLiteral("transcriptEditor"));
    m_editor->setAccessibleName(QStringLiteral("Transcript"));
    m_editor->setAcceptRichText(false);
    m_editor->setFont(Theme::themeBody());
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setMinimumHeight(250);
    m_editor->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->installEventFilter(this);
    connect(m_editor, &QTextEdit::textChanged, this, [this] {
        if (m_syncingEditor)
            return;
        const QString text = m_editor->toPlainText();
        changeNote([&](Meeting& n) { n.transcriptText = text; });
    });
    column->addWidget(m_editor);

    auto* canvas = new SymbolButton(QStringLiteral("rectangle.3.group.fill"), [] { return Color::accent(); }, 12, tab);
    canvas->setObjectName(QStringLiteral("openAsCanvas"));
    canvas->setText(QStringLiteral("Open as Canvas"));
    canvas->setAccessibleName(QStringLiteral("Open as Canvas"));
    canvas->setFont(Theme::font(11, QFont::Medium));
    canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(canvas, &QAbstractButton::clicked, this, &NoteDetailView::openAsCanvas);
    column->addSpacing(8);
    column->addWidget(canvas);
    m_canvasButton = canvas;
    m_canvasMessage = ScreenWidgets::text(QString(), Theme::themeCaption(), playbackSecondary(), tab);
    m_canvasMessage->setObjectName(QStringLiteral("canvasMessage"));
    m_canvasMessage->hide();
    column->addWidget(m_canvasMessage);
    return tab;
}

QString NoteDetailView::basicRecognizerText()
{
    return QStringLiteral("Transcribed by the basic system recognizer (pocketsphinx, English only), as no speech model is downloaded. "
                          "Parakeet recognises much better and in more languages; recordings made once it is downloaded use it.");
}

QString NoteDetailView::editableTranscript() const { return m_editor->toPlainText(); }

NoteDetailView::TranscriptForm NoteDetailView::transcriptForm() const
{
    if (m_note && m_note->hasDiarization && !m_note->speakerSegments().isEmpty())
        return TranscriptForm::segments;
    if (m_isPlaying && !m_timedWords.isEmpty())
        return TranscriptForm::highlighted;
    return TranscriptForm::editor;
}

void NoteDetailView::refreshTranscript(const Meeting& note)
{
    m_transcribingRow->setVisible(isTranscribing());
    const bool failed = note.processingStateRaw == QStringLiteral("failed") && !note.processingStatus.isEmpty();
    m_transcriptionFailure->setText(failed ? note.processingStatus : QString());
    m_transcriptionFailure->setVisible(failed);
    m_basicRecognizer->setVisible(!isTranscribing() && note.sttEngineUsed == MeetingTranscription::systemRecognizerName());

    const TranscriptForm form = transcriptForm();
    m_segments->setVisible(form == TranscriptForm::segments);
    m_highlight->setVisible(form == TranscriptForm::highlighted);
    m_editor->setVisible(form == TranscriptForm::editor);
    if (form == TranscriptForm::segments) {
        const QString key = note.speakerSegmentsData ? QString::fromLatin1(note.speakerSegmentsData->toBase64()) : QString();
        if (key != m_renderedSegmentsKey) {
            m_renderedSegmentsKey = key;
            while (QLayoutItem* item = m_segmentsLayout->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            for (const SyncDiarizedSegment& s : note.speakerSegments()) {
                auto* entry = new QWidget(m_segments);
                auto* v = new QVBoxLayout(entry);
                v->setContentsMargins(0, 2, 0, 2);
                v->setSpacing(2);
                auto* head = new QHBoxLayout;
                head->setSpacing(8);
                const QColor color = Color::hex(s.speaker.colorHex);
                auto* dot = new CapsuleBox([color] { return color; }, entry);
                dot->setFixedSize(8, 8);
                head->addWidget(dot);
                head->addWidget(NoteWidgets::label(s.speaker.displayName, Theme::font(11, QFont::DemiBold), color, entry));
                head->addWidget(NoteWidgets::label(formatTime(s.startTime), Theme::font(10, QFont::Normal), Theme::themeTextTertiary(), entry));
                head->addStretch(1);
                v->addLayout(head);
                QLabel* text = ScreenWidgets::text(s.text, Theme::themeBody(), Theme::themeTextPrimary(), entry);
                text->setTextInteractionFlags(Qt::TextSelectableByMouse);
                v->addWidget(text);
                m_segmentsLayout->addWidget(entry);
            }
        }
    } else if (form == TranscriptForm::highlighted) {
        m_highlight->setContent(note.transcriptText, m_timedWords);
        m_highlight->setPlaying(true);
        m_highlight->setCurrentTime(m_currentPlaybackTime);
    } else {
        m_highlight->setPlaying(false);
        if (m_editor->toPlainText() != note.transcriptText) {
            m_syncingEditor = true;
            m_editor->setPlainText(note.transcriptText);
            m_syncingEditor = false;
        }
    }
    const bool hasText = !note.transcriptText.isEmpty() || !note.notes.isEmpty();
    m_canvasButton->setVisible(hasText);
    if (!hasText)
        m_canvasMessage->hide();
}

// ---- export -----------------------------------------------------------------------------------

void NoteDetailView::exportNote(const NoteExportFormat& format)
{
    const std::optional<Meeting> n = note();
    if (!n)
        return;
    const QString text = format.build(*n);
    const QString name = noteExportBaseName(n->title) + QLatin1Char('.') + format.extension;
    const QString path = m_services.chooseExportPath ? m_services.chooseExportPath(this, name, format.extension) : QString();
    if (path.isEmpty())
        return;
    const auto saved = saveNoteExport(path, text);
    if (saved)
        return;
    DebugConsole::shared().log(QStringLiteral("[NoteDetail] Export of note %1 as %2 failed").arg(m_id).arg(format.extension),
                               DebugConsole::LogLevel::error, QStringLiteral("Notes"));
    if (m_services.showError)
        m_services.showError(this, saved.error());
}
