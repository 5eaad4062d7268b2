// The Read Aloud tab offscreen: its rules (languages, voice filter, information rows, dictation
// append, export names and titles), the voice menu and its choices on this system and where
// every voice speaks, the buttons as reading goes, the speed, the texts that arrive from
// dictation and from an imported file, the error alert, the voice-cloning options, and the
// export's save flow with a rendered file (replacing a file, cancelling, failing to write).

#include "Base/FileSaveManager.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Platform/AppPaths.h"
#include "Speech/VoiceCloneTTSEngine.h"
#include "State/AppState.h"
#include "UI/MainWindow/EngineOptionsView.h"
#include "UI/MainWindow/ReadAloudView.h"
#include "UI/MainWindow/VoiceTabIcons.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "VoiceTabsTestSupport.h"

namespace {

ClonedVoice clonedVoice(const QString& name)
{
    ClonedVoice v;
    v.id = QUuid::createUuid();
    v.name = name;
    v.createdAt = QDateTime::currentDateTimeUtc();
    v.referenceAudioPath = QStringLiteral("/nowhere/ref.wav");
    return v;
}

DesignedVoice designedVoice(const QString& name)
{
    return DesignedVoice{QUuid::createUuid(), name, QStringLiteral("warm and slow"), QDateTime::currentDateTimeUtc()};
}

/// A tab over a test world; `support` says what speaks.
struct ReadAloudWorld {
    AppStateWorld world;
    DesktopCalls desktop;
    AppState* state = nullptr;
    std::unique_ptr<ReadAloudView> view;
    VoiceSupport support = VoiceSupport::system();

    /// `kokoro`: the Kokoro model is on disk.
    explicit ReadAloudWorld(bool kokoro = false)
    {
        if (kokoro)
            world.models.downloaded = world.models.onDisk = {"kokoro-mlx"};
        state = &world.make();
    }
    ReadAloudView& open()
    {
        view = std::make_unique<ReadAloudView>(readAloudTab(*state), desktop.services(), support);
        return *view;
    }
};

}

TEST(ReadAloudRules, TheLanguageMenuIsAlwaysTheSameElevenEntries)
{
    EXPECT_EQ(ReadAloudView::availableLanguages(),
              QStringList({"All", "Chinese", "English", "French", "German", "Italian", "Japanese", "Korean", "Portuguese", "Russian", "Spanish"}));
}

TEST(ReadAloudRules, TheFilterOffersKokoroForEnglishAndQwen3ByTheLanguageInTheirNames)
{
    struct Case {
        QString language;
        bool kokoroDownloaded;
        qsizetype kokoro;
        qsizetype qwen3;
    };
    const Case cases[] = {
        {"All", true, 11, 15}, {"All", false, 0, 15}, {"English", true, 11, 2}, {"English", false, 0, 2},
        {"German", true, 0, 1}, {"Chinese", true, 0, 5}, {"Russian", false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        const auto lists = ReadAloudView::filterVoices(c.language, c.kokoroDownloaded);
        EXPECT_EQ(lists.kokoro.size(), c.kokoro);
        EXPECT_EQ(lists.qwen3.size(), c.qwen3);
        for (const VoiceOption& v : lists.qwen3)
            if (c.language != "All")
                EXPECT_TRUE(v.name().contains(c.language)) << v.name().toStdString();
    }
}

TEST(ReadAloudRules, EachVoiceKindHasItsInformationRowAndSaysWhenItCannotSpeakHere)
{
    const VoiceSupport here = VoiceSupport::system();
    const VoiceSupport all = VoiceSupport::everything();
    using Info = ReadAloudView::EngineInfo;
    EXPECT_EQ(ReadAloudView::engineInfo(std::nullopt, here),
              Info({"sparkles", "Select an AI voice above to get started with natural-sounding speech."}));
    EXPECT_FALSE(ReadAloudView::engineInfo(VoiceOption::system("en-us", "English"), here).has_value());
    EXPECT_EQ(ReadAloudView::engineInfo(VoiceOption::kokoro("af_heart", "Heart (US)"), here)->icon, QString("waveform.circle.fill"));
    const struct {
        VoiceOption voice;
        QString icon;
        QString linuxEnd;
    } kinds[] = {
        {VoiceOption::qwen3("ryan", "Ryan (English)"), "globe", "Qwen3 voices are not available on Linux."},
        {VoiceOption::cloned(clonedVoice("Me")), "person.wave.2.fill", "Speaking with cloned voices is not available on Linux."},
        {VoiceOption::designed(designedVoice("Calm")), "wand.and.stars", "Speaking with designed voices is not available on Linux."},
    };
    for (const auto& k : kinds) {
        const auto onLinux = ReadAloudView::engineInfo(k.voice, here);
        const auto there = ReadAloudView::engineInfo(k.voice, all);
        EXPECT_EQ(onLinux->icon, k.icon);
        EXPECT_TRUE(onLinux->text.endsWith(k.linuxEnd)) << onLinux->text.toStdString();
        EXPECT_FALSE(there->text.contains("Linux")) << there->text.toStdString();
    }
    EXPECT_EQ(ReadAloudView::engineInfo(VoiceOption::supertonic3("s1", "S1"), here)->icon, QString("waveform.path.ecg"));
}

TEST(ReadAloudRules, DictatedTextLandsAfterTheEditorsTextWithOneSpace)
{
    const QList<std::tuple<QString, QString, QString>> cases = {
        {"", "Hello there.", "Hello there."},
        {"First.", "Second.", "First. Second."},
        {"First. ", "Second.", "First. Second."},
        {"First.\n", "Second.", "First.\nSecond."},
        {"First.\t", "Second.", "First.\t Second."},
    };
    for (const auto& [text, dictated, expected] : cases)
        EXPECT_EQ(ReadAloudView::appendDictation(text, dictated), expected) << text.toStdString();
}

TEST(ReadAloudRules, OnlyKokoroVoicesExportAndTheFileIsNamedForNow)
{
    EXPECT_TRUE(ReadAloudView::canExport(VoiceOption::kokoro("af_heart", "Heart (US)")));
    for (const std::optional<VoiceOption>& v : {std::optional<VoiceOption>(), std::optional(VoiceOption::system("en", "English")),
                                                std::optional(VoiceOption::qwen3("ryan", "Ryan")), std::optional(VoiceOption::supertonic3("s", "S")),
                                                std::optional(VoiceOption::cloned(clonedVoice("C"))), std::optional(VoiceOption::designed(designedVoice("D")))})
        EXPECT_FALSE(ReadAloudView::canExport(v)) << (v ? v->id().toStdString() : "none");
    for (const char* locale : {"en_US", "de_DE", "fa_IR", "ja_JP"}) {
        const QString name = ReadAloudView::defaultExportName(QDateTime(QDate(2026, 3, 7), QTime(14, 5)), QLocale(locale));
        EXPECT_TRUE(name.startsWith("speech_")) << name.toStdString();
        EXPECT_TRUE(name.endsWith(".wav")) << name.toStdString();
        EXPECT_FALSE(name.contains('/')) << name.toStdString();
    }
    EXPECT_TRUE(ReadAloudView::defaultExportName(QDateTime(QDate(2026, 3, 7), QTime(14, 5)), QLocale("en_US")).contains("Mar"));
}

TEST(ReadAloudRules, OnlyCloningErrorsAreTitledAsSuchAndTheTipNamesTheBoundKeys)
{
    using E = ReadAloudEngine::ReadAloudError;
    const auto cloned = std::optional(VoiceOption::cloned(clonedVoice("Me")));
    EXPECT_EQ(ReadAloudView::errorTitle(E::voiceCloningNotImplemented("Chatterbox"), std::nullopt), QString("Voice Cloning Error"));
    EXPECT_EQ(ReadAloudView::errorTitle(E::synthesisError("x"), cloned), QString("Voice Cloning Error"));
    for (const E& e : {E::synthesisError("x"), E::modelNotDownloaded("Kokoro"), E::noTextProvided(), E::audioPlaybackError("y")})
        EXPECT_EQ(ReadAloudView::errorTitle(e, std::nullopt), QString("Read Aloud Error"));
    EXPECT_EQ(ReadAloudView::tipText("Super+Shift+S"), QString("Tip: Select text anywhere and press Super+Shift+S to read it aloud"));
    EXPECT_FALSE(ReadAloudView::tipText("").contains("press"));
}

TEST(ReadAloudView, TheVoiceMenuListsWhatCannotSpeakHereGreyedAndUncounted)
{
    ReadAloudWorld w;
    w.world.models.onDisk = {"kokoro-mlx"};
    w.state->refreshDownloadedModels();
    w.state->voiceLibrary().setDesignedVoices({designedVoice("Calm Guide")});
    w.state->voiceLibrary().setClonedVoices({clonedVoice("Grandpa")});
    ReadAloudView& view = w.open();
    const QStringList rows = menuRows(view.voicePicker());
    const QString system = ReadAloudView::systemVoice().id();
    EXPECT_EQ(rows.first(), "Select an AI Voice|none|on");
    EXPECT_TRUE(rows.contains("System Voice||off"));
    EXPECT_TRUE(rows.contains("System Voice|" + system + "|on")) << "the voice that always reads";
    EXPECT_TRUE(rows.contains("Kokoro AI Voices||off"));
    EXPECT_TRUE(rows.contains("Heart (US)|kokoro:af_heart|on"));
    EXPECT_TRUE(rows.contains("Qwen3 AI Voices||off"));
    EXPECT_TRUE(rows.contains("Ryan (English)|qwen3:ryan|off"));
    EXPECT_TRUE(rows.contains("Your Designed Voices||off"));
    EXPECT_TRUE(rows.contains(QString("Calm Guide|%1|off").arg(VoiceOption::designed(w.state->voiceLibrary().designedVoices()[0]).id())))
        << "listed, but it cannot speak here";
    EXPECT_TRUE(rows.contains("Your Cloned Voices||off"));
    EXPECT_TRUE(rows.contains(QString("Grandpa|%1|off").arg(VoiceOption::cloned(w.state->voiceLibrary().clonedVoices()[0]).id())));
    // Section order: the system voice, Kokoro, Qwen3, designed, cloned.
    EXPECT_LT(rows.indexOf("System Voice||off"), rows.indexOf("Kokoro AI Voices||off"));
    EXPECT_LT(rows.indexOf("Kokoro AI Voices||off"), rows.indexOf("Qwen3 AI Voices||off"));
    EXPECT_LT(rows.indexOf("Qwen3 AI Voices||off"), rows.indexOf("Your Designed Voices||off"));
    EXPECT_LT(rows.indexOf("Your Designed Voices||off"), rows.indexOf("Your Cloned Voices||off"));
    EXPECT_EQ(view.voiceCount(), 1 + 11);
    EXPECT_EQ(view.voiceCountText()->text(), QString("12 voices available"));
    EXPECT_EQ(view.findChild<QLabel*>("qwen3Note")->text(), QString("Qwen3 voices are not available on Linux."));

    // German: no Kokoro voices, one Qwen3 speaker (greyed); "All" brings both back.
    view.setSelectedLanguage("German");
    EXPECT_TRUE(view.voices().kokoro.isEmpty());
    EXPECT_EQ(view.voices().qwen3.size(), 1);
    EXPECT_FALSE(menuRows(view.voicePicker()).contains("Kokoro AI Voices||off"));
    EXPECT_EQ(view.voiceCount(), 1);
    EXPECT_EQ(view.voiceCountText()->text(), QString("1 voice available"));
    view.setSelectedLanguage("All");
    EXPECT_EQ(view.voices().kokoro.size(), 11);

    // Without the Kokoro model, "All" offers no Kokoro voices.
    w.world.models.onDisk = {};
    w.state->refreshDownloadedModels();
    EXPECT_TRUE(view.voices().kokoro.isEmpty());
    EXPECT_FALSE(menuRows(view.voicePicker()).contains("Kokoro AI Voices||off"));
}

TEST(ReadAloudView, OnAFreshProfileTheMenuShowsTheSystemVoiceThatReadsAndSaysWhy)
{
    // Heart (US) is the stored choice, but its model is not here: the system voice reads, and the
    // menu, the count and the line under it agree on that.
    ReadAloudWorld w;
    ASSERT_EQ(w.state->voiceLibrary().selectedVoiceId(), QString("kokoro:af_heart"));
    ReadAloudView& view = w.open();
    EXPECT_EQ(view.voicePicker()->currentData().toString(), ReadAloudView::systemVoice().id());
    EXPECT_EQ(view.voicePicker()->currentText(), QString("System Voice"));
    EXPECT_EQ(view.speakingVoice().kind(), VoiceOption::Kind::system);
    EXPECT_EQ(view.voiceCountText()->text(), QString("1 voice available"));
    EXPECT_EQ(view.engineInfoText()->text(), "Heart (US) cannot read here, so the system voice reads. " + ReadAloudEngine::kokoroMissingText());

    // A designed voice stored by an earlier version cannot speak here either: the system voice
    // is what the menu shows.
    const DesignedVoice designed = designedVoice("Calm");
    w.state->voiceLibrary().setDesignedVoices({designed});
    w.state->voiceLibrary().setSelectedVoice(VoiceOption::designed(designed));
    EXPECT_EQ(view.voicePicker()->currentData().toString(), ReadAloudView::systemVoice().id());
    EXPECT_TRUE(view.engineInfoText()->text().contains("Speaking with designed voices is not available on Linux."));

    // Choosing the system voice makes it the stored choice.
    view.selectVoice(ReadAloudView::systemVoice().id());
    EXPECT_EQ(w.state->voiceLibrary().selectedVoiceId(), ReadAloudView::systemVoice().id());
}

TEST(ReadAloudView, ChoosingAVoiceFollowsItsKindAndQwen3AsksFirstWhereItSpeaks)
{
    for (const bool everything : {false, true}) {
        SCOPED_TRACE(everything ? "every voice speaks" : "this system");
        ReadAloudWorld w;
        w.world.models.onDisk = {"kokoro-mlx"};
        w.state->refreshDownloadedModels();
        if (everything) {
            w.support = VoiceSupport::everything();
            w.support.isQwen3ModelDownloaded = [](const QString& variant) { EXPECT_EQ(variant, QString("base-1.7b")); return false; };
        }
        const DesignedVoice designed = designedVoice("Calm");
        const ClonedVoice cloned = clonedVoice("Me");
        w.state->voiceLibrary().setDesignedVoices({designed});
        w.state->voiceLibrary().setClonedVoices({cloned});
        ReadAloudView& view = w.open();
        view.selectVoice("kokoro:bm_lewis");
        EXPECT_EQ(w.state->voiceLibrary().selectedVoice()->id(), QString("kokoro:bm_lewis"));
        view.selectVoice("none");
        EXPECT_EQ(w.state->voiceLibrary().selectedVoice()->id(), QString("kokoro:bm_lewis"));
        EXPECT_EQ(view.voicePicker()->currentData().toString(), QString("kokoro:bm_lewis"));

        view.selectVoice("qwen3:ryan");
        if (!everything) {
            EXPECT_EQ(view.qwen3Confirmation(), nullptr); // no download is offered here
            EXPECT_EQ(w.state->voiceLibrary().selectedVoice()->id(), QString("kokoro:bm_lewis"));
        } else {
            QMessageBox* ask = view.qwen3Confirmation();
            ASSERT_NE(ask, nullptr);
            EXPECT_EQ(ask->windowTitle(), QString("Download Qwen3 TTS Model?"));
            EXPECT_EQ(view.pendingQwen3VoiceId(), std::optional<QString>("qwen3:ryan"));
            boxButton(ask, "Cancel")->click();
            drain();
            EXPECT_FALSE(view.pendingQwen3VoiceId().has_value());
            EXPECT_EQ(w.state->voiceLibrary().selectedVoice()->id(), QString("kokoro:bm_lewis"));
            view.selectVoice("qwen3:aiden");
            boxButton(view.qwen3Confirmation(), "Download & Select")->click();
            drain();
            EXPECT_EQ(w.state->voiceLibrary().selectedVoice()->id(), QString("qwen3:aiden"));
            EXPECT_FALSE(view.pendingQwen3VoiceId().has_value());
        }
        // Designed and cloned voices become the reading voice only where they speak.
        const QString before = w.state->voiceLibrary().selectedVoiceId();
        view.selectVoice(VoiceOption::designed(designed).id());
        EXPECT_EQ(w.state->voiceLibrary().selectedVoice()->kind(), everything ? VoiceOption::Kind::designed : VoiceOption::Kind::kokoro);
        view.selectVoice(VoiceOption::cloned(cloned).id());
        EXPECT_EQ(w.state->voiceLibrary().selectedVoiceId(), everything ? VoiceOption::cloned(cloned).id() : before);
    }
}

TEST(ReadAloudView, TheButtonsFollowTheTextTheVoiceAndTheReading)
{
    ReadAloudWorld w;
    w.state->voiceLibrary().setSelectedVoice(std::nullopt);
    ReadAloudView& view = w.open();
    // No voice: the information row asks for one; reading still works with the system voice.
    EXPECT_EQ(view.engineInfoText()->text(), QString("Select an AI voice above to get started with natural-sounding speech."));
    for (QWidget* b : {static_cast<QWidget*>(view.streamButton()), static_cast<QWidget*>(view.generateButton()), static_cast<QWidget*>(view.exportButton())}) {
        EXPECT_FALSE(b->isEnabled());
        EXPECT_FALSE(b->toolTip().isEmpty()); // every disabled control says why
    }
    QTest::keyClicks(view.editor(), "Read me.");
    EXPECT_TRUE(view.streamButton()->isEnabled());
    EXPECT_TRUE(view.generateButton()->isEnabled());
    EXPECT_FALSE(view.exportButton()->isEnabled()); // no Kokoro voice
    EXPECT_TRUE(view.exportButton()->toolTip().contains("Kokoro"));
    w.state->voiceLibrary().setSelectedVoice(VoiceOption::kokoro("af_heart", "Heart (US)"));
    // A Kokoro voice whose model is not here neither renders nor reads: the tab says so.
    EXPECT_FALSE(view.exportButton()->isEnabled());
    EXPECT_TRUE(view.exportButton()->toolTip().contains("Download the Kokoro model"));
    EXPECT_EQ(view.engineInfoText()->text(), "Heart (US) cannot read here, so the system voice reads. " + ReadAloudEngine::kokoroMissingText());
    w.world.models.onDisk = {"kokoro-mlx"};
    w.state->refreshDownloadedModels();
    EXPECT_TRUE(view.exportButton()->isEnabled());
    EXPECT_FALSE(view.engineInfoText()->text().contains("cannot read"));

    // Generating: Pause and Stop in place of the reading buttons, Pause disabled.
    w.state->readAloudStatus().setIsGeneratingAudio(true);
    EXPECT_TRUE(view.streamButton()->isHidden());
    EXPECT_FALSE(view.pauseButton()->isHidden());
    EXPECT_FALSE(view.pauseButton()->isEnabled());
    EXPECT_FALSE(view.progressBlock()->isHidden());
    EXPECT_EQ(view.progressText()->text(), QString("Generating..."));
    w.state->readAloudStatus().setIsGeneratingAudio(false);
    w.state->readAloudStatus().setIsReading(true);
    w.state->readAloudStatus().setReadingProgress(0.4);
    EXPECT_TRUE(view.pauseButton()->isEnabled());
    EXPECT_EQ(view.pauseButton()->text(), QString("Pause"));
    EXPECT_EQ(view.progressText()->text(), QString("Reading..."));
    EXPECT_EQ(view.progressBar()->value(), 400);
    EXPECT_FALSE(view.exportButton()->isEnabled()); // reading is under way
    w.state->readAloudStatus().setIsPausedReading(true);
    EXPECT_EQ(view.pauseButton()->text(), QString("Resume"));
    w.state->readAloudStatus().setIsReading(false);
    w.state->readAloudStatus().setIsPausedReading(false);
    EXPECT_FALSE(view.streamButton()->isHidden());
    EXPECT_TRUE(view.progressBlock()->isHidden());
    EXPECT_EQ(view.tip()->text(), QString("Tip: Select text anywhere and press Super+Shift+S to read it aloud"));
}

TEST(ReadAloudView, TheSpeedSliderWritesTheSpeechRate)
{
    ReadAloudWorld w;
    w.state->readAloudStatus().setSpeechRate(1.3);
    ReadAloudView& view = w.open();
    EXPECT_EQ(view.speedSlider()->value(), 13);
    EXPECT_EQ(view.speedText()->text(), QString("1.3x"));
    view.speedSlider()->setValue(view.speedSlider()->minimum());
    EXPECT_DOUBLE_EQ(w.state->readAloudStatus().speechRate(), 0.5);
    EXPECT_EQ(view.speedText()->text(), QString("0.5x"));
    view.speedSlider()->setValue(99);
    EXPECT_DOUBLE_EQ(w.state->readAloudStatus().speechRate(), 2.0);
    // A stored rate outside the range shows at the nearest end.
    w.state->readAloudStatus().setSpeechRate(7);
    EXPECT_EQ(view.speedText()->text(), QString("2.0x"));
    // The engine reads with the rate set here.
    EXPECT_FLOAT_EQ(w.state->readAloudEngine()->speechRate(), 7.0f);
}

TEST(ReadAloudView, DictatedAndImportedTextsReachTheEditor)
{
    ReadAloudWorld w;
    w.state->dictationStatus().setPendingDictationText("Not for this tab.");
    const QString file = TestSupport::homeFolder() + "/letter.txt";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Dear reader, this is the imported letter.");
    }
    ASSERT_TRUE(w.state->importTextFile(file));
    EXPECT_EQ(w.state->windowState().selectedTab(), AppTab::readAloud);
    ReadAloudView& view = w.open();
    // The import made before the tab was built stands in its editor; earlier dictation is not taken.
    EXPECT_EQ(view.textToRead(), QString("Dear reader, this is the imported letter."));
    EXPECT_FALSE(w.state->readAloudStatus().pendingImportedText().has_value());
    EXPECT_TRUE(view.streamButton()->isEnabled());
    // It waits there to be played: the import reads nothing by itself.
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.state->readAloudStatus().isReading());

    w.state->dictationStatus().setPendingDictationText("And a postscript.");
    EXPECT_EQ(view.textToRead(), QString("Dear reader, this is the imported letter. And a postscript."));
    EXPECT_FALSE(w.state->dictationStatus().pendingDictationText().has_value());

    // An import while the tab is shown replaces the text.
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("A second letter.");
    }
    ASSERT_TRUE(w.state->importTextFile(file));
    EXPECT_EQ(view.textToRead(), QString("A second letter."));
}

TEST(ReadAloudView, TheErrorAlertOffersTheWayOutAndClearsTheError)
{
    using E = ReadAloudEngine::ReadAloudError;
    struct Case {
        E error;
        QString title;
        QString button;
    };
    const Case cases[] = {
        {E::voiceCloningNotImplemented("Chatterbox Turbo"), "Voice Cloning Error", "Use Kokoro Voice"},
        {E::modelNotDownloaded("Kokoro"), "Read Aloud Error", "Download Model"},
        {E::synthesisError("The voice failed."), "Read Aloud Error", "OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString() + " / " + c.button.toStdString());
        ReadAloudWorld w;
        w.state->voiceLibrary().setSelectedVoice(std::nullopt);
        ReadAloudView& view = w.open();
        w.state->readAloudStatus().setReadAloudError(c.error);
        QMessageBox* box = view.errorAlert();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), c.title);
        EXPECT_EQ(box->text(), c.error.description());
        EXPECT_EQ(boxButton(box, "Use Kokoro Voice") != nullptr, c.button == "Use Kokoro Voice");
        EXPECT_EQ(boxButton(box, "Download Model") != nullptr, c.button == "Download Model");
        boxButton(box, c.button)->click();
        drain();
        EXPECT_FALSE(w.state->readAloudStatus().readAloudError().has_value());
        if (c.button == "Use Kokoro Voice")
            EXPECT_EQ(w.state->voiceLibrary().selectedVoice()->id(), QString("kokoro:af_heart"));
        EXPECT_EQ(w.state->windowState().showModelDownload(), c.button == "Download Model");
    }
}

TEST(ReadAloudView, TheCloningOptionsShowForACloneAndTheEmptyModelPickerSaysWhy)
{
    ReadAloudWorld w;
    w.state->voiceLibrary().setSelectedVoice(VoiceOption::kokoro("af_heart", "Heart (US)"));
    ReadAloudView& view = w.open();
    EngineOptionsView* options = view.engineOptions();
    EXPECT_TRUE(options->isHidden());
    w.state->voiceLibrary().setSelectedVoice(VoiceOption::cloned(clonedVoice("Grandpa")));
    EXPECT_FALSE(options->isHidden());
    EXPECT_TRUE(view.engineInfoText()->text().endsWith("Speaking with cloned voices is not available on Linux."));
    // The catalogue has no cloning model here: the picker is empty and says why.
    EXPECT_EQ(options->modelPicker()->count(), 0);
    EXPECT_FALSE(options->modelPicker()->isEnabled());
    EXPECT_EQ(options->modelPicker()->toolTip(), QString("Voice-cloning models are not available on Linux."));
    EXPECT_FALSE(options->fastNote()->isHidden());
    EXPECT_TRUE(options->slidersBlock()->isHidden());

    w.state->modelSelection().setSelectedVoiceCloneModel("chatterbox-full");
    EXPECT_TRUE(options->fastNote()->isHidden());
    EXPECT_FALSE(options->slidersBlock()->isHidden());
    ASSERT_EQ(options->sliders().size(), 3);
    QSlider* variation = options->sliders()[1];
    EXPECT_EQ(variation->accessibleName(), QString("Variation"));
    variation->setValue(0);
    EXPECT_FLOAT_EQ(VoiceCloneTTSEngine::shared().temperature, 0.5f);
    EXPECT_EQ(options->valueLabels()[1]->text(), QString("0.5"));
    variation->setValue(100);
    EXPECT_FLOAT_EQ(VoiceCloneTTSEngine::shared().temperature, 1.5f);
    options->sliders()[0]->setValue(3);
    EXPECT_FLOAT_EQ(VoiceCloneTTSEngine::shared().exaggeration, 0.3f);
    EXPECT_EQ(options->valueLabels()[0]->text(), QString("0.3"));
}

namespace {
/// Renders the text into a small WAV file of the app's cache, as Kokoro's export does.
VoiceSupport renderingSupport(QStringList* rendered, std::optional<QString> failure = std::nullopt)
{
    VoiceSupport s = VoiceSupport::system();
    s.renderKokoro = [rendered, failure](const QString& text, const QString& voiceId, VoiceSupport::Rendered done) {
        if (failure)
            return done(std::unexpected(*failure));
        const QString folder = AppPaths::cacheFolder() + "/tmp";
        QDir().mkpath(folder);
        const QString path = folder + "/kokoro_test.wav";
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
        f.write(QByteArray(64 * 1024, 'a'));
        f.close();
        *rendered << text + "|" + voiceId + "|" + path;
        done(path);
    };
    return s;
}
}

TEST(ReadAloudView, AnExportReplacesTheChosenFileAndAnnouncesIt)
{
    ReadAloudWorld w(true);
    QStringList rendered;
    w.support = renderingSupport(&rendered);
    w.state->voiceLibrary().setSelectedVoice(VoiceOption::kokoro("bm_lewis", "Lewis (UK)"));
    const QString target = TestSupport::homeFolder() + "/speech.wav";
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older export");
    }
    w.desktop.savePath = target;
    ReadAloudView& view = w.open();
    view.setTextToRead("Export this.");
    view.exportButton()->click();
    EXPECT_TRUE(view.isExporting());
    EXPECT_FALSE(view.streamButton()->isEnabled());
    EXPECT_EQ(view.exportButton()->text(), QString("Exporting..."));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !view.isExporting(); }));
    ASSERT_EQ(rendered.size(), 1);
    EXPECT_TRUE(rendered[0].startsWith("Export this.|bm_lewis|"));
    ASSERT_EQ(w.desktop.calls.size(), 1);
    // The dialog opens in the voice-overs folder, which the Library lists under Voiceovers.
    const QString voiceovers = FileSaveManager::shared().directory(FileSaveManager::FileKind::voiceover);
    EXPECT_TRUE(w.desktop.calls[0].startsWith("save:Save Audio File:" + voiceovers + "/speech_")) << w.desktop.calls[0].toStdString();
    QFile out(target);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.size(), 4 + 64 * 1024);
    EXPECT_FALSE(QFile::exists(rendered[0].section('|', 2))); // the rendering is gone
    // The notice names the file and shows it in the file manager.
    EXPECT_FALSE(view.saveBanner()->isHidden());
    EXPECT_EQ(FileSaveManager::shared().lastSavedURL(), std::optional<QString>(target));
    view.showInFileManagerButton()->click();
    EXPECT_EQ(w.desktop.calls.last(), "reveal:" + target);
    EXPECT_EQ(view.exportAlert(), nullptr);
}

TEST(ReadAloudView, ACancelledExportLeavesNothingAndAFailedOneSaysWhy)
{
    { // Cancelled: nothing written, the rendering removed, nothing said.
        ReadAloudWorld w(true);
        QStringList rendered;
        w.support = renderingSupport(&rendered);
        w.state->voiceLibrary().setSelectedVoice(VoiceOption::kokoro("af_heart", "Heart (US)"));
        ReadAloudView& view = w.open();
        view.setTextToRead("Nothing to keep.");
        view.startExport();
        ASSERT_TRUE(TestSupport::waitFor([&] { return !view.isExporting(); }));
        ASSERT_EQ(rendered.size(), 1);
        EXPECT_FALSE(QFile::exists(rendered[0].section('|', 2)));
        EXPECT_EQ(view.exportAlert(), nullptr);
        EXPECT_TRUE(view.saveBanner()->isHidden());
    }
    { // The voice failed to render: the alert says so, and no dialog opens.
        ReadAloudWorld w(true);
        QStringList rendered;
        w.support = renderingSupport(&rendered, QString("Failed to load Kokoro model: broken"));
        w.state->voiceLibrary().setSelectedVoice(VoiceOption::kokoro("af_heart", "Heart (US)"));
        w.desktop.savePath = TestSupport::homeFolder() + "/never.wav";
        ReadAloudView& view = w.open();
        view.setTextToRead("Fails.");
        view.startExport();
        ASSERT_TRUE(TestSupport::waitFor([&] { return !view.isExporting(); }));
        ASSERT_NE(view.exportAlert(), nullptr);
        EXPECT_EQ(view.exportAlert()->text(), QString("The speech could not be rendered: Failed to load Kokoro model: broken"));
        EXPECT_TRUE(w.desktop.calls.isEmpty());
        EXPECT_FALSE(QFile::exists(TestSupport::homeFolder() + "/never.wav"));
    }
}

TEST(ReadAloudView, AWriteThatFailsKeepsTheEarlierFile)
{
    ReadAloudWorld w(true);
    QStringList rendered;
    // Once the speech is rendered, files may not grow past 16 KiB (as on a full disk): the 64 KiB
    // rendering cannot be written where the user chose, and the write fails for real.
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    const VoiceSupport rendering = renderingSupport(&rendered);
    w.support = rendering;
    w.support.renderKokoro = [&](const QString& text, const QString& voiceId, VoiceSupport::Rendered done) {
        rendering.renderKokoro(text, voiceId, [&, done](std::expected<QString, QString> file) {
            struct rlimit small = before;
            small.rlim_cur = 16 * 1024;
            EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
            done(file);
        });
    };
    w.state->voiceLibrary().setSelectedVoice(VoiceOption::kokoro("af_heart", "Heart (US)"));
    const QString target = TestSupport::homeFolder() + "/kept.wav";
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the earlier export");
    }
    w.desktop.savePath = target;
    ReadAloudView& view = w.open();
    view.setTextToRead("This write runs out of room.");
    view.startExport();
    const bool ended = TestSupport::waitFor([&] { return !view.isExporting(); });
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    ASSERT_TRUE(ended);
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the earlier export"));
    ASSERT_NE(view.exportAlert(), nullptr);
    EXPECT_TRUE(view.exportAlert()->text().startsWith("The file could not be saved: ")) << view.exportAlert()->text().toStdString();
    EXPECT_TRUE(view.saveBanner()->isHidden());
    // Nothing half-written is left beside it, and the rendering is gone.
    EXPECT_EQ(QDir(TestSupport::homeFolder()).entryList({"kept.wav*"}, QDir::Files), QStringList({"kept.wav"}));
    EXPECT_FALSE(QFile::exists(rendered[0].section('|', 2)));
}

TEST(ReadAloudRules, EverySymbolOfTheVoiceTabsHasAnIcon)
{
    ensureVoiceTabIcons();
    QStringList symbols{"play.fill", "waveform", "pause.fill", "stop.fill", "square.and.arrow.down", "keyboard", "checkmark.circle.fill",
                        "info.circle.fill", "speaker.wave.2", "pencil", "trash", "xmark.circle.fill", "arrow.clockwise", "wand.and.stars"};
    for (const VoiceOption& v : {VoiceOption::kokoro("af_heart", "H"), VoiceOption::qwen3("ryan", "R"), VoiceOption::supertonic3("s", "S"),
                                 VoiceOption::cloned(clonedVoice("C")), VoiceOption::designed(designedVoice("D"))})
        symbols << ReadAloudView::engineInfo(v, VoiceSupport::system())->icon;
    symbols << ReadAloudView::engineInfo(std::nullopt, VoiceSupport::system())->icon;
    for (const QString& symbol : symbols)
        EXPECT_TRUE(Icons::has(symbol)) << symbol.toStdString();
}
