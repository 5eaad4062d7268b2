#include "Dictation/DictationEngineDefaults.h"
#include "Dictation/OwnTextField.h"
#include "Platform/LogText.h"
#include "Platform/Clock.h"

#include "Dictation/NemotronSTTEngine.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "Dictation/SpeechPieceRecognizer.h"
#include "Dictation/SpeechToolkitModels.h"
#include "Dictation/SystemSpeechRecognizer.h"
#include "System/TextInjectionService.h"
#include "Dictation/WhisperSTTEngine.h"
#include "Platform/AppPaths.h"
#include "Platform/AtSpiAccess.h"
#include "Platform/AudioFile.h"
#include "Platform/ClipboardSnapshot.h"
#include "Platform/DesktopSession.h"
#include "Platform/StdoutLog.h"
#include "Platform/X11FrontApp.h"
#include "System/CommandModeHandler.h"
#include "System/DictationContextManager.h"
#include "System/TextAccessibilityHelper.h"
#include "TextProcessing/TextProcessingSettings.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QThreadPool>
#include <QUuid>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <cmath>

using Level = DebugConsole::LogLevel;

namespace {
/// The target's process has ended (a pid of 0 is never said to have).
bool processGone(const Workspace::RunningApplication& app)
{
    return app.processIdentifier > 0 && ::kill(pid_t(app.processIdentifier), 0) != 0 && errno == ESRCH;
}

/// The dictation microphone's connection to the sound server, kept from one dictation to the
/// next (made at launch by `connectMicrophone`). A new one at each press (its loop thread, the
/// handshake and the format queries) took up to 130 ms on a loaded machine, and what the user
/// says before the stream records is lost. Kept, a press only opens the stream. A connection
/// made for another server (PULSE_SERVER changed since) is not reused.
class KeptInput {
public:
    std::unique_ptr<AudioInput> take()
    {
        std::unique_ptr<AudioInput> input;
        {
            std::lock_guard lock(m_mutex);
            if (m_input && m_server == qgetenv("PULSE_SERVER"))
                input = std::move(m_input);
            m_input.reset();
        }
        return input ? std::move(input) : std::make_unique<AudioInput>();
    }
    void giveBack(std::unique_ptr<AudioInput> input)
    {
        input->stop();
        input->setLostHandler({});
        std::lock_guard lock(m_mutex);
        if (!m_input) {
            m_input = std::move(input);
            m_server = qgetenv("PULSE_SERVER");
        }
    }

private:
    std::mutex m_mutex;
    std::unique_ptr<AudioInput> m_input;
    QByteArray m_server;
};

KeptInput& keptInput()
{
    // Never destroyed: the process's end closes the connection.
    static KeptInput* kept = new KeptInput;
    return *kept;
}

class PulseRecorder : public DictationEngine::Recorder {
public:
    PulseRecorder(std::unique_ptr<AudioInput> input, double rate) : m_input(std::move(input)), m_rate(rate) {}
    ~PulseRecorder() override { keptInput().giveBack(std::move(m_input)); }
    double sampleRate() const override { return m_rate; }
    void stop() override { m_input->stop(); }
    void setLostHandler(std::function<void()> handler) override { m_input->setLostHandler(std::move(handler)); }

private:
    std::unique_ptr<AudioInput> m_input;
    double m_rate;
};

template <class T, class E>
std::expected<T, QString> described(const std::expected<T, E>& r)
{
    if (r)
        return *r;
    return std::unexpected(r.error().description());
}
template <class E>
std::expected<void, QString> describedVoid(const std::expected<void, E>& r)
{
    if (r)
        return {};
    return std::unexpected(r.error().description());
}
}

namespace DictationEngineDefaults {

std::expected<std::unique_ptr<DictationEngine::Recorder>, DictationEngine::DictationError>
openPulseRecorder(DictationEngine::SampleHandler handler, const QString& microphone)
{
    auto input = keptInput().take();
    auto format = input->inputFormat(microphone);
    if (!microphone.isEmpty() && !format) {
        // The chosen microphone is gone: the system's default records instead.
        DebugConsole::shared().log(QStringLiteral("The chosen microphone is not available (%1); recording from the default source")
                                       .arg(AudioInput::description(format.error())),
                                   Level::info, QStringLiteral("Audio"));
        format = input->inputFormat();
    }
    if (!format || format->sampleRate <= 0 || format->channels == 0) {
        DebugConsole::shared().log(QStringLiteral("Input format invalid (%1Hz) - microphone unavailable")
                                       .arg(format ? format->sampleRate : 0.0),
                                   Level::error, QStringLiteral("Audio"));
        return std::unexpected(DictationEngine::DictationError::microphoneNotAvailable());
    }
    DebugConsole::shared().log(QStringLiteral("Recording format: %1Hz, %2 channels").arg(format->sampleRate, 0, 'f', 1).arg(format->channels),
                               Level::debug, QStringLiteral("Audio"));
    const auto started = input->start(*format, std::move(handler));
    if (!started)
        return std::unexpected(DictationEngine::DictationError::recognitionFailed(AudioInput::description(started.error())));
    return std::make_unique<PulseRecorder>(std::move(input), format->sampleRate);
}

void connectMicrophone()
{
    auto input = keptInput().take();
    if (input->inputFormat())
        keptInput().giveBack(std::move(input));
}

DictationEngine::Recognizers sharedRecognizers()
{
    using R = DictationEngine::Recognizers;
    R r;
    r.whisperModelKnown = [](const QString& id) { return WhisperSTTEngine::modelInfo(id).has_value(); };
    r.whisperModelFolderExists = [](const QString& id) { return WhisperSTTEngine::modelFolderExists(id); };
    r.whisperCurrentModelId = [] { return WhisperSTTEngine::shared().currentModelId(); };
    // A dictation downloads nothing: a model that is not on disk fails at once and the next
    // recognizer of the chain listens (the Dictation tab offers the picker's model to download).
    r.loadWhisper = [](const QString& id, R::Done<void> done) {
        const WhisperSTTEngine& whisper = WhisperSTTEngine::shared();
        const bool loaded = whisper.isLoaded() && whisper.currentModelId() == id;
        if (!loaded && !WhisperSTTEngine::modelFolderExists(id)) {
            done(std::unexpected(QStringLiteral("the Whisper model %1 is not downloaded").arg(id)));
            return;
        }
        WhisperSTTEngine::shared().loadModel(id, [done](auto result) { done(describedVoid(result)); });
    };
    r.transcribeWhisper = [](const QString& path, R::Done<QString> done) {
        WhisperSTTEngine::shared().transcribe(path, [done](auto result) { done(described(result)); });
    };
    r.parakeetLoaded = [] { return ParakeetSTTEngine::shared().isLoaded(); };
    r.loadParakeet = [](bool v2, R::Done<void> done) {
        const auto version = v2 ? ParakeetSTTEngine::ParakeetModelVersion::v2 : ParakeetSTTEngine::ParakeetModelVersion::v3;
        if (ParakeetSTTEngine::modelFilePath(version).isEmpty()) {
            done(std::unexpected(QStringLiteral("the Parakeet model is not downloaded")));
            return;
        }
        ParakeetSTTEngine::shared().loadModel(version, {}, [done](auto result) { done(describedVoid(result)); });
    };
    r.transcribeParakeet = [](const QString& path, R::Done<QString> done) {
        ParakeetSTTEngine::shared().transcribe(path, [done](auto result) { done(described(result)); });
    };
    r.nemotronLoaded = [] { return NemotronSTTEngine::shared().isLoaded(); };
    r.loadNemotron = [](R::Done<void> done) {
        NemotronSTTEngine::shared().loadModel(std::nullopt, false, {}, [done](auto result) { done(describedVoid(result)); });
    };
    r.transcribeNemotron = [](const QString& path, R::Done<QString> done) {
        NemotronSTTEngine::shared().transcribe(path, [done](auto result) { done(described(result)); });
    };
    r.startNemotronStreaming = [](double rate, std::function<void(const QString&)> onPartial, R::Done<void> done) {
        NemotronSTTEngine::shared().startStreaming(std::move(onPartial), rate, [done](auto result) { done(describedVoid(result)); });
    };
    r.appendNemotronSamples = [](std::vector<float> samples) { NemotronSTTEngine::shared().appendStreamingSamples(std::move(samples)); };
    r.finishNemotronStreaming = [](R::Done<QString> done) {
        auto& engine = NemotronSTTEngine::shared();
        // A session that ended under us (model unloaded, stream error) is a failure, not silence.
        if (!engine.isStreaming() || !engine.manager()) {
            engine.finishStreaming([](QString) {});
            done(std::unexpected(QStringLiteral("the streaming session ended early")));
            return;
        }
        engine.finishStreaming([done](QString text) { done(text); });
    };
    r.systemAvailable = [] { return SystemSpeechRecognizer::shared().isAvailable(); };
    r.transcribeSystem = [](const QString& path, R::Done<QString> done) {
        SystemSpeechRecognizer::shared().transcribe(path, [done](std::expected<QString, SystemSpeechRecognizer::Error> result) {
            if (result)
                done(*result);
            else
                done(std::unexpected(SystemSpeechRecognizer::description(result.error())));
        });
    };
    r.anySpeechModelInstalled = [] { return DictationEngine::anySpeechModelInstalled(); };
    r.whisperSegments = [](const QString& path, R::Done<QList<TimedSegment>> done) {
        WhisperSTTEngine::shared().transcribeWithSegments(path, [done](auto result) { done(described(result)); });
    };
    r.parakeetSegments = [](const QString& path, R::Done<QList<TimedSegment>> done) {
        ParakeetSTTEngine::shared().transcribeWithSegments(path, [done](auto result) { done(described(result)); });
    };
    r.systemSegments = [](const QString& path, R::Done<QList<TimedSegment>> done) {
        // Word times from pocketsphinx, grouped into pieces at pauses.
        SpeechPieceRecognizer::make(SpeechPieceRecognizer::Kind::system)->recognizeFile(path, std::move(done));
    };
    return r;
}

DictationEngine::Delivery sharedDelivery(Workspace* workspace)
{
    DictationEngine::Delivery d;
    d.activate = [workspace](const Workspace::RunningApplication& app) { return workspace->activate(app); };
    // On X11 the window the dictation was for, where it is known: another of the same app's does not do.
    // On Wayland the app the desktop names in front (its windows are not told apart), where it
    // names one: GNOME names only the apps on the accessibility bus, so an app it does not name
    // keeps its text unless its process is gone. One of Quorvel's own windows in front is
    // refused later, with its own notice.
    d.holdsFocus = [](const Workspace::RunningApplication& app) {
        if (DesktopSession::current().isWayland()) {
            if (processGone(app))
                return false;
            const qint64 front = X11FrontApp::inputFocusPid();
            return front == 0 || front == app.processIdentifier || front == QCoreApplication::applicationPid();
        }
        return X11FrontApp::inputFocusPid() == app.processIdentifier && (!app.windowId || X11FrontApp::describeWindow(app.windowId));
    };
    d.targetGone = [](const Workspace::RunningApplication& app) {
        return processGone(app) || (!DesktopSession::current().isWayland() && app.windowId && !X11FrontApp::describeWindow(app.windowId));
    };
    d.precedingText = [](const std::optional<Workspace::RunningApplication>& app, int limit) -> std::optional<QString> {
        // A terminal's screen is not its line: what was typed there can't be read back.
        if (app) {
            X11App window;
            window.wmClassName = app->wmClassInstance;
            window.wmClassClass = app->wmClassName;
            window.desktopId = app->bundleIdentifier;
            if (X11FrontApp::isTerminal(window))
                return std::nullopt;
        }
        const auto target = TextAccessibilityHelper::targetOf(app);
        if (auto preceding = TextAccessibilityHelper::getPrecedingText(target, limit))
            return preceding;
        // A field that reads as nothing before the caret (empty, or the caret at its start).
        if (TextAccessibilityHelper::getFieldContext(target))
            return QString();
        return std::nullopt;
    };
    // Chromium and the apps built on it open their fields' tree to accessibility only when a
    // client asks; asked at the press, they have it by the time the field is read.
    d.prepareTarget = [](const Workspace::RunningApplication& app) { AtSpiAccess::prepareApplication(app.processIdentifier); };
    d.typeText = [](const QString& text) { TextInjectionService::shared().typeText(text); };
    d.pasteText = [](const QString& text) { TextInjectionService::shared().pasteText(text, true); };
    d.processCommand = [](const QString& text, std::function<void(bool)> done) {
        CommandModeHandler::shared().processCommand(text, std::move(done));
    };
    // At the start the user holds keys and speaks: no copy key goes into their app then.
    d.captureContext = [](bool selected, bool preceding, bool clipboard, std::optional<Workspace::RunningApplication> app,
                          std::function<void(DictationContext)> done) {
        DictationContextManager::shared().captureContext(selected, preceding, clipboard, TextAccessibilityHelper::targetOf(app), std::move(done),
                                                         false);
    };
    d.selectionWithCopyKey = [](const Workspace::RunningApplication& app, std::function<void(std::optional<QString>)> done) {
        TextAccessibilityHelper::getSelectedText(TextAccessibilityHelper::targetOf(app), std::move(done));
    };
    d.deliver = [](const QString& text, bool paste, std::function<void(std::expected<QString, QString>)> done) {
        TextInjectionService::shared().deliverText(text, paste, [done](std::expected<TextInjectionService::Route, TextInjectionService::Error> result) {
            if (result)
                done(TextInjectionService::routeName(*result));
            else
                done(std::unexpected(TextInjectionService::description(result.error())));
        });
    };
    d.focusedOwnField = [] { return OwnTextField::focused(); };
    d.ownFieldTextBefore = [](QObject* field, int limit) { return OwnTextField::textBefore(field, limit); };
    d.insertIntoOwnField = [](QObject* field, const QString& text) { return OwnTextField::insert(field, text); };
    // Through the desktop's data-control where it has it (Wayland: a clipboard Qt sets without a
    // fresh input event of its own is ignored there).
    d.setClipboardText = [](const QString& text) { ClipboardSnapshot::putText(text, QClipboard::Clipboard, {}); };
    d.clipboardReachesOtherApps = [] { return ClipboardSnapshot::reachesOtherApps(); };
    return d;
}
}
