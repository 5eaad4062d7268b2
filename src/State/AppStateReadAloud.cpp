// The read-aloud control of the app state: which text is read (the selection of the last app
// the user worked in, a given text, an imported file), the voice check, pause, resume and stop.
// The speech itself is the read-aloud engine's.

#include "State/AppState.h"
#include "Platform/AppPaths.h"

#include "Platform/LogText.h"
#include "Platform/ReadAloudLimits.h"
#include "Platform/TextUnits.h"
#include "System/PermissionsManager.h"
#include "System/TextAccessibilityHelper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>
#include <memory>

// The system's part of reading aloud, where the dependencies leave a member unset.
AppState::ReadAloudAccess AppState::withSystemDefaults(ReadAloudAccess access)
{
    if (!access.hasAccessibilityPermission)
        // The state's flag mirrors the permissions service; either one granting is enough.
        access.hasAccessibilityPermission = [this] {
            return permissionStatus().hasAccessibilityPermission() || PermissionsManager::shared().hasAccessibilityPermission();
        };
    if (!access.requestAccessibilityPermission)
        access.requestAccessibilityPermission = [] { PermissionsManager::shared().requestPermission(PermissionType::accessibility); };
    if (!access.getSelectedText)
        access.getSelectedText = [](const std::optional<Workspace::RunningApplication>& app, ReadAloudAccess::SelectedText done) {
            TextAccessibilityHelper::getSelectedText(TextAccessibilityHelper::targetOf(app), ReadAloudLimits::maxTextLength, std::move(done));
        };
    if (!access.chooseFile)
        access.chooseFile = [](const QString& message, const QStringList& filters) -> std::optional<QString> {
            const QString chosen = QFileDialog::getOpenFileName(nullptr, message, AppPaths::documentsFolder(), filters.join(QStringLiteral(";;")));
            return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen);
        };
    if (!access.beep)
        access.beep = [] { QApplication::beep(); };
    return access;
}

bool AppState::isVoiceModelAvailable(const std::optional<VoiceOption>& voice) const
{
    const std::optional<VoiceOption>& v = voice ? voice : voiceLibrary().selectedVoice();
    if (!v)
        return true;
    if (v->kind() == VoiceOption::Kind::kokoro)
        return modelSelection().downloadedModels().contains(QLatin1String(kokoroModelId));
    return true;
}

std::optional<VoiceOption> AppState::voiceForReading(const std::optional<VoiceOption>& voice)
{
    const std::optional<VoiceOption> v = voice ? voice : voiceLibrary().selectedVoice();
    if (isVoiceModelAvailable(v))
        return v;
    refreshDownloadedModels();
    if (isVoiceModelAvailable(v))
        return v;
    // Nothing to download first: the system voice reads, and the user learns how to get the other.
    debug.log(QStringLiteral("The model of voice %1 is not downloaded - reading with the system voice").arg(v->id()),
              DebugConsole::LogLevel::warning, QStringLiteral("ReadAloud"));
    notices().showErrorToast(QStringLiteral("The %1 voice isn't downloaded yet, so the system voice reads. Download it in Settings → Models.")
                       .arg(v->name()),
                   QStringLiteral("voice-model-missing-") + v->id(), 6);
    return std::nullopt;
}

void AppState::speakWithEngine(const QString& text, const std::optional<VoiceOption>& voice, bool streaming)
{
    if (!m_readAloudEngine)
        return;
    const QString reason = m_readAloudEngine->unavailableReason();
    m_readAloudEngine->speak(text, voice, streaming);
    if (!reason.isEmpty())
        notices().showErrorToast(QStringLiteral("Reading aloud is not available: ") + reason, std::nullopt, 4);
}

void AppState::readSelectedTextAloud(bool streaming)
{
    const std::optional<Workspace::RunningApplication> app = m_lastExternalApp;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    const QString name = app && !app->localizedName.isEmpty() ? app->localizedName : QStringLiteral("unknown");
    debug.log(QStringLiteral("Attempting to read text from app: %1 (streaming: %2)")
                  .arg(name, streaming ? QStringLiteral("true") : QStringLiteral("false")),
              DebugConsole::LogLevel::info, QStringLiteral("ReadAloud"));
    QPointer<AppState> self(this);
    captureSelectedText(app, [self, started, streaming](ReadAloudLimits::Selection read) {
        if (!self)
            return;
        const QString elapsed = QString::number(started->elapsed() / 1000.0, 'f', 2);
        const std::optional<QString>& text = read.text;
        if (read.tooLong || (text && ReadAloudLimits::isTooLong(text->size()))) {
            // Refused by its length, before the reading state or the engine copies it (a reader
            // refuses it by its size before reading it whole: its length is then not known).
            self->debug.log(text ? QStringLiteral("Selection of %1 UTF-16 units refused: too long to read aloud").arg(text->size())
                                 : QStringLiteral("Selection refused by its size: too long to read aloud"),
                            DebugConsole::LogLevel::warning, QStringLiteral("ReadAloud"));
            self->notices().showErrorToast(text ? ReadAloudLimits::tooLongMessage(text->size()) : ReadAloudLimits::tooLongMessage(),
                                           std::nullopt, 6);
        } else if (text) {
            self->debug.log(QStringLiteral("Text captured in %1s (%2 chars)").arg(elapsed).arg(TextUnits::graphemeCount(*text)),
                            DebugConsole::LogLevel::info, QStringLiteral("ReadAloud"));
            self->readAloudStatus().setCurrentReadingText(*text);
            self->speakWithEngine(*text, self->voiceForReading(std::nullopt), streaming);
        } else {
            self->debug.log(QStringLiteral("No text selected after %1s").arg(elapsed), DebugConsole::LogLevel::warning, QStringLiteral("ReadAloud"));
            self->m_readAloudAccess.beep();
        }
    });
}

void AppState::readAloud(const QString& text, const std::optional<VoiceOption>& voice, bool streaming)
{
    const std::optional<VoiceOption> v = voiceForReading(voice);
    QPointer<AppState> self(this);
    QMetaObject::invokeMethod(this, [self, text, v, streaming] {
        if (!self)
            return;
        self->readAloudStatus().setCurrentReadingText(text);
        self->speakWithEngine(text, v, streaming);
    }, Qt::QueuedConnection);
}

void AppState::captureSelectedText(const std::optional<Workspace::RunningApplication>& app, ReadAloudAccess::SelectedText completion)
{
    if (!m_readAloudAccess.hasAccessibilityPermission()) {
        m_readAloudAccess.requestAccessibilityPermission();
        QMetaObject::invokeMethod(this, [completion] { completion({}); }, Qt::QueuedConnection);
        return;
    }
    m_readAloudAccess.getSelectedText(app, std::move(completion));
}

void AppState::stopReading()
{
    QPointer<AppState> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self && self->m_readAloudEngine)
            self->m_readAloudEngine->stop();
    }, Qt::QueuedConnection);
}

void AppState::togglePauseReading()
{
    QPointer<AppState> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (!self || !self->m_readAloudEngine)
            return;
        if (self->m_readAloudEngine->isPaused())
            self->m_readAloudEngine->resume();
        else
            self->m_readAloudEngine->pause();
    }, Qt::QueuedConnection);
}

void AppState::importTextFile()
{
    const QString message = QStringLiteral("Select a text file to read aloud");
    // The file is read as UTF-8 text, so only text formats are offered.
    const QStringList filters = {QStringLiteral("Text files (*.txt *.text *.md)"), QStringLiteral("All files (*)")};
    const std::optional<QString> path = m_readAloudAccess.chooseFile(message, filters);
    if (!path || path->isEmpty())
        return;
    importTextFile(*path);
}

bool AppState::importTextFile(const QString& path)
{
    auto fail = [this](const QString& description) {
        debug.log(QStringLiteral("Failed to import file: ") + description, DebugConsole::LogLevel::error, QStringLiteral("File"));
        m_readAloudAccess.beep();
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1 couldn’t be opened: %2").arg(LogText::path(path), file.errorString()));
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return fail(QStringLiteral("%1 couldn’t be opened because it isn’t in the correct format.").arg(LogText::path(path)));
    readAloudStatus().setCurrentReadingText(text);
    // The Read Aloud tab takes the text into its editor, ready to play.
    readAloudStatus().setPendingImportedText(text);
    windowState().setSelectedTab(AppTab::readAloud);
    // The log names the kind of file and where it lies, never its name.
    debug.log(QStringLiteral("Imported file: %1 (%2 chars)").arg(LogText::path(path)).arg(TextUnits::graphemeCount(text)),
              DebugConsole::LogLevel::info, QStringLiteral("File"));
    return true;
}
