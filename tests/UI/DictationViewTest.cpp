// The Dictation tab: its notes and pickers as tables, starting without the microphone, the
// transcript box's buttons and drops, and the file mode.

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "UI/MainWindow/DictationView.h"
#include "UI/Kit/PermissionBanner.h"
#include "Platform/DesktopSession.h"
#include "State/AppWiring.h"
#include "UI/MainWindow/STTModelPicker.h"
#include "UI/MainWindow/TranscriptBox.h"
#include "Meetings/DiarizedTranscript.h"
#include "Base/FileSaveManager.h"
#include "Subtitles/SubtitleGenerator.h"
#include "System/PermissionsManager.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <atomic>

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "Dictation/SpeechTestModels.h"
#include "Dictation/SpokenPhrases.h"

template <>
DictationView& ScreenWorld<DictationView>::open()
{
    view = std::make_unique<DictationView>(ScreenDependencies::dictationTab(*state), fakes.services());
    return *view;
}

namespace {
struct Tab : ScreenWorld<DictationView> {
    explicit Tab(bool mic = true, bool ax = true, bool input = true)
    {
        state->permissionStatus().setHasMicrophonePermission(mic);
        state->permissionStatus().setHasAccessibilityPermission(ax);
        state->permissionStatus().setHasInputMonitoringPermission(input);
        open().resize(900, 700);
        view->show();
    }
};

ModelDefinition stt(const QString& id, const QString& name)
{
    ModelDefinition m;
    m.id = id;
    m.name = name;
    m.category = ModelCategory::stt;
    return m;
}
}

TEST(DictationView, ModelNotesByModel)
{
    const std::pair<const char*, const char*> cases[] = {
        {"parakeet-tdt-v3", "bird.fill"}, {"parakeet-tdt-v2", "bird.fill"}, {"whisper-large-v3-turbo", "bolt.fill"},
        {"whisper-large-v3-mlx", "star.fill"}, {"whisper-small-mlx", "hare.fill"}, {"nemotron-streaming-en-560", nullptr}, {"unknown", nullptr},
    };
    for (const auto& [id, icon] : cases) {
        SCOPED_TRACE(id);
        const auto note = DictationView::modelInfo(id);
        ASSERT_EQ(note.has_value(), icon != nullptr);
        if (note) {
            EXPECT_EQ(note->icon, QString(icon));
            EXPECT_TRUE(Icons::has(note->icon));
        }
    }
}

TEST(DictationView, DropsEnterFileModeOnlyForTheFirstFileOfAKnownType)
{
    const std::pair<QStringList, bool> cases[] = {
        {{"/tmp/Interview.MP3"}, true},        // compared in lower case
        {{"/tmp/talk.flac"}, false},           // the open dialog takes it, a drop does not
        {{"/tmp/a.wav", "/tmp/b.txt", "/tmp/c.mp4"}, true},
        {{"/tmp/notes.txt", "/tmp/a.wav"}, false}, // only the first counts
        {{}, false},
    };
    for (const auto& [paths, entersFileMode] : cases) {
        SCOPED_TRACE(paths.join(",").toStdString());
        Tab tab;
        tab.view->handleFileDrop(paths);
        EXPECT_EQ(tab.view->audioFile().has_value(), entersFileMode);
        if (entersFileMode)
            EXPECT_EQ(*tab.view->audioFile(), paths.first());
    }
}

TEST(DictationView, StartingWithoutTheMicrophoneAsksForItAndStartsNothing)
{
    Tab tab(/*mic*/ false);
    tab.view->startButton()->click();
    ASSERT_NE(tab.view->permissionAlert(), nullptr);
    EXPECT_EQ(tab.view->permissionAlert()->windowTitle(), QString("Permission Required"));
    EXPECT_EQ(tab.view->permissionAlert()->text(),
              QString("Microphone permission is required for this feature. Please enable it in your desktop's settings."));
    EXPECT_FALSE(tab.state->dictationStatus().isListening());
    for (const auto& e : tab.world.logs())
        EXPECT_NE(e.message, QString("startDictation() called - defaulting to Direct mode"));
    // The banner shows the missing microphone above the content at the same time.
    ASSERT_NE(tab.view->permissionBanner(), nullptr);
    EXPECT_EQ(tab.view->permissionBanner()->rowWidgets().size(), 1);
    tab.view->permissionAlert()->buttons().first()->click();
    EXPECT_TRUE(tab.fakes.calls.contains("micSettings"));
}

TEST(DictationView, PermissionChecksNeverHoldUpTheWindow)
{
    // The microphone probe opens a stream on the sound server and the accessibility probe asks
    // the accessibility bus: when that process is busy a check takes up to a second. The tab
    // checks when it appears and whenever the app comes back to the front (each time another
    // app closes), always off the window's thread.
    QThread* const windowThread = QThread::currentThread();
    std::atomic<int> runs = 0, onWindowThread = 0;
    const auto probe = [&]() -> QString {
        ++runs;
        if (QThread::currentThread() == windowThread)
            ++onWindowThread;
        return {};
    };
    PermissionsManager permissions({probe, probe, probe, probe, probe});
    runs = 0;
    onWindowThread = 0;
    QSignalSpy applied(&permissions, &PermissionsManager::permissionRead); // three per finished check
    AppStateWorld world;
    ServiceCalls fakes;
    ScreenServices services = fakes.services();
    services.checkPermissions = [&] { permissions.checkAllPermissions(); };
    services.checkPermissionsInBackground = [&] { permissions.checkAllPermissionsInBackground(); };
    DictationView view(ScreenDependencies::dictationTab(world.make()), services);
    ASSERT_TRUE(TestSupport::waitFor([&] { return applied.count() == 3; })) << "the check when the tab appears";
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(TestSupport::waitFor([&] { return applied.count() == 6; })) << "the check when the app is back in front";
    EXPECT_EQ(runs, 10);
    EXPECT_EQ(onWindowThread, 0) << "probes ran on the window's thread";
}

TEST(DictationView, ListeningSwapsTheTitleAndTheButtons)
{
    Tab tab;
    EXPECT_EQ(tab.view->title(), QString("Press Right Ctrl (hold/2x) to dictate"));
    EXPECT_TRUE(tab.view->startButton()->isEnabled());
    EXPECT_FALSE(tab.view->stopButton()->isEnabled());
    tab.state->dictationStatus().setIsListening(true);
    EXPECT_EQ(tab.view->title(), QString("Listening..."));
    EXPECT_FALSE(tab.view->startButton()->isEnabled());
    EXPECT_TRUE(tab.view->stopButton()->isEnabled());
}

// On Wayland the desktop's own shortcut runs dictation: the title names the keys it holds (KDE
// Plasma's portal), or the shortcut itself where the desktop does not tell them (sway, GNOME),
// never the key Quorvel would watch under X11.
TEST(DictationView, TheTitleNamesTheShortcutThatActsOnThisDesktop)
{
    const struct {
        const char* desktop;
        std::optional<QString> desktopKeys;
        const char* title;
    } cases[] = {{"X11", std::nullopt, "Press Right Ctrl (hold/2x) to dictate"},
                 {"KDE Plasma", QStringLiteral("Ctrl+Shift+D"), "Press Ctrl+Shift+D to dictate"},
                 {"sway or GNOME", QString(), "Press your dictation shortcut to dictate"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        AppStateWorld world;
        ServiceCalls fakes;
        ScreenServices services = fakes.services();
        if (c.desktopKeys)
            services.shortcutOnWayland = [&c](HotkeyManager::Hotkey) { return c.desktopKeys; };
        DictationView view(ScreenDependencies::dictationTab(world.make()), services);
        EXPECT_EQ(view.title().toStdString(), c.title);
    }
}

TEST(DictationView, TheBoxShowsTheTranscriptAndItsActionsActOnTheState)
{
    Tab tab;
    TranscriptBox* box = tab.view->transcriptBox();
    EXPECT_FALSE(box->buttonsVisible()); // empty and not hovered
    tab.view->copyTranscript();
    EXPECT_TRUE(tab.fakes.clipboard.isEmpty()); // an empty transcript copies nothing
    tab.view->saveTranscript();
    EXPECT_FALSE(tab.fakes.calls.contains("save:dictation.txt"));

    tab.state->dictationStatus().setCurrentTranscript("hello world");
    EXPECT_EQ(box->transcript(), QString("hello world"));
    EXPECT_TRUE(box->buttonsVisible());
    box->button("Copy")->click();
    EXPECT_EQ(tab.fakes.clipboard, QString("hello world"));
    box->button("Save")->click();
    EXPECT_TRUE(tab.fakes.calls.contains("save:dictation.txt"));
    box->button("Clear")->click();
    EXPECT_TRUE(tab.state->dictationStatus().currentTranscript().isEmpty());
    EXPECT_EQ(tab.state->meetingState().diarizedTranscript(), nullptr);
    EXPECT_FALSE(box->button("Copy")->isEnabled());
}

TEST(DictationView, TheBoxOutlineFollowsDragAndListening)
{
    EXPECT_EQ(TranscriptBox::outline(true, true), TranscriptBox::Outline::dragging);
    EXPECT_EQ(TranscriptBox::outline(false, true), TranscriptBox::Outline::listening);
    EXPECT_EQ(TranscriptBox::outline(false, false), TranscriptBox::Outline::plain);
}

// The app's first permission check runs off the main thread. Until it is back the tab does not
// claim that anything is missing: no banner, and Start asks for the microphone instead of
// refusing. The check's answer then shows, even when it changes none of the flags.
TEST(DictationView, NothingIsSaidMissingWhileTheFirstCheckIsOnItsWay)
{
    std::atomic<bool> released{false};
    const auto missing = [&]() -> QString {
        while (!released)
            QThread::msleep(5);
        return QStringLiteral("not here");
    };
    PermissionsManager permissions({missing, missing, missing, missing, missing}, PermissionsManager::FirstCheck::inBackground);
    AppStateWorld world;
    AppState& state = world.make();
    const auto wiring = wirePermissions(state, permissions);
    EXPECT_TRUE(state.permissionStatus().permissionsPending());
    ServiceCalls fakes;
    DictationView view(ScreenDependencies::dictationTab(state), fakes.services());
    view.show();
    EXPECT_EQ(view.permissionBanner(), nullptr) << "a banner before anything was checked";
    released = true;
    ASSERT_TRUE(TestSupport::waitFor([&] { return !state.permissionStatus().permissionsPending(); }));
    ASSERT_NE(view.permissionBanner(), nullptr) << "the check found all three missing";
    EXPECT_EQ(view.permissionBanner()->rowWidgets().size(), 3);
    for (const auto& c : wiring)
        QObject::disconnect(c);
}

TEST(DictationView, FileModeHidesTheBannerAndClearReturnsToDictation)
{
    Tab tab(/*mic*/ false, /*ax*/ false);
    ASSERT_NE(tab.view->permissionBanner(), nullptr);
    tab.fakes.chosenFile = "/tmp/Lecture.m4a";
    tab.view = std::make_unique<DictationView>(ScreenDependencies::dictationTab(*tab.state), tab.fakes.services());
    tab.view->show();
    tab.view->selectAudioFile();
    EXPECT_EQ(tab.view->audioFile(), std::optional<QString>("/tmp/Lecture.m4a"));
    EXPECT_EQ(tab.view->permissionBanner(), nullptr);
    const QStringList shown = texts(tab.view.get());
    EXPECT_TRUE(shown.contains("Lecture.m4a"));
    EXPECT_TRUE(shown.contains("Ready to transcribe"));
    EXPECT_TRUE(tab.view->findChild<QAbstractButton*>("transcribe")->isEnabled());
    tab.view->findChild<QAbstractButton*>("closeFile")->click();
    EXPECT_FALSE(tab.view->audioFile().has_value());
    EXPECT_NE(tab.view->permissionBanner(), nullptr);
}

namespace {
/// A file tab whose transcriber answers when the test says so.
struct FileTab : Tab {
    std::function<void(std::expected<SubtitleGenerator::Segments, QString>)> pending;
    QStringList transcribed;
    explicit FileTab(const QString& file)
    {
        fakes.chosenFile = file;
        view = std::make_unique<DictationView>(ScreenDependencies::dictationTab(*state), servicesWithTranscriber());
        view->show();
        view->selectAudioFile();
    }
    ScreenServices servicesWithTranscriber()
    {
        ScreenServices s = fakes.services();
        s.makeSubtitleGenerator = [this](QObject* parent) {
            return new SubtitleGenerator(
                [this](const QString& path, std::function<void(std::expected<SubtitleGenerator::Segments, QString>)> done) {
                    transcribed << path;
                    pending = done;
                },
                [](const QString&) -> std::expected<double, QString> { return 12.0; }, parent);
        };
        return s;
    }
    QAbstractButton* mainButton() const { return view->findChild<QAbstractButton*>("transcribe"); }
    void transcribe()
    {
        mainButton()->click();
        ASSERT_TRUE(TestSupport::waitFor([&] { return bool(pending); }));
    }
    void answer(std::expected<SubtitleGenerator::Segments, QString> result)
    {
        auto done = std::exchange(pending, nullptr);
        done(result);
    }
};
SubtitleGenerator::Segments segments(const QStringList& texts)
{
    SubtitleGenerator::Segments out;
    for (const QString& t : texts)
        out.append(TimedSegment{t, 0, 1, {}});
    return out;
}
}

TEST(DictationView, VideosGoThroughTheVideoPathByLowerCasedExtension)
{
    for (const auto& [file, video] : {std::pair{"Interview.mov", true}, {"Interview.MOV", true}, {"clip.mkv", true}, {"Lecture.mp3", false},
                                      {"Lecture.m4a", false}, {"talk.flac", false}})
        EXPECT_EQ(DictationView::isVideo(file), video) << file;
    for (const auto& [progress, text] : {std::pair{0.426, "42%"}, {0.999, "99%"}, {1.0, "100%"}, {std::nan(""), "0%"}})
        EXPECT_EQ(DictationView::progressPercent(progress), QString(text)) << progress;
}

TEST(DictationView, AFileIsTranscribedJoinedAndSavedIntoTranscripts)
{
    // A real video: its audio is extracted through FFmpeg before the transcriber hears it.
    const QString video = QDir(TestSupport::homeFolder()).filePath("Interview.mov");
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-y", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-f", "lavfi",
                                           "-i", "color=c=black:s=32x32:d=2", "-shortest", "-c:v", "mpeg4", "-c:a", "aac", video}),
              0);
    FileTab tab(video);
    tab.transcribe();
    EXPECT_EQ(tab.mainButton()->text(), QString("Transcribing..."));
    EXPECT_FALSE(tab.mainButton()->isEnabled());
    tab.answer(segments({"Hello", "there", "again."}));
    EXPECT_EQ(tab.view->fileTranscript(), QString("Hello there again."));
    EXPECT_EQ(tab.mainButton()->text(), QString("Re-transcribe"));

    // Saved at once as <name>_<date and time>.txt in the export folder's transcripts.
    const QString saved = tab.view->savedNoticePath();
    ASSERT_FALSE(saved.isEmpty());
    const QFileInfo info(saved);
    EXPECT_EQ(info.absolutePath(), QFileInfo(FileSaveManager::shared().subfolder("Transcripts")).absoluteFilePath());
    EXPECT_TRUE(QRegularExpression("^Interview_\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}\\.txt$").match(info.fileName()).hasMatch()) << info.fileName().toStdString();
    QFile file(saved);
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther), QFileDevice::Permissions());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QString("Hello there again."));
    EXPECT_TRUE(texts(tab.view.get()).contains("Added to Library: " + info.fileName()));
    buttonNamed(tab.view.get(), "Show in File Manager")->click();
    EXPECT_TRUE(tab.fakes.calls.contains("reveal:" + saved));
    buttonNamed(tab.view.get(), "View in Library")->click();
    EXPECT_EQ(tab.state->windowState().selectedTab(), AppTab::library);

    // The box's own Clear keeps the file; the mode's Clear ends it.
    tab.view->clearFileTranscript();
    EXPECT_TRUE(tab.view->audioFile().has_value());
    EXPECT_EQ(tab.mainButton()->text(), QString("Transcribe"));
    tab.view->closeFile();
    EXPECT_FALSE(tab.view->audioFile().has_value());
    EXPECT_TRUE(tab.view->generator()->segments().isEmpty());
}

TEST(DictationView, AFailedOrEmptyTranscriptionSavesNothingAndOffersTranscribeAgain)
{
    const QDir transcripts(FileSaveManager::shared().subfolder("Transcripts"));
    for (const auto& result : {std::expected<SubtitleGenerator::Segments, QString>(std::unexpected(QString("no model"))),
                               std::expected<SubtitleGenerator::Segments, QString>(SubtitleGenerator::Segments{})}) {
        FileTab tab("/tmp/Lecture.mp3");
        tab.transcribe();
        tab.answer(result);
        EXPECT_TRUE(tab.view->fileTranscript().isEmpty());
        EXPECT_EQ(tab.mainButton()->text(), QString("Transcribe"));
        EXPECT_TRUE(tab.mainButton()->isEnabled());
        EXPECT_TRUE(tab.view->savedNoticePath().isEmpty());
        EXPECT_TRUE(transcripts.entryList(QDir::Files).isEmpty());
    }
}

TEST(DictationView, AFileHeardByTheSystemRecognizerSaysSoBesideItsTranscript)
{
    // No speech model on disk: the tab's own generator hears real speech with pocketsphinx, and
    // the result says so while the picker still names Parakeet.
    const QString speech = SpeechTestModels::speak(QString::fromLatin1(SpokenPhrases::niceWeather.spoken));
    Tab tab;
    tab.fakes.chosenFile = speech;
    ScreenServices services = tab.fakes.services();
    services.makeSubtitleGenerator = nullptr; // the tab's own generator and recognizer
    tab.view = std::make_unique<DictationView>(ScreenDependencies::dictationTab(*tab.state), services);
    tab.view->show();
    tab.view->selectAudioFile();
    ASSERT_TRUE(tab.view->audioFile().has_value());
    tab.view->findChild<QAbstractButton*>("transcribe")->click();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !tab.view->fileTranscript().isEmpty(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(tab.view->fileTranscript().contains(SpokenPhrases::niceWeather.heard)) << tab.view->fileTranscript().toStdString();
    QWidget* note = tab.view->findChild<QWidget*>("recognizerNote");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisibleTo(tab.view.get()));
    EXPECT_TRUE(texts(note).join(" ").contains("pocketsphinx, the basic system recognizer")) << texts(note).join(" | ").toStdString();
    buttonNamed(note, "Get a Speech Model")->click();
    EXPECT_EQ(tab.state->windowState().selectedTab(), AppTab::models);

    // Parakeet, or a transcriber that names no engine, needs no note.
    for (const char* engine : {"Parakeet", ""})
        EXPECT_FALSE(DictationView::recognizerNote(engine).has_value()) << engine;
    EXPECT_TRUE(DictationView::recognizerNote("pocketsphinx").has_value());
    // Cleared, the note goes with the result.
    tab.view->clearFileTranscript();
    EXPECT_FALSE(note->isVisibleTo(tab.view.get()));
}

TEST(PermissionBanner, OneRowPerMissingPermissionMicrophoneFirst)
{
    struct Case {
        bool mic, ax, input;
        QStringList titles;
    };
    const Case cases[] = {
        {true, true, true, {}},
        {true, false, true, {"Accessibility Access Required"}},
        {false, true, false, {"Microphone Access Required", "Input Monitoring Required"}},
        {false, false, false, {"Microphone Access Required", "Accessibility Access Required", "Input Monitoring Required"}},
    };
    for (const Case& c : cases) {
        QStringList titles;
        for (const auto& row : PermissionBanner::rows(c.mic, c.ax, c.input)) {
            titles << row.title;
            EXPECT_TRUE(Icons::has(row.icon)) << row.icon.toStdString();
        }
        EXPECT_EQ(titles, c.titles);
    }
    // The accessibility row says what accessibility does on that desktop: never the hotkeys.
    const auto session = [](std::initializer_list<std::pair<const char*, const char*>> vars) {
        QProcessEnvironment env;
        for (auto [k, v] : vars)
            env.insert(QString::fromLatin1(k), QString::fromLatin1(v));
        return DesktopSession::fromEnvironment(env);
    };
    const std::pair<DesktopSession, const char*> descriptions[] = {
        {session({{"DISPLAY", ":0"}}), "Enable accessibility for reading selected text and the text at the caret"},
        {session({{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "GNOME"}}), "Enable accessibility for inserting text at the caret"},
    };
    for (const auto& [desktop, description] : descriptions) {
        const QList<PermissionBanner::Row> rows = PermissionBanner::rows(true, false, true, desktop);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.front().description.toStdString(), description);
    }
    ServiceCalls fakes;
    const ScreenServices s = fakes.services();
    PermissionBanner banner(false, false, false, {s.requestMicrophone, s.requestAccessibility, s.openInputMonitoringSettings});
    for (DictationPermissionRow* row : banner.rowWidgets())
        buttonNamed(row, "Enable")->click();
    EXPECT_EQ(fakes.calls, QStringList({"mic", "accessibility", "input"}));
}

TEST(PermissionBanner, ThePercentageIsCutNotRounded)
{
    const std::pair<double, const char*> cases[] = {{0.999, "99%"}, {0, "0%"}, {1, "100%"}, {0.426, "42%"}, {1.5, "100%"}, {std::nan(""), "0%"}};
    for (const auto& [progress, text] : cases)
        EXPECT_EQ(ModelDownloadBanner::percentText(progress), QString(text)) << progress;
    EXPECT_EQ(ModelDownloadBanner::statusText(""), QString("Loading model..."));
}

TEST(STTModelPicker, ParakeetAndNemotronAlwaysDownloadedWhisperInCatalogueOrder)
{
    const QList<ModelDefinition> catalogue{stt("parakeet-tdt-v3", "Parakeet V3"), stt("parakeet-tdt-v2", "Parakeet V2"),
                                           stt("whisper-large-v3-turbo", "Whisper Turbo"), stt("whisper-small-mlx", "Whisper Small"),
                                           stt("nemotron-streaming-en-560", "Nemotron")};
    auto headers = [](const QList<STTModelPicker::Group>& groups) {
        QStringList out;
        for (const auto& g : groups)
            out << g.header;
        return out;
    };
    EXPECT_EQ(headers(STTModelPicker::groups(catalogue, {})), QStringList({"Parakeet (Ultra-Fast)", "Nemotron (Streaming)"}));
    // Downloaded in the other order, listed in catalogue order; V2 never offered.
    const auto groups = STTModelPicker::groups(catalogue, {"whisper-small-mlx", "whisper-large-v3-turbo", "parakeet-tdt-v2"});
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[2].options.size(), 2);
    EXPECT_EQ(groups[2].options[0].id, QString("whisper-large-v3-turbo"));
    EXPECT_EQ(groups[2].options[1].id, QString("whisper-small-mlx"));

    const std::tuple<const char*, const char*, bool> icons[] = {{"nemotron-streaming-ml-2240", "bolt.fill", true},
                                                                 {"parakeet-tdt-v3", "bird.fill", true},
                                                                 {"whisper-small-mlx", "waveform", false},
                                                                 {"deleted-model", "waveform", false}};
    for (const auto& [id, icon, accent] : icons)
        EXPECT_EQ(STTModelPicker::icon(id), std::make_pair(QString(icon), accent)) << id;
}

TEST(STTModelPicker, ChoosingWritesTheSettingAnUnknownIdMarksNothing)
{
    AppStateWorld world;
    AppState& state = world.make();
    state.modelSelection().setSelectedSTTModel("deleted-model");
    STTModelPicker picker(state.modelSelection());
    EXPECT_EQ(picker.menu()->currentIndex(), -1);
    EXPECT_EQ(state.modelSelection().selectedSTTModel(), QString("deleted-model"));
    const int nemotron = picker.menu()->findData("nemotron-streaming-ml-2240");
    ASSERT_GE(nemotron, 0);
    picker.menu()->setCurrentIndex(nemotron);
    emit picker.menu()->activated(nemotron);
    EXPECT_EQ(state.modelSelection().selectedSTTModel(), QString("nemotron-streaming-ml-2240"));
    EXPECT_EQ(picker.iconName(), QString("bolt.fill"));
}

TEST(TranscriptBox, OnlyLocalFilesDroppedOnAnEmptyBoxReachTheOwner)
{
    QList<QStringList> drops;
    TranscriptBox box({{}, {}, {}, {}, [&](const QStringList& paths) { drops << paths; }});
    box.resize(500, 300);
    auto drop = [&](const QList<QUrl>& urls) {
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&box, &enter);
        const bool dragging = box.isDraggingFile();
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&box, &dropped);
        return std::make_pair(dragging, dropped.isAccepted());
    };
    // Several files: all local ones reach the owner in one call; remote addresses never do.
    EXPECT_EQ(drop({QUrl::fromLocalFile("/tmp/a.mp3"), QUrl("https://example.com/b.mp3"), QUrl::fromLocalFile("/tmp/c.wav")}), std::make_pair(true, true));
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops[0], QStringList({"/tmp/a.mp3", "/tmp/c.wav"}));
    EXPECT_EQ(drop({QUrl("https://example.com/b.mp3")}), std::make_pair(false, false));
    // A box that holds a transcript refuses the drop.
    box.setTranscript("kept", false);
    EXPECT_EQ(drop({QUrl::fromLocalFile("/tmp/a.mp3")}).second, false);
    EXPECT_EQ(drops.size(), 1);
    EXPECT_FALSE(box.isDraggingFile());
}

TEST(DictationView, FollowsTheAppsDiarizedTranscript)
{
    Tab tab;
    auto diarized = std::make_shared<DiarizedTranscript>();
    diarized->speakers = {Speaker("speaker_0", QStringLiteral("Ana"), 0), Speaker("speaker_1", std::nullopt, 1)};
    DiarizedSegment line;
    line.speaker = diarized->speakers[0];
    line.text = "Meet me at nine.";
    diarized->segments = {line};
    tab.state->meetingState().setDiarizedTranscript(diarized);
    const auto labels = [&] {
        QStringList out;
        if (auto* view = tab.view->transcriptBox()->diarizedView())
            for (auto* label : view->findChildren<QLabel*>())
                out << label->text();
        return out.join('|');
    };
    EXPECT_TRUE(labels().contains("Ana")) << labels().toStdString();
    EXPECT_TRUE(labels().contains("Meet me at nine.")) << labels().toStdString();

    // Cleared: the speakers' view goes.
    tab.state->meetingState().setDiarizedTranscript(nullptr);
    EXPECT_FALSE(labels().contains("Meet me at nine."));
}

// The hint says how the hotkey is used on this desktop: where a desktop shortcut only runs a
// command (GNOME on Wayland), a press starts and a second press ends; elsewhere it is held.
TEST(DictationView, TheHotkeyHintFollowsWhatTheDesktopPasses)
{
    const auto env = [](std::initializer_list<std::pair<const char*, const char*>> vars) {
        QProcessEnvironment e;
        for (const auto& [k, v] : vars)
            e.insert(k, v);
        return e;
    };
    const struct {
        const char* what;
        QProcessEnvironment env;
        bool held;
    } cases[] = {
        {"X11", env({{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}), true},
        {"GNOME on Wayland", env({{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "GNOME"}}), false},
        {"KDE", env({{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "KDE"}}), true},
        {"sway", env({{"WAYLAND_DISPLAY", "wayland-1"}, {"SWAYSOCK", "/run/sway.sock"}}), true},
    };
    for (const auto& c : cases) {
        const QString hint = DictationView::hotkeyHint(DesktopSession::fromEnvironment(c.env).hotkeyRoute());
        EXPECT_EQ(hint.startsWith("Hold"), c.held) << c.what << ": " << hint.toStdString();
        EXPECT_EQ(hint.contains("release"), c.held) << c.what;
    }
}
