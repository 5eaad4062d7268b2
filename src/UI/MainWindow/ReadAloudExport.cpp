// The Read Aloud tab's audio export: the text rendered with the selected Kokoro voice into a
// file of the app's private cache, the save dialog (in the voice-overs folder), the chosen file written whole (beside it,
// then renamed over it, so a failed write leaves an earlier file as it was), the save notice,
// and an alert that says why when any step fails.

#include "UI/MainWindow/ReadAloudView.h"

#include "Base/DebugConsole.h"
#include "Base/FileSaveManager.h"
#include "Platform/PrivateFile.h"
#include "Platform/TextUnits.h"
#include "State/ReadAloudStatus.h"
#include "State/VoiceLibrary.h"

#include <QFile>
#include <QMessageBox>
#include <QPointer>

namespace {
void log(const QString& message, DebugConsole::LogLevel level) { DebugConsole::shared().log(message, level, QStringLiteral("Export")); }
}

void ReadAloudView::startExport()
{
    const std::optional<VoiceOption> voice = m_state.voices.selectedVoice();
    const QString text = textToRead();
    if (text.isEmpty() || !voice || !canExport(voice) || !kokoroDownloaded() || m_isExporting || m_state.reading.isReading())
        return;
    m_isExporting = true;
    refreshButtons();
    // The voice and the text as they are now: a change while it renders does not reach it.
    QPointer<ReadAloudView> self(this);
    QMetaObject::invokeMethod(this, [self, voice = *voice, text] {
        if (self)
            self->runExport(voice, text);
    }, Qt::QueuedConnection);
}

void ReadAloudView::runExport(const VoiceOption& voice, const QString& text)
{
    if (!m_support.renderKokoro)
        return finishExport(QStringLiteral("This build cannot render Kokoro voices."));
    log(QStringLiteral("Exporting %1 characters with a Kokoro voice").arg(TextUnits::graphemeCount(text)), DebugConsole::LogLevel::info);
    QPointer<ReadAloudView> self(this);
    m_support.renderKokoro(text, voice.voiceId(), [self](std::expected<QString, QString> rendered) {
        if (!rendered) {
            log(QStringLiteral("Export failed: ") + rendered.error(), DebugConsole::LogLevel::error);
            if (self)
                self->finishExport(QStringLiteral("The speech could not be rendered: ") + rendered.error());
            return;
        }
        if (!self) {
            QFile::remove(*rendered);
            return;
        }
        self->saveAudioFile(*rendered);
    });
}

void ReadAloudView::saveAudioFile(const QString& rendered)
{
    std::optional<QString> failure;
    // Proposed in the voice-overs folder, where the Library lists it.
    const QString proposed = FileSaveManager::shared().proposedPath(FileSaveManager::FileKind::voiceover, defaultExportName(QDateTime::currentDateTime()));
    const std::optional<QString> chosen =
        m_services.chooseSavePath
            ? m_services.chooseSavePath(QStringLiteral("Save Audio File"), proposed, {QStringLiteral("WAV audio (*.wav)"), QStringLiteral("Audio files (*.wav *.wave)")})
            : std::nullopt;
    if (chosen && !chosen->isEmpty()) {
        QFile file(rendered);
        if (!file.open(QIODevice::ReadOnly)) {
            failure = QStringLiteral("The rendered speech could not be read: ") + file.errorString();
        } else {
            // Written beside the chosen file and renamed over it: until the rename succeeds, a
            // file that was there stays as it was.
            const QByteArray wav = file.readAll();
            file.close();
            if (auto written = PrivateFile::write(*chosen, wav); !written) {
                failure = QStringLiteral("The file could not be saved: ") + written.error();
                // The reason names the user's file: the log says only that it failed.
                log(QStringLiteral("Failed to save audio: the file could not be written"), DebugConsole::LogLevel::error);
            } else {
                FileSaveManager::shared().announceSaved(*chosen);
                log(QStringLiteral("Audio saved (%1 bytes)").arg(wav.size()), DebugConsole::LogLevel::success);
            }
        }
    }
    // The rendering is removed in every case, also when the dialog was cancelled.
    QFile::remove(rendered);
    finishExport(failure);
}

void ReadAloudView::finishExport(const std::optional<QString>& failure)
{
    m_isExporting = false;
    refreshButtons();
    if (!failure)
        return;
    if (m_exportAlert)
        m_exportAlert->close();
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Export Failed"), *failure, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_exportAlert = box;
    box->open();
}
