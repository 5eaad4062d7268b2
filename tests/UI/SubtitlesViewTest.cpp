// The Subtitles screen offscreen: media import (video and audio by extension, drops, a rename
// during generation kept, failures), search and deletion, the editor's changes, the Live page's
// panels, and the overlay's status rules; then screenshots of the tab, the editor, the Live page
// and the overlay on the real X server.

#include "Base/Theme.h"
#include "Platform/AudioFile.h"
#include "Speech/SileroVADProcessor.h"
#include "Subtitles/LiveSubtitleEngine.h"
#include "Subtitles/SubtitleGenerator.h"
#include "Subtitles/SubtitleOverlayView.h"
#include "Subtitles/SubtitleStorage.h"
#include "UI/Subtitles/LiveSubtitleView.h"
#include "UI/Subtitles/SubtitleDetailView.h"
#include "UI/Subtitles/SubtitleRows.h"
#include "UI/Subtitles/SubtitlesView.h"

#include "Subtitles/LiveTestWorld.h"

#include <QDir>
#include <QAbstractButton>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTest>
#include <QUrl>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "Screenshots.h"
#include "TestSupport.h"

namespace {
struct NoCapture : SystemAudioCapture {
    Failure failure;
    explicit NoCapture(Failure f) : failure(f) {}
    void start(FrameHandler, Started started) override { started(std::unexpected(failure)); }
    void stop() override {}
};

QString tone(const QString& name, double seconds)
{
    std::vector<float> samples(size_t(16000 * seconds));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * float(std::sin(double(i) * 0.05));
    const QString path = QDir(TestSupport::homeFolder()).filePath(name);
    EXPECT_TRUE(AudioFile::writePcm16Wav(path, samples, 16000).has_value());
    return path;
}

struct Screen {
    SubtitleStorage storage{QDir(TestSupport::homeFolder()).filePath("screen-store")};
    SileroVADProcessor vad{SileroVADConfig{}, []() -> std::expected<std::unique_ptr<VoiceActivityModel>, QString> {
                               return std::unexpected(QStringLiteral("none"));
                           }};
    SystemAudioCapture::Failure captureFailure = SystemAudioCapture::Failure::noAccess;
    std::unique_ptr<LiveSubtitleEngine> engine;
    QStringList heard;
    std::function<void(std::expected<SubtitleGenerator::Segments, QString>)> pending;
    bool hold = false;
    std::optional<QString> failWith;
    std::unique_ptr<SubtitlesView> view;

    Screen()
    {
        LiveSubtitleDependencies c;
        c.makeCapture = [this] { return std::make_unique<NoCapture>(captureFailure); };
        c.vad = &vad;
        c.storage = &storage;
        engine = std::make_unique<LiveSubtitleEngine>(LiveSubtitleConfig{}, c);
        SubtitlesView::Dependencies s;
        s.confirmDelete = [] { return true; };
        s.makeGenerator = [this](QObject* parent) {
            return new SubtitleGenerator(
                [this](const QString& path, std::function<void(std::expected<SubtitleGenerator::Segments, QString>)> done) {
                    heard << path;
                    if (failWith)
                        done(std::unexpected(*failWith));
                    else if (hold)
                        pending = std::move(done);
                    else
                        done(SubtitleGenerator::Segments{{"Hello there.", 0.5, 1.5, {}}, {"Second line.", 2, 3, {}}});
                },
                {}, parent);
        };
        view = std::make_unique<SubtitlesView>(storage, *engine, s);
        view->resize(1100, 720);
    }
    bool idle() { return TestSupport::waitFor([&] { return !view->generator()->isProcessing(); }, std::chrono::seconds(20)); }
};
}

TEST(SubtitlesScreen, ImportedMediaBecomesAStoredProjectThatKeepsARename)
{
    Screen s;
    s.hold = true;
    const QString audio = tone("Weekly talk.wav", 2.0);
    s.view->importMedia(audio);
    ASSERT_EQ(s.storage.projects().size(), 1);
    const SubtitleProject created = s.storage.projects()[0];
    EXPECT_EQ(created.title, QStringLiteral("Weekly talk"));
    EXPECT_EQ(created.processingState, SubtitleProject::ProcessingState::processing);
    EXPECT_NEAR(created.sourceDuration, 2.0, 0.01);
    EXPECT_EQ(s.view->selectedProject(), std::optional<QUuid>(created.id));
    EXPECT_EQ(s.view->content()->currentWidget(), s.view->editor());

    // Renamed while it is generated; the user also opens nothing else.
    ASSERT_TRUE(TestSupport::waitFor([&] { return bool(s.pending); }));
    s.view->editor()->commitTitle(QStringLiteral("Renamed talk"));
    s.pending(SubtitleGenerator::Segments{{"Hello there.", 0.5, 1.5, {}}});
    ASSERT_TRUE(s.idle());
    const SubtitleProject done = *s.storage.project(created.id);
    EXPECT_EQ(done.title, QStringLiteral("Renamed talk")); // the rename survives the outcome
    EXPECT_EQ(done.processingState, SubtitleProject::ProcessingState::completed);
    EXPECT_DOUBLE_EQ(done.processingProgress, 1.0);
    ASSERT_EQ(done.segments.size(), 1);
    EXPECT_EQ(s.view->editor()->segmentCount(), 1);
    EXPECT_TRUE(s.view->editor()->exportButton()->isEnabled());
    // The next launch reads the project back, although its file's name has a space.
    {
        SubtitleStorage nextLaunch(QDir(TestSupport::homeFolder()).filePath("screen-store"));
        ASSERT_TRUE(nextLaunch.project(created.id).has_value());
        EXPECT_EQ(nextLaunch.project(created.id)->sourcePath(), audio);
        EXPECT_FALSE(nextLaunch.setAsidePath().has_value());
    }

    // A failing generation leaves the project failed, with no segments.
    s.hold = false;
    s.failWith = QStringLiteral("no model");
    s.view->importMedia(tone("broken.wav", 1.5));
    ASSERT_TRUE(s.idle());
    EXPECT_EQ(s.storage.projects()[0].processingState, SubtitleProject::ProcessingState::failed);
    EXPECT_TRUE(s.storage.projects()[0].segments.isEmpty());
    EXPECT_FALSE(s.view->editor()->exportButton()->isEnabled());
    // The reason and what to do are where the user looks: on the project and in its list row.
    const QString said = s.view->editor()->emptyText();
    EXPECT_TRUE(said.contains("no model") && said.contains("Settings → Models")) << said.toStdString();
    QStringList rowTexts;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the rows of earlier states
    for (QLabel* l : s.view->projectList()->findChildren<QLabel*>())
        if (l->isVisibleTo(s.view->projectList()))
            rowTexts << l->text();
    EXPECT_TRUE(rowTexts.join("|").contains("Failed")) << rowTexts.join("|").toStdString();
    EXPECT_FALSE(rowTexts.join("|").contains("0 segments")) << rowTexts.join("|").toStdString();
}

TEST(SubtitlesScreen, DropsChooseTheFirstFileAndItsKind)
{
    Screen s;
    EXPECT_FALSE(SubtitlesView::isAudio("/m/Movie.MOV"));
    EXPECT_TRUE(SubtitlesView::isAudio("/m/song.AAC"));
    EXPECT_FALSE(SubtitlesView::isAudio("/m/take.flac")); // not a drop extension: treated as video
    EXPECT_TRUE(s.view->handleDrop({QUrl::fromLocalFile("/m/notes.txt")}));
    EXPECT_TRUE(s.storage.projects().isEmpty());
    const QString first = tone("first.wav", 1.5), second = tone("second.wav", 1.5);
    EXPECT_TRUE(s.view->handleDrop({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)}));
    ASSERT_TRUE(s.idle());
    EXPECT_EQ(s.heard, QStringList{first});
    EXPECT_EQ(s.storage.projects().size(), 1);
    EXPECT_TRUE(s.view->handleDrop({}));
    // A file that cannot be read makes no project.
    EXPECT_TRUE(s.view->handleDrop({QUrl::fromLocalFile("/m/missing.mp4")}));
    EXPECT_EQ(s.storage.projects().size(), 1);
}

TEST(SubtitlesScreen, SearchEditAndDelete)
{
    Screen s;
    s.view->importMedia(tone("Budget.wav", 1.5));
    ASSERT_TRUE(s.idle());
    EXPECT_EQ(s.view->projectList()->count(), 1);
    s.view->setSearch(QStringLiteral("nothing like it"));
    EXPECT_EQ(s.view->projectList()->count(), 0);
    EXPECT_TRUE(s.view->sidebarDropZone()->isVisibleTo(s.view.get()));
    s.view->setSearch(QStringLiteral("second line"));
    EXPECT_EQ(s.view->projectList()->count(), 1);

    SubtitleDetailView* editor = s.view->editor();
    editor->editSegment(0, QStringLiteral("Hello again."));
    editor->deleteSegment(1);
    const SubtitleProject p = s.storage.projects()[0];
    ASSERT_EQ(p.segments.size(), 1);
    EXPECT_EQ(p.segments[0].text, QStringLiteral("Hello again."));

    editor->deleteProject();
    EXPECT_TRUE(s.storage.projects().isEmpty());
    EXPECT_FALSE(s.view->selectedProject().has_value());
    EXPECT_EQ(s.view->content()->currentWidget(), s.view->startPage());
}

TEST(SubtitlesScreen, TheEditorShowsLongTitlesAndSegmentTextsWholeAndEditsOneAtATime)
{
    Screen s;
    s.view->show();
    s.view->importMedia(tone("Budget.wav", 1.5));
    ASSERT_TRUE(s.idle());
    SubtitleProject p = s.storage.projects()[0];
    const QString longText = QStringLiteral("and that is why the budget meeting moved to Thursday afternoon, after everyone had looked at the "
                                            "numbers from the last quarter once more and agreed on the plan");
    p.title = QStringLiteral("The weekly planning meeting of the whole team about the budget for the next quarter and the hiring plan");
    p.segments[0].text = longText;
    s.storage.update(p);
    SubtitleDetailView* editor = s.view->editor();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TestSupport::pump(std::chrono::milliseconds(50));
    auto whole = [](QLabel* l) { return l->isVisible() && l->heightForWidth(l->width()) <= l->height() + 1; };
    EXPECT_TRUE(whole(editor->titleLabel())) << "the title is cut";
    EXPECT_EQ(editor->titleLabel()->text(), p.title);
    QLabel* text = nullptr;
    for (QLabel* l : editor->segmentList()->findChildren<QLabel*>("segmentText"))
        if (l->isVisible() && l->text() == longText)
            text = l;
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(whole(text)) << "the segment's text is cut: " << text->height() << " of " << text->heightForWidth(text->width());
    EXPECT_GT(text->width(), editor->width() / 2) << "the text column does not take the room";
    for (QLabel* time : editor->segmentList()->findChildren<QLabel*>("segmentTime"))
        if (time->isVisible())
            EXPECT_LE(time->fontMetrics().horizontalAdvance(time->text()), time->width()) << time->text().toStdString() << " is cut";

    // The text opens a field of its own; a second row's pencil moves the editing without storing.
    auto openField = [&]() -> QLineEdit* {
        for (QLineEdit* f : editor->segmentList()->findChildren<QLineEdit*>("segmentField"))
            if (f->isVisibleTo(editor))
                return f;
        return nullptr;
    };
    editor->setEditingSegment(p.segments[0].id);
    QLineEdit* field = openField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), longText);
    field->setText(QStringLiteral("dropped"));
    editor->setEditingSegment(p.segments[1].id);
    EXPECT_EQ(s.storage.projects()[0].segments[0].text, longText);
    field = openField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("Second line."));
    field->setText(QString());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(s.storage.projects()[0].segments[1].text, QString()) << "an empty text is stored as typed";
    EXPECT_FALSE(editor->editingSegment().has_value());
    EXPECT_EQ(SubtitleDetailView::timeText(7384.5), QStringLiteral("123:04.50"));
}

// An export the file manager cannot show (no file manager on this session's bus) says where
// the file went, instead of handing its folder to whatever opens folders.
TEST(SubtitlesScreen, AnExportNoFileManagerCanShowSaysWhereItWent)
{
    Screen s;
    s.view->importMedia(tone("Standup.wav", 2.0));
    ASSERT_TRUE(s.idle());
    SubtitleDetailView* editor = s.view->editor();
    const QString target = QDir(TestSupport::homeFolder()).filePath("Documents/Quorvel/Subtitles/Standup.srt");
    QDir().mkpath(QFileInfo(target).path());
    editor->choosePath = [&](const QString&) -> std::optional<QString> { return target; };
    EXPECT_TRUE(editor->savedText().isEmpty());
    QTest::mouseClick(editor->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(QFile::exists(target));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !editor->savedText().isEmpty(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(editor->savedText().startsWith("Saved to ")) << editor->savedText().toStdString();
    EXPECT_TRUE(editor->savedText().endsWith("Documents/Quorvel/Subtitles/Standup.srt")) << editor->savedText().toStdString();
}

TEST(SubtitlesScreen, TheLivePageShowsTheAccessPanelOnlyForAnAccessFailure)
{
    Screen s;
    s.view->setMode(SubtitlesView::Mode::live);
    LiveSubtitleView* live = s.view->livePage();
    EXPECT_EQ(s.view->content()->currentWidget(), live);
    EXPECT_FALSE(live->showsPermissionPanel());
    live->toggleListening(); // the monitor does not open
    EXPECT_TRUE(live->showsPermissionPanel());
    s.engine->setError(QStringLiteral("Failed to load model: no weights"));
    EXPECT_FALSE(live->showsPermissionPanel()); // another error shows its text instead

    // Which recognizer serves: here no Parakeet model is downloaded.
    const auto* recognizer = live->findChild<QLabel*>(QStringLiteral("recognizer"));
    ASSERT_NE(recognizer, nullptr);
    EXPECT_TRUE(recognizer->text().startsWith(QStringLiteral("Recognizer: pocketsphinx"))) << recognizer->text().toStdString();
    EXPECT_EQ(LiveSubtitleView::recognizerText(QStringLiteral("Parakeet")), QStringLiteral("Recognizer: Parakeet"));

    EXPECT_EQ(LiveSubtitleView::clockText(75.9), QStringLiteral("01:15"));
    EXPECT_EQ(SubtitleRecentCard::relativeTime(QDateTime(QDate(2026, 1, 1), QTime(12, 0)), QDateTime(QDate(2026, 1, 3), QTime(12, 0))),
              QStringLiteral("2 days ago"));
}

TEST(SubtitlesScreen, TheLivePageStatusFollowsTheEngineInTheFirstRuleThatHolds)
{
    struct Case {
        bool running, loading;
        const char* loadingStatus;
        bool transcribing;
        const char* vad;
        const char* status;
    };
    const Case cases[] = {
        {false, true, "Loading Parakeet", true, "speech", "Ready to capture system audio"},
        {true, true, "", true, "speech", "Loading model..."},
        {true, true, "Loading Parakeet (42%)", true, "speech", "Loading Parakeet (42%)"},
        {true, false, "", true, "speech", "Transcribing..."},
        {true, false, "", false, "speech", "Listening (speech detected)"},
        {true, false, "", false, "listening", "Listening..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LiveSubtitleView::statusText(c.running, c.loading, c.loadingStatus, c.transcribing, c.vad), QString(c.status)) << c.status;
}

TEST(SubtitlesScreen, StartListeningHearsALineAndStopSavesItWithTheSessionSavedAlert)
{
    Live live(false, "live-page-store");
    LiveSubtitleView page(*live.engine);
    page.resize(800, 600);
    page.show();
    auto shown = [&](const char* name) {
        auto* w = page.findChild<QWidget*>(name);
        return w && w->isVisibleTo(&page);
    };
    auto status = [&] {
        QStringList texts;
        for (QLabel* l : page.findChildren<QLabel*>())
            if (l->isVisibleTo(&page))
                texts << l->text();
        return texts;
    };
    EXPECT_TRUE(status().contains("Ready to capture system audio"));
    EXPECT_TRUE(status().contains("Capture System Audio"));
    ASSERT_TRUE(shown("startListening"));
    QTest::mouseClick(page.findChild<QAbstractButton*>("startListening"), Qt::LeftButton);
    ASSERT_TRUE(live.engine->isRunning());
    EXPECT_FALSE(shown("startListening"));
    EXPECT_EQ(page.findChild<QLabel*>("currentLine")->text(), "Waiting for speech...");
    EXPECT_EQ(page.findChild<QAbstractButton*>("liveToggle")->text(), "Stop");

    live.play(1.6, 0.3f);
    ASSERT_EQ(live.recognizer->requests.size(), 1u);
    live.recognizer->answer(0, QStringLiteral("the budget moved to thursday"));
    EXPECT_EQ(page.findChild<QLabel*>("currentLine")->text(), "The budget moved to thursday");
    EXPECT_TRUE(status().contains("Listening (speech detected)") || status().contains("Listening...")) << status().join(" | ").toStdString();

    // Stop saves the session first (one line: one segment), then stops, and says so in an alert.
    QTest::mouseClick(page.findChild<QAbstractButton*>("liveToggle"), Qt::LeftButton);
    EXPECT_FALSE(live.engine->isRunning());
    ASSERT_EQ(live.storage.projects().size(), 1);
    const SubtitleProject saved = live.storage.projects()[0];
    ASSERT_EQ(saved.segments.size(), 1);
    QMessageBox* alert = page.saveConfirmation();
    ASSERT_NE(alert, nullptr) << "no \"Session Saved\" alert";
    EXPECT_EQ(alert->text(), "Session Saved");
    EXPECT_EQ(alert->informativeText(), QString("Saved 1 subtitle segment to \"%1\"").arg(saved.title));
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons()[0]->text(), "OK");
    alert->buttons()[0]->click();
    EXPECT_EQ(page.saveConfirmation(), nullptr);
    EXPECT_TRUE(status().contains("Ready to capture system audio"));

    // Stopping with nothing heard stores nothing and shows no alert.
    QTest::mouseClick(page.findChild<QAbstractButton*>("liveToggle"), Qt::LeftButton);
    ASSERT_TRUE(live.engine->isRunning());
    QTest::mouseClick(page.findChild<QAbstractButton*>("liveToggle"), Qt::LeftButton);
    EXPECT_EQ(live.storage.projects().size(), 1);
    EXPECT_EQ(page.saveConfirmation(), nullptr);
}

namespace {
/// What of the Live page's header and panel does not fit at the window's default width: a
/// status or recogniser line wrapped into a narrow column, a wrapped text cut below, the
/// waveform disc drawn over the panel's title.
QStringList liveLayoutFaults(LiveSubtitleView& page)
{
    QStringList faults;
    const auto lines = [](QLabel* l) { return l->height() / std::max(1, l->fontMetrics().lineSpacing()); };
    for (QLabel* l : page.findChildren<QLabel*>()) {
        if (!l->isVisibleTo(&page) || l->text().isEmpty() || !l->wordWrap())
            continue;
        if (l->height() + 1 < l->heightForWidth(l->width()))
            faults << "cut: " + l->text();
        if (l == page.findChild<QLabel*>("recognizer") && lines(l) > 2)
            faults << QString("recognizer in %1 lines").arg(lines(l));
        if (l->text() == LiveSubtitleView::statusText(false, false, {}, false, {}) && lines(l) > 1)
            faults << QString("status in %1 lines").arg(lines(l));
    }
    QWidget* disc = nullptr;
    QLabel* title = nullptr;
    for (QWidget* w : page.findChildren<QWidget*>())
        if (w->isVisibleTo(&page) && w->width() == 120 && w->height() == 120)
            disc = w;
    for (QLabel* l : page.findChildren<QLabel*>())
        if (l->isVisibleTo(&page) && l->text() == "Capture System Audio")
            title = l;
    if (disc && title && QRect(disc->mapTo(&page, QPoint()), disc->size()).intersects(QRect(title->mapTo(&page, QPoint()), title->size())))
        faults << "the waveform disc is drawn over the title";
    return faults;
}

/// The Live page as the main window shows it at its default size (less the main sidebar), with
/// a live session that heard one line; `shots` names the screenshots taken on the way.
void checkTheLivePageWithASession(const QString& shots = QString())
{
    Live live(false, "live-fit-store");
    SubtitlesView::Dependencies deps;
    deps.confirmDelete = [] { return true; };
    SubtitlesView view(live.storage, *live.engine, deps);
    view.resize(1100 - 250, 760 - 40);
    view.setMode(SubtitlesView::Mode::live);
    view.show();
    if (!shots.isEmpty())
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    LiveSubtitleView* page = view.livePage();
    QCoreApplication::processEvents();
    EXPECT_TRUE(liveLayoutFaults(*page).isEmpty()) << "before a session: " << liveLayoutFaults(*page).join(" | ").toStdString();
    page->toggleListening();
    ASSERT_TRUE(live.engine->isRunning());
    live.play(1.6, 0.3f);
    ASSERT_EQ(live.recognizer->requests.size(), 1u);
    live.recognizer->answer(0, QStringLiteral("the budget moved to thursday"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(liveLayoutFaults(*page).isEmpty()) << "running: " << liveLayoutFaults(*page).join(" | ").toStdString();
    if (!shots.isEmpty())
        Screenshots::expectLooksRight(Screenshots::shoot(&view, shots + "-running"), Color::accent(), "live page running");
    live.engine->stop();
    QCoreApplication::processEvents();
    ASSERT_FALSE(live.engine->isRunning());
    ASSERT_TRUE(page->findChild<QLabel*>("recognizer")->isVisibleTo(page));
    EXPECT_TRUE(liveLayoutFaults(*page).isEmpty()) << "stopped with a session: " << liveLayoutFaults(*page).join(" | ").toStdString();
    if (!shots.isEmpty())
        Screenshots::expectLooksRight(Screenshots::shoot(&view, shots + "-stopped"), Color::accent(), "live page with a session");
}
}

// Once a live session exists (its Save button shown), the header keeps its width at the
// window's default size, running and stopped.
TEST(SubtitlesScreen, TheLivePageFitsTheDefaultWindowOnceASessionExists)
{
    checkTheLivePageWithASession();
}

TEST(UIScreenshots, TheLivePageWithASession)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    Theme::applyAppearance(*qApp, "dark");
    checkTheLivePageWithASession("subtitles-live-session");
}

TEST(SubtitleOverlay, StatusRules)
{
    using S = SubtitleOverlayView::State;
    const QColor accent("#E53E3E");
    struct Case {
        S state;
        const char* line;
        const char* status;
        const char* icon;
        bool glow;
        double ring;
    };
    const Case cases[] = {
        {S{"", false, "", false, "listening"}, "Listening for audio...", "Listening", "ear", false, 0},
        {S{"", false, "", false, "speech"}, "Detecting speech...", "Speech detected", "mic.fill", true, 0},
        {S{"", false, "", true, "listening"}, "Listening for audio...", "Transcribing...", "waveform", true, 0.3},
        {S{"", true, "", false, "idle"}, "Loading transcription model...", "Loading model...", "arrow.down.circle", false, 0.7},
        {S{"", true, "Loading Parakeet model...", true, "idle"}, "Loading transcription model...", "Loading Parakeet model...",
         "arrow.down.circle", true, 0.7},
        {S{"Hello there", true, "", false, "speech"}, "Hello there", "Loading model...", "arrow.down.circle", true, 0.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(SubtitleOverlayView::displayText(c.state), QString::fromUtf8(c.line));
        EXPECT_EQ(SubtitleOverlayView::statusText(c.state), QString::fromUtf8(c.status));
        EXPECT_EQ(SubtitleOverlayView::statusIcon(c.state), QString::fromUtf8(c.icon));
        EXPECT_EQ(SubtitleOverlayView::showsGlow(c.state), c.glow);
        EXPECT_DOUBLE_EQ(SubtitleOverlayView::ringFraction(c.state), c.ring);
    }
    EXPECT_EQ(SubtitleOverlayView::statusColor(S{"", false, "", true, ""}, accent), accent);
    SubtitleOverlayView view;
    view.setState(S{"One", false, "", false, "speech"});
    EXPECT_TRUE(view.pulsing());
    ASSERT_TRUE(TestSupport::waitFor([&] { return !view.pulsing(); }));
    view.setState(S{"One", false, "", true, "speech"});
    EXPECT_FALSE(view.pulsing()); // the same line again: no pulse
    view.resize(640, 120);
    EXPECT_DOUBLE_EQ(view.cardRect().width(), 600.0);
}

// The ring's animation runs only while the ring is on screen: an overlay made and never shown,
// or shown without a ring, keeps no animation timer going.
TEST(SubtitleOverlay, RingTurnsOnlyWhileShown)
{
    using S = SubtitleOverlayView::State;
    SubtitleOverlayView view;
    EXPECT_FALSE(view.spinning());
    view.setState(S{"", true, "", false, "idle"}); // loading: a ring, but hidden
    EXPECT_FALSE(view.spinning());
    view.show();
    EXPECT_TRUE(view.spinning());
    view.setState(S{"", false, "", false, "listening"}); // no ring
    EXPECT_FALSE(view.spinning());
    view.setState(S{"", false, "", true, "listening"}); // transcribing: the ring again
    EXPECT_TRUE(view.spinning());
    view.hide();
    EXPECT_FALSE(view.spinning());
}

TEST(UIScreenshots, SubtitlesScreens)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    Theme::applyAppearance(*qApp, "dark");
    const QColor accent = Color::accent();
    Screen s;
    s.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.view.get()));
    Screenshots::expectLooksRight(Screenshots::shoot(s.view.get(), "subtitles-start"), accent, "subtitles start page");

    s.view->importMedia(tone("Weekly talk.wav", 2.0));
    ASSERT_TRUE(s.idle());
    Screenshots::expectLooksRight(Screenshots::shoot(s.view.get(), "subtitles-editor"), accent, "subtitles editor");

    s.view->setMode(SubtitlesView::Mode::live);
    Screenshots::expectLooksRight(Screenshots::shoot(s.view.get(), "subtitles-live"), accent, "live page");
    s.view->livePage()->toggleListening();
    Screenshots::expectLooksRight(Screenshots::shoot(s.view.get(), "subtitles-live-access"), accent, "live access panel");

    // A file that could not be transcribed says why on its project.
    s.failWith = QStringLiteral("Parakeet model not downloaded. Please download it from Models.");
    s.view->setMode(SubtitlesView::Mode::files);
    s.view->importMedia(tone("No model yet.wav", 1.0));
    ASSERT_TRUE(s.idle());
    Screenshots::expectLooksRight(Screenshots::shoot(s.view.get(), "subtitles-import-failed"), accent, "failed import");

    SubtitleOverlayView overlay;
    overlay.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    overlay.setState({QStringLiteral("and that is why the budget meeting moved to Thursday"), false, QString(), true, QStringLiteral("speech")});
    overlay.resize(640, 120);
    overlay.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
    Screenshots::expectLooksRight(Screenshots::shoot(&overlay, "subtitles-overlay"), accent, "overlay");
}
