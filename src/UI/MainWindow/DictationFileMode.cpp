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
void fileModeLog(const QString& message, Level level, const QString& category) { DebugConsole::shared().log(message, level, category); }
}

// ---- file mode: a file transcribed with its segments, saved, copied or cleared -----------------

QWidget* DictationView::buildFileMode()
{
    auto* mode = new QWidget(this);
    auto* column = new QVBoxLayout(mode);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);

    auto* card = new Card(mode);
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(12, 12, 12, 12);
    cardRow->setSpacing(16);
    cardRow->addWidget(ScreenWidgets::symbol(QStringLiteral("waveform"), Color::accent(), 24, card));
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    m_fileName = ScreenWidgets::text(QString(), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), card);
    m_fileFolder = ScreenWidgets::text(QString(), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), card);
    names->addWidget(m_fileName);
    names->addWidget(m_fileFolder);
    cardRow->addLayout(names, 1);
    auto* newFile = new StyledButton(QStringLiteral("New File"), SecondaryButtonStyle{}, card);
    newFile->setIcon(Icons::symbol(QStringLiteral("plus.circle"), Color::accent()));
    connect(newFile, &QPushButton::clicked, this, &DictationView::closeFile);
    cardRow->addWidget(newFile);
    column->addWidget(card);

    m_fileContent = new QStackedWidget(mode);
    // Transcribing: the generator's progress.
    m_progressPage = new QWidget(m_fileContent);
    auto* progress = new QVBoxLayout(m_progressPage);
    progress->setSpacing(16);
    progress->addStretch();
    m_progressBar = new QProgressBar(m_progressPage);
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    m_progressBar->setMaximumWidth(300);
    progress->addWidget(m_progressBar, 0, Qt::AlignHCenter);
    m_progressStatus = ScreenWidgets::text(QString(), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), m_progressPage);
    m_progressStatus->setAlignment(Qt::AlignCenter);
    progress->addWidget(m_progressStatus);
    m_progressPercent = ScreenWidgets::text(QString(), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Color::accent(), m_progressPage);
    m_progressPercent->setAlignment(Qt::AlignCenter);
    progress->addWidget(m_progressPercent);
    progress->addStretch();
    m_fileContent->addWidget(m_progressPage);

    // Result: the transcript with its own copy, save and clear.
    m_resultPage = new QWidget(m_fileContent);
    auto* result = new QVBoxLayout(m_resultPage);
    result->setContentsMargins(0, 0, 0, 0);
    TranscriptBox::Dependencies callbacks;
    callbacks.onCopy = [this] { copyFileTranscript(); };
    callbacks.onSave = [this] { saveFileTranscript(); };
    callbacks.onClear = [this] { clearFileTranscript(); };
    // Said where the result is when a basic recognizer stood in for the picker's model.
    m_recognizerNote = new Card(m_resultPage, ScreenWidgets::withAlpha(ScreenWidgets::orange(), 0.10), QColor(), 8);
    m_recognizerNote->setObjectName(QStringLiteral("recognizerNote"));
    auto* noteRow = new QHBoxLayout(m_recognizerNote);
    noteRow->setContentsMargins(12, 10, 12, 10);
    noteRow->setSpacing(10);
    noteRow->addWidget(ScreenWidgets::symbol(QStringLiteral("exclamationmark.triangle.fill"), ScreenWidgets::orange(), 14, m_recognizerNote), 0,
                       Qt::AlignTop);
    m_recognizerNoteText = ScreenWidgets::text(QString(), Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), m_recognizerNote);
    m_recognizerNoteText->setWordWrap(true);
    noteRow->addWidget(m_recognizerNoteText, 1);
    auto* models = new QPushButton(QStringLiteral("Get a Speech Model"), m_recognizerNote);
    models->setObjectName(QStringLiteral("getSpeechModel"));
    connect(models, &QPushButton::clicked, this, [this] { m_state.windows.setSelectedTab(AppTab::models); });
    noteRow->addWidget(models, 0, Qt::AlignVCenter);
    m_recognizerNote->hide();
    result->addWidget(m_recognizerNote);
    m_fileBox = new TranscriptBox(callbacks, m_resultPage);
    result->addWidget(m_fileBox);
    result->addStretch();
    m_fileContent->addWidget(m_resultPage);

    // Ready: the model picker and the invitation.
    m_readyPage = new QWidget(m_fileContent);
    auto* ready = new QVBoxLayout(m_readyPage);
    ready->setSpacing(16);
    ready->addStretch();
    ready->addWidget(ScreenWidgets::symbol(QStringLiteral("text.viewfinder"), Theme::themeTextSecondary(), 48, m_readyPage), 0, Qt::AlignHCenter);
    auto* readyTitle = ScreenWidgets::text(QStringLiteral("Ready to transcribe"), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded),
                                           Theme::themeTextPrimary(), m_readyPage);
    readyTitle->setAlignment(Qt::AlignCenter);
    ready->addWidget(readyTitle);
    auto* readyHint = ScreenWidgets::text(QStringLiteral("Click the button below to start transcription"), Theme::font(12, QFont::Medium),
                                          Theme::themeTextSecondary(), m_readyPage);
    readyHint->setAlignment(Qt::AlignCenter);
    ready->addWidget(readyHint);
    ready->addWidget(new STTModelPicker(m_state.models, m_readyPage), 0, Qt::AlignHCenter);
    ready->addStretch();
    m_fileContent->addWidget(m_readyPage);
    column->addWidget(m_fileContent, 1);

    m_fileNotice = new QWidget(mode);
    m_fileNotice->setVisible(false);
    column->addWidget(m_fileNotice);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->addStretch();
    m_transcribe = new StyledButton(QStringLiteral("Transcribe"), PrimaryButtonStyle{}, mode);
    m_transcribe->setObjectName(QStringLiteral("transcribe"));
    connect(m_transcribe, &QPushButton::clicked, this, &DictationView::transcribeFile);
    buttons->addWidget(m_transcribe);
    auto* clear = new StyledButton(QStringLiteral("Clear"), SecondaryButtonStyle{}, mode);
    clear->setObjectName(QStringLiteral("closeFile"));
    clear->setIcon(Icons::symbol(QStringLiteral("xmark.circle"), Color::accent()));
    connect(clear, &QPushButton::clicked, this, &DictationView::closeFile);
    buttons->addWidget(clear);
    buttons->addStretch();
    column->addLayout(buttons);
    return mode;
}

void DictationView::refreshFileMode()
{
    const bool processing = m_generator->isProcessing();
    if (processing) {
        m_fileContent->setCurrentWidget(m_progressPage);
        m_progressBar->setValue(int(std::clamp(m_generator->progress(), 0.0, 1.0) * 1000));
        m_progressStatus->setText(m_generator->statusMessage());
        m_progressPercent->setText(progressPercent(m_generator->progress()));
        m_transcribe->setText(QStringLiteral("Transcribing..."));
        m_transcribe->setButtonStyle(PrimaryButtonStyle{});
        m_transcribe->setIcon(Icons::symbol(QStringLiteral("hourglass"), Qt::white));
        m_transcribe->setEnabled(false);
    } else if (!m_fileTranscript.isEmpty()) {
        m_fileContent->setCurrentWidget(m_resultPage);
        m_fileBox->setTranscript(m_fileTranscript, false);
        const std::optional<QString> note = recognizerNote(m_fileRecognizer);
        m_recognizerNoteText->setText(note.value_or(QString()));
        m_recognizerNote->setVisible(note.has_value());
        m_transcribe->setText(QStringLiteral("Re-transcribe"));
        m_transcribe->setButtonStyle(SecondaryButtonStyle{});
        m_transcribe->setIcon(Icons::symbol(QStringLiteral("arrow.clockwise"), Color::accent()));
        m_transcribe->setEnabled(true);
    } else {
        m_fileContent->setCurrentWidget(m_readyPage);
        m_transcribe->setText(QStringLiteral("Transcribe"));
        m_transcribe->setButtonStyle(PrimaryButtonStyle{});
        m_transcribe->setIcon(Icons::symbol(QStringLiteral("waveform.badge.magnifyingglass"), Qt::white));
        m_transcribe->setEnabled(true);
    }
}

bool DictationView::isVideo(const QString& path)
{
    static const QStringList video{"mp4", "mov", "m4v", "avi", "mkv"};
    return video.contains(QFileInfo(path).suffix().toLower());
}

void DictationView::transcribeFile()
{
    if (!m_audioFile)
        return;
    const QString path = *m_audioFile;
    fileModeLog(QStringLiteral("Starting file transcription: ") + LogText::path(path), Level::info, QStringLiteral("Dictation"));
    m_fileTranscript.clear();
    QPointer<DictationView> self(this);
    auto done = [self, path](std::optional<QString> error) {
        if (!self)
            return;
        if (error) {
            fileModeLog(QStringLiteral("Transcription failed: ") + *error, Level::error, QStringLiteral("Dictation"));
            self->refreshFileMode();
            return;
        }
        self->finishFileTranscription(path);
    };
    if (isVideo(path))
        m_generator->generateFromVideo(path, done);
    else
        m_generator->generateFromAudio(path, done);
    refreshFileMode();
}

void DictationView::finishFileTranscription(const QString& source)
{
    QStringList texts;
    for (const TranscriptionSegment& segment : m_generator->segments())
        texts << segment.text;
    m_fileTranscript = texts.join(QLatin1Char(' '));
    m_fileRecognizer = m_generator->recognizerName();
    fileModeLog(QStringLiteral("File transcription completed: %1 segments").arg(m_generator->segments().size()), Level::success, QStringLiteral("Dictation"));
    refreshFileMode();
    if (m_fileTranscript.isEmpty())
        return;
    // Saved at once, without asking, into the export folder's transcripts.
    FileSaveManager& files = FileSaveManager::shared();
    if (const auto target = files.autoSaveTranscript(m_fileTranscript, source))
        files.announceSaved(*target);
}

void DictationView::showSaveNotice(const QString& path)
{
    m_savedPath = path;
    for (QWidget* host : {m_dictationNotice, m_fileNotice}) {
        delete host->layout();
        qDeleteAll(host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        auto* row = new QHBoxLayout(host);
        row->setContentsMargins(24, 12, 24, 0);
        auto* notice = new Card(host, ScreenWidgets::withAlpha(ScreenWidgets::green(), 0.10), QColor(), 8);
        notice->setObjectName(QStringLiteral("saveNotice"));
        auto* line = new QHBoxLayout(notice);
        line->setContentsMargins(12, 12, 12, 12);
        line->setSpacing(12);
        line->addWidget(ScreenWidgets::symbol(QStringLiteral("checkmark.circle.fill"), ScreenWidgets::green(), 16, notice));
        auto* text = ScreenWidgets::text(QStringLiteral("Added to Library: ") + QFileInfo(path).fileName(), Theme::font(11, QFont::Normal),
                                         Theme::themeTextSecondary(), notice);
        text->setWordWrap(false);
        line->addWidget(text, 1);
        auto* library = new QPushButton(QStringLiteral("View in Library"), notice);
        library->setFlat(true);
        connect(library, &QPushButton::clicked, this, [this] { m_state.windows.setSelectedTab(AppTab::library); });
        line->addWidget(library);
        auto* reveal = new QPushButton(QStringLiteral("Show in File Manager"), notice);
        reveal->setFlat(true);
        connect(reveal, &QPushButton::clicked, this, [this, path] {
            if (m_services.revealFile)
                m_services.revealFile(path);
        });
        line->addWidget(reveal);
        row->addWidget(notice);
        host->setVisible(true);
    }
}

void DictationView::hideSaveNotice()
{
    m_dictationNotice->setVisible(false);
    m_fileNotice->setVisible(false);
}

void DictationView::copyFileTranscript() { copyText(m_fileTranscript, QStringLiteral("File transcript copied to clipboard")); }

void DictationView::copyText(const QString& text, const QString& logLine)
{
    // An empty transcript copies nothing and logs nothing.
    if (text.isEmpty())
        return;
    if (m_services.copyText)
        m_services.copyText(text);
    fileModeLog(logLine, Level::success, QStringLiteral("Dictation"));
}

void DictationView::saveFileTranscript()
{
    if (m_fileTranscript.isEmpty() || !m_audioFile || !m_services.saveText)
        return;
    const QString folder = FileSaveManager::shared().subfolder(QStringLiteral("Transcripts"));
    if (const auto saved = m_services.saveText(m_fileTranscript, folder, QFileInfo(*m_audioFile).completeBaseName() + QStringLiteral(".txt")))
        fileModeLog(QStringLiteral("File transcript saved: ") + LogText::path(*saved), Level::success, QStringLiteral("Dictation"));
}

void DictationView::clearFileTranscript()
{
    m_fileTranscript.clear();
    refreshFileMode();
}

void DictationView::selectAudioFile()
{
    if (!m_services.chooseAudioFile)
        return;
    const auto path = m_services.chooseAudioFile();
    if (!path)
        return;
    m_audioFile = path;
    m_fileTranscript.clear();
    refreshBanner();
    refresh();
}

void DictationView::handleFileDrop(const QStringList& paths)
{
    // Only the first file counts; another kind of file is ignored silently.
    if (paths.isEmpty() || !acceptsDrop(paths.first()))
        return;
    m_audioFile = paths.first();
    m_fileTranscript.clear();
    refreshBanner();
    refresh();
}

void DictationView::closeFile()
{
    // A transcription still running goes on; its result still fills and saves (the notice shows).
    m_audioFile.reset();
    m_fileTranscript.clear();
    m_generator->setSegments({});
    refreshBanner();
    refresh();
}
