// An entry added in the Dictionary tab changes the next dictation: the entry is typed into the
// tab's sheet, then a dictation is started and stopped from the Dictation tab while flite's kal16
// voice speaks into the null sink that is the default microphone (the system recognizer,
// pocketsphinx, hears it; no model is downloaded). The transcript the dictation saves carries
// the correction, and the Library lists it. Runs in its own ctest entry (LibraryDictationEndToEnd:
// a desktop session of its own, xcb).

#include "App/MainWindowContent.h"
#include "Base/FileSaveManager.h"
#include "Base/Theme.h"
#include "Dictation/DictationEngine.h"
#include "Dictation/SpeechTestModels.h"
#include "Dictation/SpokenPhrases.h"
#include "Meetings/MeetingStorage.h"
#include "Platform/SettingsStore.h"
#include "State/AppState.h"
#include "TextProcessing/DictionaryManager.h"
#include "UI/Kit/SidebarButton.h"
#include "UI/MainWindow/Dictionary/AddDictionaryEntrySheet.h"
#include "UI/MainWindow/Dictionary/DictionaryView.h"
#include "UI/MainWindow/DictationView.h"
#include "UI/MainWindow/Library/LibraryView.h"
#include "UI/MainWindow/MainView.h"
#include "UI/MainWindow/MainWindow.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "LibraryTestSupport.h"
#include "UI/UITestSupport.h"

using namespace std::chrono_literals;

TEST(LibraryDictationEndToEnd, AnEntryAddedInTheTabChangesTheNextDictation)
{
    if (qEnvironmentVariableIsEmpty("QUORVEL_LIBRARY_DICTATION_E2E"))
        GTEST_SKIP() << "runs in the LibraryDictationEndToEnd ctest entry (a desktop session of its own)";
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    // A port nobody listens on: no model download starts.
        SettingsStore& settings = SettingsStore::shared();
    settings.setString("modelHubBaseURL", TestSupport::closedLoopbackUrl());
    settings.setBool("useAppleSpeechFallback", true);

    AppState& state = AppState::shared();
    state.permissionStatus().setHasMicrophonePermission(true);
    ServiceCalls fakes;
    MainWindow window(state, mainWindowContent(), fakes.services());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    MainView* main = window.mainView();

    // The Dictionary tab, through its sidebar row: "apples" is to be written "pears".
    main->row("Dictionary")->click();
    auto* dictionary = qobject_cast<DictionaryView*>(main->currentScreen());
    ASSERT_NE(dictionary, nullptr);
    buttonNamed(dictionary, "Add New")->click();
    AddDictionaryEntrySheet* sheet = dictionary->addSheet();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(sheet->originalField(), "Apples");
    QTest::keyClicks(sheet->correctedField(), "pears");
    sheet->saveButton()->click();
    settle();
    ASSERT_EQ(DictionaryManager::shared().entries().size(), 1);
    EXPECT_EQ(DictionaryManager::shared().entries()[0].originalText, "apples");

    // A dictation from the Dictation tab.
    main->row("Dictation")->click();
    auto* tab = qobject_cast<DictationView*>(main->currentScreen());
    ASSERT_NE(tab, nullptr);
    DictationEngine* engine = state.dictationEngine();
    const QString wav = SpeechTestModels::speak(SpokenPhrases::apples.spoken);
    buttonNamed(tab, "Start Dictation")->click();
    ASSERT_TRUE(TestSupport::waitFor([&] { return engine->isListening(); }, 10s)) << "the dictation did not start";
    TestSupport::pump(300ms);
    QProcess play;
    play.start("paplay", {"--latency-msec=1000", "--device=virtmic", wav});
    ASSERT_TRUE(TestSupport::waitFor([&] { return play.state() == QProcess::NotRunning; }, 30s));
    TestSupport::pump(400ms);
    buttonNamed(tab, "Stop")->click();
    ASSERT_TRUE(TestSupport::waitFor([&] { return state.dictationStatus().dictationState().kind() == DictationState::Kind::idle; }, 180s));
    ASSERT_TRUE(TestSupport::waitFor([] { return FileSaveManager::shared().lastSavedURL().has_value(); }, 15s)) << "no transcript was saved";

    // The saved transcript has the correction; the recognizer heard the spoken words.
    const QString saved = QString::fromUtf8(LibraryTest::read(*FileSaveManager::shared().lastSavedURL()));
    EXPECT_TRUE(saved.contains("pears")) << saved.toStdString();
    EXPECT_FALSE(saved.contains("apples")) << saved.toStdString();

    // The Library lists it, its text as the row's title.
    main->row("Library")->click();
    auto* library = qobject_cast<LibraryView*>(main->currentScreen());
    ASSERT_NE(library, nullptr);
    QStringList titles;
    for (const LibraryFile& f : library->filteredFiles())
        titles << library->model().contents().displayTitle(f);
    EXPECT_TRUE(titles.contains(saved.trimmed())) << titles.join(" | ").toStdString();
    MeetingStorage::shared().waitForSaves();
}
