// A whole run of the app's work, checked for what leaks. What the user dictates never reaches a
// log: a known sentence spoken by flite goes through every real recognizer (random-weight
// Whisper, Parakeet and Nemotron models, pocketsphinx for real words) and through command mode;
// then neither the Debug Console ring nor what the process wrote to standard output and
// standard error holds any word of the sentence or of what the recognizers heard. Nor do they
// hold a visited address or its host (a dictation in a browser), the names of exported files
// (a meeting and a subtitle) or of the voices that read aloud. And after a run through every
// store, with the umask most desktops have, every file under the app's folders is 0600 and
// every folder 0700.

#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cmath>
#include <gtest/gtest.h>

#include "App/AppDelegate.h"
#include "Assistant/AssistantActivityLog.h"
#include "Assistant/MCPActionRelay.h"
#include "Assistant/PendingActionStore.h"
#include "Assistant/WorkJournalStore.h"
#include "AutoComplete/AXInspector.h"
#include "AutoComplete/UserEntityProfile.h"
#include "Base/DebugConsole.h"
#include "FakeClock.h"
#include "Dictation/DictationEngine.h"
#include "Documents/Model/DocumentStorage.h"
#include "Base/FileSaveManager.h"
#include "Meetings/MeetingStorage.h"
#include "Models/ModelManager.h"
#include "Meetings/SpeakerDatabase.h"
#include "Platform/AppPaths.h"
#include "Platform/CloudKeyValueStore.h"
#include "Platform/SettingsStore.h"
#include "Platform/SharedRegistry.h"
#include "Speech/OnnxRuntimeSession.h"
#include "Speech/ReadAloudEngine.h"
#include "Store/ModelContainer.h"
#include "Subtitles/SubtitleExport.h"
#include "Subtitles/SubtitleStorage.h"
#include "TextProcessing/DictationHistory.h"
#include "UI/Kit/ProjectManager.h"
#include "Dictation/NemotronSTTEngine.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "Dictation/SystemSpeechRecognizer.h"
#include "Dictation/WhisperSTTEngine.h"
#include "DictationFakes.h"
#include "FakeWorkspace.h"
#include "FileModes.h"
#include "SpeechTestModels.h"
#include "StdoutCapture.h"
#include "System/CommandModeHandler.h"
#include "System/TextAccessibilityHelper.h"
#include "TestSupport.h"

using namespace std::chrono_literals;
using SpeechTestModels::await;

namespace {

// The words of a text that could only come from it: short words ("the", "is", "of") and plain
// numbers are part of ordinary log lines, so words of four characters or more with a letter in
// them are looked for (the random models hear words like "the26330").
QStringList tellingWords(const QString& text)
{
    QStringList out;
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}']{4,}"));
    static const QRegularExpression letter(QStringLiteral("\\p{L}"));
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured().toLower();
        if (w.contains(letter))
            out << w;
    }
    return out;
}

template <class T>
QString textOf(const std::optional<T>& r)
{
    if (!r) {
        ADD_FAILURE() << "no answer";
        return {};
    }
    if (!r->has_value()) {
        ADD_FAILURE() << "recognition failed";
        return {};
    }
    return **r;
}

} // namespace

TEST(PrivacyRun, NoWordOfADictationReachesTheLogsOrTheOutput)
{
    const QString sentence = QStringLiteral("the weather is nice today");
    const QString wav = SpeechTestModels::speak(sentence);
    SpeechTestModels::installParakeet(QStringLiteral("parakeet-tdt-0.6b-v3"));
    SpeechTestModels::installNemotron(QStringLiteral("nemotron-streaming/560ms"));
    DebugConsole::shared().clear();
    QStringList heard; // what each recognizer returned

    StdoutCapture capture(StdoutCapture::Streams::standardOutputAndError);
    {
        SystemSpeechRecognizer system;
        std::optional<std::expected<QString, SystemSpeechRecognizer::Error>> out;
        system.transcribe(wav, [&](auto r) { out = r; });
        TestSupport::waitFor([&] { return out.has_value(); }, 120s);
        heard << textOf(out);
    }
    {
        WhisperSTTEngine whisper;
        SpeechTestModels::useWhisperTestModel(whisper);
        auto loaded = await<WhisperSTTEngine::Result<void>>([&](auto done) { whisper.loadModel("whisper-small-mlx", done); });
        EXPECT_TRUE(loaded && loaded->has_value());
        heard << textOf(await<WhisperSTTEngine::Result<QString>>([&](auto done) { whisper.transcribe(wav, done); }));
        auto segments = await<std::expected<QList<TimedSegment>, WhisperSTTEngine::WhisperError>>(
            [&](auto done) { whisper.transcribeWithSegments(wav, done); });
        if (segments && segments->has_value())
            for (const TimedSegment& s : **segments)
                heard << s.text;
    }
    {
        ParakeetSTTEngine parakeet;
        parakeet.setThreads(1);
        auto loaded = await<ParakeetSTTEngine::Result<void>>(
            [&](auto done) { parakeet.loadModel(ParakeetSTTEngine::ParakeetModelVersion::v3, {}, done); });
        EXPECT_TRUE(loaded && loaded->has_value());
        heard << textOf(await<ParakeetSTTEngine::Result<QString>>([&](auto done) { parakeet.transcribe(wav, done); }));
    }
    {
        NemotronSTTEngine nemotron;
        nemotron.setOtherEnginesUnloader([] {});
        auto loaded = await<NemotronSTTEngine::Result<void>>(
            [&](auto done) { nemotron.loadModel(NemotronSTTEngine::ChunkSize::ms560, false, {}, done); });
        EXPECT_TRUE(loaded && loaded->has_value());
        heard << textOf(await<NemotronSTTEngine::Result<QString>>([&](auto done) { nemotron.transcribe(wav, done); }));
        // Streaming logs its partials and its final text.
        QStringList partials;
        auto started = await<NemotronSTTEngine::Result<void>>(
            [&](auto done) { nemotron.startStreaming([&](const QString& t) { partials << t; }, 16000, done); });
        EXPECT_TRUE(started && started->has_value());
        nemotron.appendStreamingSamples(SpeechTestModels::signal(3.0));
        auto streamed = await<QString>([&](auto done) { nemotron.finishStreaming(done); });
        TestSupport::pump(50ms);
        heard << partials << streamed.value_or(QString());
    }
    {
        // Command mode hears the whole dictation; the app-name forms carry it as a name.
        CommandModeHandler handler;
        for (const QString& prefix : {QString(), QStringLiteral("open "), QStringLiteral("switch to "), QStringLiteral("close ")})
            await<bool>([&](auto done) { handler.processCommand(prefix + sentence, done); }, 30s);
    }
    TestSupport::waitFor([] { return !DebugConsole::shared().hasPendingPublication(); }, 2s);
    const QString output = capture.text();

    // The recognizers heard something, so the search below can find it.
    EXPECT_EQ(heard.first(), sentence);
    QStringList words = tellingWords(sentence);
    for (const QString& h : heard)
        words << tellingWords(h);
    words.removeDuplicates();
    ASSERT_GE(words.size(), 4) << heard.join(" | ").toStdString();

    const auto& ring = DebugConsole::shared().logs();
    ASSERT_FALSE(ring.isEmpty());
    for (const QString& w : words) {
        for (const auto& e : ring)
            EXPECT_FALSE(e.message.contains(w, Qt::CaseInsensitive)) << "[" << e.category.toStdString() << "] " << e.message.toStdString();
        EXPECT_FALSE(output.contains(w, Qt::CaseInsensitive)) << "\"" << w.toStdString() << "\" in the output:\n" << output.toStdString();
    }
}

namespace {

/// A dictation from the fake microphone to the fake delivery, the app in front being a browser
/// whose address the context holds.
void dictateInBrowser(const QString& spoken, const QString& address)
{
    FakeClock clock;
    FakeWorkspace workspace;
    workspace.front = FakeWorkspace::app(4343, "firefox");
    DictationFakes::FakeRecognizers recognizers;
    recognizers.parakeet = spoken;
    DictationFakes::FakeDelivery delivery;
    DictationContext context;
    context.detectedURL = address;
    context.targetAppBundleId = QStringLiteral("firefox");
    delivery.context = context;
    DictationEngine::SampleHandler feed;
    auto stops = std::make_shared<int>(0);
    DictationEngine::Dependencies d;
    d.clock = &clock;
    d.workspace = &workspace;
    d.recorder = [&](DictationEngine::SampleHandler handler) -> std::expected<std::unique_ptr<DictationEngine::Recorder>, DictationEngine::DictationError> {
        feed = handler;
        return std::make_unique<DictationFakes::FakeRecorder>(stops);
    };
    d.recognizers = recognizers.make();
    d.delivery = delivery.make();
    DictationEngine::Inputs inputs;
    inputs.includeClipboardContext = true; // the context is captured, the address with it
    DictationEngine engine([&] { return inputs; }, std::move(d));
    bool started = false;
    engine.startListening([&] { started = true; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return started && feed; }, std::chrono::seconds(10)));
    std::vector<float> tone(48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * float(std::sin(2 * M_PI * 440 * double(i) / 48000));
    feed(tone.data(), tone.size());
    bool stopped = false;
    engine.stopListening([&] { stopped = true; });
    ASSERT_TRUE(TestSupport::waitFor([&] {
        clock.advance(std::chrono::milliseconds(100));
        return stopped;
    }, std::chrono::seconds(20)));
    // Whether the first letter is made a capital depends on what earlier dictations left.
    EXPECT_EQ((delivery.typed.join(QString()) + delivery.pasted.join(QString())).toLower(), spoken.toLower());
}


/// Every entry under `root` (itself included) that others could read: folders not 0700,
/// files not 0600.
QStringList openEntries(const QString& root)
{
    QStringList out;
    if (!QFileInfo::exists(root))
        return {root + " (missing)"};
    if (FileModes::of(root) != 0700)
        out << QStringLiteral("%1 %2").arg(FileModes::of(root), 0, 8).arg(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const int wanted = info.isDir() && !info.isSymLink() ? 0700 : 0600;
        if (FileModes::of(path) != wanted)
            out << QStringLiteral("%1 %2").arg(FileModes::of(path), 0, 8).arg(path);
    }
    return out;
}

} // namespace

// Addresses, file names and voice names are the user's too: a dictation with a browser in
// front, a meeting and a subtitle exported under names the user chose, and reading aloud with
// voices the user named leave none of them in the console, on standard output or on standard
// error.
TEST(PrivacyRun, AddressesFileNamesAndVoiceNamesStayOutOfTheLogs)
{
    const QString address = QStringLiteral("https://private-clinic.example.org/patients/4711/records");
    const QString host = QStringLiteral("private-clinic.example.org");
    const QString meetingTitle = QStringLiteral("Quarterly review with Dr Okafor");
    const QString subtitleName = QStringLiteral("Holiday in Lisbon");
    const QString voiceName = QStringLiteral("Grandma Rosalind");
    const QString designedName = QStringLiteral("Velvet Narrator");
    const QString exports = AppPaths::documentsFolder() + "/Exports";
    DebugConsole::shared().clear();
    StdoutCapture capture(StdoutCapture::Streams::standardOutputAndError);

    dictateInBrowser(QStringLiteral("see you at the front desk"), address);

    MeetingStorage storage;
    MeetingRecording meeting;
    meeting.title = meetingTitle;
    storage.addMeeting(meeting);
    const auto exported = storage.exportMeeting(meeting, exports);
    ASSERT_TRUE(exported.has_value()) << exported.error().toStdString();
    EXPECT_TRUE(QFileInfo(*exported).fileName().startsWith("Quarterly review"));

    SubtitleProject subtitles;
    subtitles.title = subtitleName;
    subtitles.segments = {TranscriptionSegment{QUuid::createUuid(), QStringLiteral("Hello"), 0, 1, 1}};
    const auto subtitleFile = SubtitleExport::exportProject(
        subtitles, SubtitleFormat::srt, [&](const QString&) { return std::optional<QString>(exports + "/" + subtitleName + ".srt"); },
        [](const QString&) {});
    ASSERT_TRUE(subtitleFile.has_value());

    {
        ReadAloudEngine engine;
        ClonedVoice cloned;
        cloned.id = QUuid::createUuid();
        cloned.name = voiceName;
        cloned.referenceAudioPath = SpeechTestModels::speak(QStringLiteral("my reference voice"));
        DesignedVoice designed;
        designed.id = QUuid::createUuid();
        designed.name = designedName;
        designed.description = QStringLiteral("a warm, low voice");
        for (const VoiceOption& voice : {VoiceOption::cloned(cloned), VoiceOption::designed(designed)}) {
            bool done = false;
            engine.speak(QStringLiteral("Hello there"), voice, false, [&] { done = true; });
            TestSupport::waitFor([&] { return done || !engine.isReading(); }, std::chrono::seconds(30));
            engine.stop();
        }
    }
    TestSupport::waitFor([] { return !DebugConsole::shared().hasPendingPublication(); }, std::chrono::seconds(2));
    const QString output = capture.text();
    const auto& ring = DebugConsole::shared().logs();
    ASSERT_FALSE(ring.isEmpty());
    // The run did log about each of them, so the search below has something to look through.
    auto ringHas = [&](const QString& text) {
        return std::any_of(ring.begin(), ring.end(), [&](const auto& e) { return e.message.contains(text); });
    };
    EXPECT_TRUE(ringHas("Detected URL")) << "no log of the address at all";
    EXPECT_TRUE(ringHas("Meeting exported to"));
    EXPECT_TRUE(ringHas("Saved to"));
    EXPECT_TRUE(ringHas("voices cannot speak on this system"));
    for (const QString& secret : {address, host, meetingTitle, subtitleName, voiceName, designedName}) {
        for (const auto& e : ring)
            EXPECT_FALSE(e.message.contains(secret, Qt::CaseInsensitive)) << "[" << e.category.toStdString() << "] " << e.message.toStdString();
        EXPECT_FALSE(output.contains(secret, Qt::CaseInsensitive)) << "\"" << secret.toStdString() << "\" in the output";
    }
}

// With the umask most desktops have (022), a run through every store leaves nothing that
// another user could read: files 0600, folders 0700, under the app's data, settings and cache
// folders and its folder of transcripts; the field inspector's report is 0600 wherever it goes.
TEST(PrivacyRun, EveryStoreKeepsItsFilesPrivate)
{
    FileModes::OpenUmask umask;
    AppDelegate::preparePrivateFolders();

    // Settings and the history of dictations.
    SettingsStore::shared().setString(QStringLiteral("selectedLanguage"), QStringLiteral("en-US"));
    SettingsStore::shared().save();
    DictationHistory::shared().addEntry(QStringLiteral("a private note"), QStringLiteral("org.example.Editor"));
    // A dictation, saved as a transcript.
    dictateInBrowser(QStringLiteral("remember the dentist on monday"), QStringLiteral("https://mail.example.com"));
    // Meetings, their audio folder and the voices of their speakers.
    {
        MeetingStorage meetings;
        MeetingRecording meeting;
        meeting.title = QStringLiteral("Stand-up");
        meetings.addMeeting(meeting);
        meetings.waitForSaves();
        SpeakerDatabase speakers;
        speakers.save();
    }
    // The work journal. Its key is made and written on a thread of its own and the day's file
    // once the key is there: both are waited for, so the scan below sees them and runs while
    // nothing writes (a key written during the scan went from the listing before it was looked at).
    const QDateTime sampled = QDateTime::currentDateTimeUtc();
    WorkJournalStore::shared().append(WorkJournalSample{WorkJournalCoding::newID(), sampled, "Editor", "org.example.editor",
                                                        QStringLiteral("Budget 2026.ods"), std::nullopt});
    ASSERT_TRUE(TestSupport::waitFor([&] { return WorkJournalStore::shared().storedDayKeys().contains(WorkJournalStore::shared().dayKey(sampled)); },
                                     std::chrono::seconds(60)))
        << "the work journal was not written: " << WorkJournalStore::shared().lastError().value_or(QString()).toStdString();
    // The names learned while typing.
    UserEntityProfile::EntityLists learned;
    learned.people = {QStringLiteral("Amira Haddad")};
    learned.emails = {QStringLiteral("amira@example.com")};
    UserEntityProfile::shared().learnEntities(learned, QStringLiteral("org.example.mail"));
    UserEntityProfile::shared().flush();
    // Subtitles, documents, projects.
    SubtitleProject subtitles;
    subtitles.title = QStringLiteral("Lecture");
    SubtitleStorage::shared().add(subtitles);
    ParsedDocument document;
    document.title = QStringLiteral("Lease agreement");
    ASSERT_TRUE(DocumentStorage().writeDocument(document).has_value());
    Project project;
    project.name = QStringLiteral("Thesis");
    ProjectManager::shared().saveProject(project);
    // The assistant: a proposal, its log, the relay token.
    PendingAction proposal;
    proposal.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    proposal.title = QStringLiteral("Call the bank");
    proposal.createdAt = QDateTime::currentDateTimeUtc();
    PendingActionStore::shared().add(proposal);
    AssistantLogEntry entry;
    entry.id = proposal.id;
    entry.createdAt = entry.updatedAt = proposal.createdAt;
    entry.summary = QStringLiteral("Proposed a call");
    AssistantActivityLog::shared().add(entry);
    ASSERT_TRUE(MCPActionRelay::loadOrCreateToken(AppPaths::dataFolder() + "/" + MCPActionRelay::tokenFileName).has_value());
    // The shared sync file and the record store.
    CloudKeyValueStore sync(CloudKeyValueStore::defaultFilePath());
    sync.setString(QStringLiteral("userProfile"), QStringLiteral("likes short answers"));
    ASSERT_TRUE(ModelContainer::openStoreFile(ModelContainer::defaultStorePath()).has_value());
    // The field inspector's report, in the app's own folder for the user's files.
    const auto report = AXInspector::writeReport(QStringLiteral("selected: my PIN is 1234"), AXInspector::reportFolder(), QStringLiteral("Bank"),
                                                 QDateTime::currentDateTime());
    ASSERT_TRUE(report.has_value());
    EXPECT_TRUE(report->startsWith(FileSaveManager::shared().baseDirectory() + "/")) << report->toStdString();
    EXPECT_EQ(FileModes::of(*report), 0600);
    // The sync file's lock stays beside it, private.
    const QString lock = CloudKeyValueStore::defaultFilePath() + ".lock";
    ASSERT_TRUE(QFileInfo::exists(lock));
    EXPECT_EQ(FileModes::of(lock), 0600);

    QStringList open;
    for (const QString& folder : {AppPaths::dataFolder(), AppPaths::configFolder(), AppPaths::cacheFolder(),
                                  FileSaveManager::shared().subfolder(QStringLiteral("Transcripts")), AXInspector::reportFolder()})
        open += openEntries(folder);
    EXPECT_TRUE(open.isEmpty()) << open.join('\n').toStdString();
    // The run did reach every store.
    for (const char* expected : {"settings.json", "dictation_history.json", "meetings.json", "EntityProfile.json", "subtitles.json",
                                 "PendingActions.json", "ActivityLog.json", "agent-websocket-token", "default.store", "samples-*.journal",
                                 "journal-format"}) {
        bool found = false;
        for (const QString& root : {AppPaths::dataFolder(), AppPaths::configFolder()}) {
            QDirIterator it(root, {QString::fromLatin1(expected)}, QDir::Files, QDirIterator::Subdirectories);
            found = found || it.hasNext();
        }
        EXPECT_TRUE(found) << expected;
    }
    EXPECT_FALSE(QDir(FileSaveManager::shared().subfolder(QStringLiteral("Transcripts"))).entryList(QDir::Files).isEmpty());
}

// The speech runtime keeps nothing outside the app's folders: once ONNX Runtime's environment
// exists, it has written no usage database under the cache or the home folder.
TEST(PrivacyRun, TheSpeechRuntimeWritesNothingOutsideTheAppsFolders)
{
    ASSERT_TRUE(OnnxRuntimeSession::init());
    Ort::Env& env = OnnxRuntimeSession::env();
    (void)env;
    for (const QString& cache : {QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation), QDir::homePath() + "/.cache"})
        EXPECT_FALSE(QFileInfo::exists(cache + "/Microsoft")) << cache.toStdString() << "/Microsoft";
}

// The app's folders are logged with the home folder written as "~" (at every start the model
// manager names its folders, the diagnostics where the program lies, a dictation where its
// recording goes): the home folder's own
// path, which names the user, reaches neither the Debug Console nor the output.
TEST(PrivacyRun, TheHomeFolderIsNeverLogged)
{
    DebugConsole::shared().clear();
    StdoutCapture capture(StdoutCapture::Streams::standardOutputAndError);
    {
        ModelManager manager(SettingsStore::shared());
    }
    TextAccessibilityHelper::logPermissionDiagnostics();
    dictateInBrowser(QStringLiteral("meet me at noon"), QStringLiteral("https://example.com")); // its recording's folder is logged
    TestSupport::waitFor([] { return !DebugConsole::shared().hasPendingPublication(); }, std::chrono::seconds(2));
    const QString output = capture.text();
    EXPECT_TRUE(output.contains("[ModelManager] Models directory: ~/data/Halcyra/Models")) << output.toStdString();
    const auto& ring = DebugConsole::shared().logs();
    EXPECT_TRUE(std::any_of(ring.begin(), ring.end(), [](const auto& e) { return e.message.startsWith("Recording URL: ~/"); }));
    for (const QString& home : {QDir::homePath(), AppPaths::homeFolder()}) {
        EXPECT_FALSE(output.contains(home)) << home.toStdString() << " in the output";
        for (const auto& e : DebugConsole::shared().logs())
            EXPECT_FALSE(e.message.contains(home)) << "[" << e.category.toStdString() << "] " << e.message.toStdString();
    }
}
