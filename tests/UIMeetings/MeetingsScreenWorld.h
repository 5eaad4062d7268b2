#pragma once
// A world for the meeting screens: a recorder (on sources of the test's choosing), a store and
// a speaker database in the test's home, one processor with recognition, summaries and answers
// the test controls, and screen services whose dialogs answer what the test says.

#include "DiarizationTestModels.h"
#include "Meetings/MeetingProcessor.h"
#include "Meetings/MeetingRecorder.h"
#include "Meetings/MeetingStorage.h"
#include "Meetings/SpeakerDatabase.h"
#include "Platform/SettingsStore.h"
#include "TestSupport.h"
#include "UI/Kit/ProjectManager.h"
#include "UI/Meetings/MeetingScreenServices.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <deque>

struct MeetingsScreenWorld {
    explicit MeetingsScreenWorld(const MeetingRecorder::Inputs& sources = {QStringLiteral("no_such_source_for_this_test"),
                                                                          QStringLiteral("no_such_monitor_for_this_test")},
                                 StreamingDiarizer* diarizer = nullptr)
    {
        MeetingRecorder::Dependencies c;
        c.outputFolder = TestSupport::homeFolder() + "/Recordings";
        c.sources = sources;
        c.diarizer = diarizer;
        c.appDetector = std::make_shared<MeetingAppDetector>([] { return QList<MeetingAppDetector::Process>(); },
                                                             [] { return std::optional<MeetingAppDetector::Frontmost>(); });
        recorder = std::make_unique<MeetingRecorder>(c);
        storage = std::make_unique<MeetingStorage>(TestSupport::homeFolder() + "/Data");
        database = std::make_unique<SpeakerDatabase>(TestSupport::homeFolder() + "/Data");
        projects = std::make_unique<ProjectManager>(TestSupport::homeFolder() + "/Projects");
        processor = std::make_unique<MeetingProcessor>(*recorder, *storage);
        DiarizationEngine::Dependencies env;
        env.models = []() -> std::expected<std::unique_ptr<SpeakerModels>, QString> { return std::make_unique<DiarizationTestModels::ScriptedModels>(); };
        env.voiceActivity = [this] { return &vad; };
        engine = std::make_unique<DiarizationEngine>(std::move(env));
        processor->setServices(processorServices(*engine));
    }

    MeetingProcessor::Dependencies processorServices(DiarizationEngine& diarization)
    {
        MeetingProcessor::Dependencies s;
        s.diarization = &diarization;
        s.speakers = database.get();
        s.recognize = [this](std::vector<float> samples, std::function<void(std::expected<QString, QString>)> done) {
            if (recognize)
                recognize(std::move(samples), std::move(done));
            else
                done(QStringLiteral("we agreed on the plan"));
        };
        s.transcribeFile = [this](const QString& path, MeetingProcessor::TextDone done) {
            if (transcribeFile)
                transcribeFile(path, std::move(done));
            else
                done(QStringLiteral("the whole file"));
        };
        s.summarize = [this](const DiarizedTranscript&, std::function<void(std::expected<MeetingSummary, QString>)> done) {
            if (holdSummary) {
                heldSummary = std::move(done);
                return;
            }
            done(summary(QStringLiteral("The team agreed on the plan.")));
        };
        s.customSummarize = [this](const DiarizedTranscript&, const QString& instructions,
                                   std::function<void(std::expected<MeetingSummary, QString>)> done) {
            lastInstructions = instructions;
            if (failure) {
                done(std::unexpected(*failure));
                return;
            }
            done(summary(QStringLiteral("Refined: ") + instructions));
        };
        s.answer = [this](const DiarizedTranscript&, const QString& question, MeetingProcessor::TextDone done) {
            lastQuestion = question;
            if (failure) {
                done(std::unexpected(*failure));
                return;
            }
            done(answer);
        };
        s.corrections = [](const QString& t) { return t; };
        s.removeFillerWords = [] { return false; };
        return s;
    }

    static MeetingSummary summary(const QString& overview)
    {
        MeetingSummary s;
        s.overview = overview;
        s.keyPoints = {QStringLiteral("The plan is agreed")};
        s.decisions = {QStringLiteral("Ship on Friday")};
        s.actionItems = {MeetingSummary::ActionItem{QUuid::createUuid(), QStringLiteral("Ana"), QStringLiteral("Write the notes"), false},
                         MeetingSummary::ActionItem{QUuid::createUuid(), std::nullopt, QStringLiteral("Book the room"), true}};
        s.modelUsed = QStringLiteral("gemma-test");
        return s;
    }

    /// A stored meeting with a transcript of `speakers` speakers, a summary and an audio file.
    MeetingRecording storedMeeting(const QString& title, int speakers = 2, bool withSummary = true, bool withAudio = true)
    {
        MeetingRecording m;
        m.title = title;
        m.duration = 754;
        m.processingState = MeetingRecording::ProcessingState::completed;
        if (withAudio) {
            QString file = title;
            file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
            m.audioURL = QUrl::fromLocalFile(DiarizationTestModels::writeScript({{1, 2.0}, {2, 2.0}}, file + QStringLiteral(".wav")));
        }
        DiarizedTranscript t;
        for (int i = 0; i < speakers; ++i)
            t.speakers << Speaker(QStringLiteral("speaker_%1").arg(i), std::nullopt, i);
        for (int i = 0; i < std::max(1, speakers); ++i) {
            DiarizedSegment seg;
            seg.speaker = speakers > 0 ? t.speakers[i] : Speaker(QStringLiteral("speaker_0"), std::nullopt, 0);
            seg.text = QStringLiteral("Line %1 of the meeting.").arg(i + 1);
            seg.startTime = i * 2.0;
            seg.endTime = i * 2.0 + 2.0;
            t.segments << seg;
        }
        m.transcript = t;
        if (withSummary)
            m.addSummaryVersion(summary(QStringLiteral("We planned the release.")), QStringLiteral("Default"));
        storage->addMeeting(m);
        return m;
    }

    /// Starts processing a new meeting that stays at its summary until `heldSummary` answers:
    /// the processor is busy. False when it did not get there.
    bool holdProcessing(const QString& title = QStringLiteral("Being processed"))
    {
        holdSummary = true;
        MeetingRecording m;
        m.title = title;
        m.audioURL = QUrl::fromLocalFile(DiarizationTestModels::writeScript({{1, 2.0}}, QStringLiteral("held.wav")));
        m.duration = 2;
        SpeakerSegment live;
        live.speakerId = QStringLiteral("speaker_0");
        live.endTime = 2;
        m.streamingSpeakerSegments = QList<SpeakerSegment>{live};
        storage->addMeeting(m);
        processor->processMeeting(m, [](auto) {});
        return TestSupport::waitFor([this] { return bool(heldSummary); }, std::chrono::seconds(30)) && processor->isProcessing();
    }

    MeetingScreenServices services()
    {
        MeetingScreenServices s;
        s.recorder = recorder.get();
        s.processor = processor.get();
        s.storage = storage.get();
        s.projects = projects.get();
        s.settings = &SettingsStore::shared();
        s.pendingMeetingId = [this] { return pending; };
        s.clearPendingMeetingId = [this] { pending.clear(); };
        s.watchPendingMeetingId = [this](QObject* context, std::function<void()> changed) { pendingWatchers.push_back({context, std::move(changed)}); };
        s.chooseImportFile = [this](QWidget*) { return importFile; };
        s.chooseSavePath = [this](QWidget*, const QString& name) {
            proposedNames << name;
            return savePath;
        };
        s.chooseExportFolder = [this](QWidget*) { return exportFolder; };
        s.copyText = [this](const QString& text) { copied = text; };
        s.reveal = [this](const QString& path) { revealed << path; };
        // The probes run on a worker thread that may outlive the world: they hold copies.
        s.probeSystemAudio = [problem = systemAudioProblem] { return problem; };
        s.probeMicrophone = [problem = microphoneProblem] { return problem; };
        s.openPermissionHelp = [this](bool systemAudio) { helpOpened << systemAudio; };
        s.confirm = [this](QWidget*, const QString& title, const QString&, const QString&) {
            confirmations << title;
            return confirmAnswer;
        };
        return s;
    }
    void setPending(const QString& id)
    {
        pending = id;
        for (auto& [context, changed] : pendingWatchers)
            if (context)
                changed();
    }

    /// Answers the next message box with the button whose text is `button`; its text goes to `seen`.
    static void answerNextMessageBox(const QString& button, QString* seen)
    {
        auto* poll = new QTimer(qApp);
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, button, seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (seen)
                *seen = box->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text().remove('&') == button)
                    b->click();
            poll->deleteLater();
        });
        poll->start();
    }

    DiarizationTestModels::ScriptedVoiceActivity vad;
    std::unique_ptr<MeetingRecorder> recorder;
    std::unique_ptr<MeetingStorage> storage;
    std::unique_ptr<SpeakerDatabase> database;
    std::unique_ptr<ProjectManager> projects;
    std::unique_ptr<DiarizationEngine> engine;
    std::unique_ptr<MeetingProcessor> processor;

    MeetingTranscription::Recognize recognize;
    std::function<void(const QString&, MeetingProcessor::TextDone)> transcribeFile;
    bool holdSummary = false;
    std::function<void(std::expected<MeetingSummary, QString>)> heldSummary;
    std::optional<QString> failure;
    QString answer = QStringLiteral("{\"answer\":\"On Friday.\"}");
    QString lastInstructions, lastQuestion;

    QString pending;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> pendingWatchers;
    std::optional<QString> importFile;
    std::optional<QString> savePath;
    std::optional<QString> exportFolder;
    QStringList proposedNames;
    QString copied;
    QStringList revealed;
    QString systemAudioProblem, microphoneProblem;
    QList<bool> helpOpened;
    QStringList confirmations;
    bool confirmAnswer = true;
};
