// A whole dictation as the user makes it (see SpokenDictation.h): the text pipeline writes
// numbers as digits, and the text arrives in the "another app" helper's line edit, typed when
// short and pasted when long. Runs in its own ctest entry (DictationEndToEnd: a desktop
// session of its own, xcb).

#include "SpokenDictation.h"
#include "Dictation/SpokenPhrases.h"

#include "UI/ModelManagement/ModelSheets.h"

#include <QMainWindow>

using namespace std::chrono_literals;

namespace {

class DictationEndToEnd : public SpokenDictation {};

TEST_F(DictationEndToEnd, HeldKeySpeechLandsInAnotherAppTypedAndPasted)
{
    // Short: typed, the number and the date written as digits.
    const QString typed = "I have 25 apples on March 3";
    EXPECT_EQ(dictate(SpokenPhrases::apples.spoken, typed).toStdString(), typed.toStdString());
    ASSERT_FALSE(state->dictationEngine()->error().has_value()) << state->dictationEngine()->error()->errorDescription().toStdString();

    // Long (more than 100 characters): pasted, and the clipboard comes back afterwards.
    app.command("set line " + AnotherAppProcess::quoted(""));
    app.command("clipboard-set " + AnotherAppProcess::quoted("kept on the clipboard"));
    const QString pasted = "I would like to order 25 boxes of paper for the office and have them delivered on the 3rd of June please";
    EXPECT_EQ(dictate(SpokenPhrases::longOrder.spoken, pasted)
                  .toStdString(),
              pasted.toStdString());
    EXPECT_TRUE(TestSupport::waitFor([&] {
        return app.command("clipboard-get").value("text").toString() == "kept on the clipboard";
    }, 5s));
}

TEST_F(DictationEndToEnd, TheFirstDictationLandsWhileNoLanguageModelIsSetUp)
{
    // A fresh profile: "Auto-process by detected app" is on and the other app's category is
    // processed, but no language model exists. The main window's picker must not open while
    // the text is typed: it would take the focus from the other app.
    QMainWindow window;
    ModelSheetPresenter::install(*state, &window);
    ASSERT_TRUE(SettingsStore::shared().boolOr("autoProcessByApp", true));
    const QString typed = "I have 25 apples on March 3";
    EXPECT_EQ(dictate(SpokenPhrases::apples.spoken, typed).toStdString(), typed.toStdString());
    EXPECT_FALSE(state->windowState().showLLMModelSelector()) << "the picker opened during the delivery";
    EXPECT_TRUE(state->notices().showModelChoiceHint()) << "the choice of a model is offered without the focus";
    EXPECT_EQ(X11FrontApp::inputFocusPid(), app.pid());
}

} // namespace

namespace {
class DictationModesEndToEnd : public SpokenDictation {};

// The dictation mode shapes what is spoken before it reaches the other app: "append" puts the
// selection it found at the start in front of the new words (typing replaces the selection, so
// the field ends up with both), "email" makes a sentence of them.
TEST_F(DictationModesEndToEnd, AppendAndEmailModesShapeTheTypedText)
{
    auto& settings = SettingsStore::shared();
    settings.setString("dictationMode", "append");
    app.command("set line " + AnotherAppProcess::quoted("Dear team,"));
    app.command("select line 0 10");
    // The sentence the first test hears word for word: pocketsphinx misreads a short one
    // ("see you at noon" came back as "see what the").
    const QString spoken = SpokenPhrases::apples.spoken;
    const QString appended = "Dear team, I have 25 apples on March 3";
    EXPECT_EQ(dictate(spoken, appended).toStdString(), appended.toStdString());

    settings.setString("dictationMode", "email");
    app.command("set line " + AnotherAppProcess::quoted(""));
    const QString sentence = "I have 25 apples on March 3.";
    EXPECT_EQ(dictate(spoken, sentence).toStdString(), sentence.toStdString());
    settings.setString("dictationMode", "direct");
}
} // namespace
