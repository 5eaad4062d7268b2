#pragma once
// Stand-ins for what the dictation engine reaches outside itself: a microphone that records
// nothing by itself, recognizers that answer with scripted texts (and record each call), and a
// delivery that records what it was asked to type, paste or capture.

#include "Dictation/DictationEngine.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <expected>
#include <memory>
#include <optional>
#include <tuple>

namespace DictationFakes {

template <class T>
using Result = std::expected<T, QString>;

struct FakeRecorder : DictationEngine::Recorder {
    explicit FakeRecorder(std::shared_ptr<int> stops) : stops(std::move(stops)) {}
    double sampleRate() const override { return 48000; }
    void stop() override { ++*stops; }
    std::shared_ptr<int> stops;
};

// Scripted recognizers: each engine answers with its scripted result and records the call.
struct FakeRecognizers {
    QStringList calls;
    Result<void> parakeetLoad = {}, whisperLoad = {}, nemotronLoad = {};
    Result<QString> parakeet = QString("from parakeet"), whisper = QString("from whisper"), nemotron = QString("from nemotron"),
                    system = QString("from system");
    bool parakeetLoaded = true, nemotronLoaded = true, systemAvailable = true, anyModel = true;
    Result<void> streamStart = {};
    Result<QString> streamFinish = QString("from stream");
    size_t streamedSamples = 0;
    size_t batchFileBytes = 0;
    QString parakeetFile; ///< the recording the Parakeet recognizer was handed
    /// Set: Parakeet answers only when the test calls the held completion (a slow recognition).
    bool holdParakeet = false;
    QList<DictationEngine::Recognizers::Done<QString>> heldParakeet;
    QFileDevice::Permissions parakeetFileModes, parakeetFolderModes;

    DictationEngine::Recognizers make()
    {
        DictationEngine::Recognizers r;
        r.whisperModelKnown = [](const QString& id) { return id.startsWith("whisper-"); };
        r.whisperModelFolderExists = [](const QString&) { return false; };
        r.whisperCurrentModelId = [] { return QString("whisper-large-v3-turbo"); };
        r.loadWhisper = [this](const QString& id, auto done) { calls << "loadWhisper " + id; done(whisperLoad); };
        r.transcribeWhisper = [this](const QString&, auto done) { calls << "whisper"; done(whisper); };
        r.parakeetLoaded = [this] { return parakeetLoaded; };
        r.loadParakeet = [this](bool v2, auto done) { calls << QString("loadParakeet v%1").arg(v2 ? 2 : 3); done(parakeetLoad); };
        r.transcribeParakeet = [this](const QString& path, auto done) {
            calls << "parakeet";
            parakeetFile = path;
            parakeetFileModes = QFile::permissions(path);
            parakeetFolderModes = QFile::permissions(QFileInfo(path).path());
            if (holdParakeet)
                heldParakeet << done;
            else
                done(parakeet);
        };
        r.nemotronLoaded = [this] { return nemotronLoaded; };
        r.loadNemotron = [this](auto done) { calls << "loadNemotron"; done(nemotronLoad); };
        r.transcribeNemotron = [this](const QString& path, auto done) {
            calls << "nemotron";
            batchFileBytes = size_t(QFile(path).size());
            done(nemotron);
        };
        r.startNemotronStreaming = [this](double, auto, auto done) { calls << "startStream"; done(streamStart); };
        r.appendNemotronSamples = [this](std::vector<float> s) { streamedSamples += s.size(); };
        r.finishNemotronStreaming = [this](auto done) { calls << "finishStream"; done(streamFinish); };
        r.systemAvailable = [this] { return systemAvailable; };
        r.transcribeSystem = [this](const QString&, auto done) { calls << "system"; done(system); };
        r.anySpeechModelInstalled = [this] { return anyModel; };
        return r;
    }
};

struct FakeDelivery {
    QStringList typed, pasted, activated, clipboard;
    std::optional<QString> preceding = QString(); ///< an empty field; none: a field that can't be read
    std::function<std::optional<QString>()> fetch; ///< replaces `preceding` when set
    std::optional<bool> commandResult;             ///< none: the command handler never answers
    QStringList commands;
    std::optional<DictationContext> context;       ///< none: the capture waits for the test
    std::function<void(DictationContext)> pendingCapture;
    QList<std::tuple<bool, bool, bool>> captures;
    /// Whether the target holds the focus (called on a worker); unset: the fixed activation wait.
    std::function<bool(const Workspace::RunningApplication&)> holdsFocus;
    /// Whether the target's window is gone (called on a worker); unset: never said.
    std::function<bool(const Workspace::RunningApplication&)> targetGone;
    /// The app's own text fields (unset: none is ever focused at a press).
    std::function<QObject*()> focusedOwnField;
    std::function<std::optional<QString>(QObject*, int)> ownFieldTextBefore;
    std::function<bool(QObject*, const QString&)> insertIntoOwnField;
    /// The selection read with a copy key, after the stop (unset: never read that way).
    std::function<void(const Workspace::RunningApplication&, std::function<void(std::optional<QString>)>)> selectionWithCopyKey;

    DictationEngine::Delivery make()
    {
        DictationEngine::Delivery d;
        d.activate = [this](const Workspace::RunningApplication& app) { activated << app.bundleIdentifier; return true; };
        d.holdsFocus = holdsFocus;
        d.targetGone = targetGone;
        d.precedingText = [this](const auto&, int) { return fetch ? fetch() : preceding; };
        d.typeText = [this](const QString& t) { typed << t; };
        d.pasteText = [this](const QString& t) { pasted << t; };
        d.processCommand = [this](const QString& t, std::function<void(bool)> done) {
            commands << t;
            if (commandResult)
                done(*commandResult);
        };
        d.captureContext = [this](bool s, bool p, bool c, auto, std::function<void(DictationContext)> done) {
            captures.append({s, p, c});
            if (context)
                done(*context);
            else
                pendingCapture = std::move(done);
        };
        d.setClipboardText = [this](const QString& t) { clipboard << t; };
        d.focusedOwnField = focusedOwnField;
        d.ownFieldTextBefore = ownFieldTextBefore;
        d.insertIntoOwnField = insertIntoOwnField;
        d.selectionWithCopyKey = selectionWithCopyKey;
        return d;
    }
};

} // namespace DictationFakes
