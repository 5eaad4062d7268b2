// The Auto-Complete tab: the switch with its one-time warning, the model pill, the settings it
// binds and the way to the Settings window.

#include "Models/ModelDefinition.h"
#include "UI/MainWindow/AutoCompleteView.h"
#include "UI/Kit/AutocompleteDemoView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include "UITestSupport.h"

template <>
AutoCompleteView& ScreenWorld<AutoCompleteView>::open()
{
    view = std::make_unique<AutoCompleteView>(ScreenDependencies::autoCompleteTab(*state), fakes.services());
    return *view;
}

namespace {
struct AutoCompleteTab : ScreenWorld<AutoCompleteView> {
    AutoCompleteTab() { open(); }
    QAbstractButton* warningButton(const QString& text) const
    {
        for (QAbstractButton* b : view->warning()->buttons())
            if (b->text() == text)
                return b;
        return nullptr;
    }
};
}

TEST(AutoCompleteView, TurningOnAsksOnceCancelKeepsItOffEnableConfirms)
{
    AutoCompleteTab tab;
    tab.state->modelSelection().setDownloadedModels({tab.state->modelSelection().selectedLLMModel()});
    EXPECT_EQ(tab.view->statusTitle()->text(), QString("Autocomplete is off"));
    tab.view->setEnabledByUser(true);
    ASSERT_NE(tab.view->warning(), nullptr);
    EXPECT_EQ(tab.view->warning()->text(), QString("Heads up: this may add slight latency to typing in other apps. Improving in upcoming builds."));
    EXPECT_FALSE(tab.state->autoCompleteState().autoCompleteEnabled());
    EXPECT_FALSE(tab.view->enableSwitch()->isChecked());
    tab.warningButton("Cancel")->click();
    EXPECT_FALSE(tab.state->autoCompleteState().autoCompleteEnabled());
    EXPECT_FALSE(tab.state->autoCompleteState().autoCompleteEnabledConfirmed());

    tab.view->setEnabledByUser(true);
    tab.warningButton("Enable")->click();
    EXPECT_TRUE(tab.state->autoCompleteState().autoCompleteEnabled());
    EXPECT_TRUE(tab.state->autoCompleteState().autoCompleteEnabledConfirmed());
    EXPECT_EQ(tab.view->statusTitle()->text(), QString("Autocomplete is on"));

    // Once confirmed, off and on again never ask.
    tab.view->setEnabledByUser(false);
    EXPECT_FALSE(tab.state->autoCompleteState().autoCompleteEnabled());
    tab.view->warning()->hide();
    tab.view->setEnabledByUser(true);
    EXPECT_TRUE(tab.state->autoCompleteState().autoCompleteEnabled());
    EXPECT_FALSE(tab.view->warning()->isVisible());
}

TEST(AutoCompleteView, ClickedOnAndEnabledItIsOnStoredAndSaysSo)
{
    AutoCompleteTab tab;
    tab.state->modelSelection().setDownloadedModels({tab.state->modelSelection().selectedLLMModel()});
    tab.view->resize(900, 900);
    tab.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tab.view.get()));
    QAbstractButton* toggle = tab.view->enableSwitch();
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    ASSERT_TRUE(TestSupport::waitFor([&] { return tab.view->warning() && tab.view->warning()->isVisible(); }));
    QAbstractButton* enable = tab.warningButton("Enable");
    ASSERT_NE(enable, nullptr);
    QTest::mouseClick(enable, Qt::LeftButton, {}, enable->rect().center());
    ASSERT_TRUE(TestSupport::waitFor([&] { return !tab.view->warning()->isVisible(); }));
    settle();
    EXPECT_TRUE(tab.state->autoCompleteState().autoCompleteEnabled());
    EXPECT_TRUE(tab.world.store().boolOr("autoCompleteEnabled", false));
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(tab.view->statusTitle()->text(), QString("Autocomplete is on"));
}

TEST(AutoCompleteView, TurnedOnElsewhereUnconfirmedItTurnsOffAtOnceAndAsksAgain)
{
    AutoCompleteTab tab;
    tab.state->autoCompleteState().setAutoCompleteEnabled(true);
    EXPECT_TRUE(tab.view->enableSwitch()->isChecked());
    tab.view->setEnabledByUser(false);
    EXPECT_FALSE(tab.state->autoCompleteState().autoCompleteEnabled());
    tab.view->setEnabledByUser(true);
    EXPECT_FALSE(tab.state->autoCompleteState().autoCompleteEnabled());
    EXPECT_NE(tab.view->warning(), nullptr);
}

TEST(AutoCompleteView, ModelPillAndReadouts)
{
    AppStateWorld world;
    world.make();
    const auto none = AutoCompleteView::modelPill("", {});
    EXPECT_EQ(none.label, QString("No model selected"));
    EXPECT_FALSE(none.hasModel);
    EXPECT_EQ(AutoCompleteView::modelPill("not-in-catalogue", {"not-in-catalogue"}).label, QString("Model: not-in-catalogue"));
    const auto known = ModelDefinition::find("gemma-4-e2b-it-qat-4bit");
    ASSERT_TRUE(known.has_value());
    EXPECT_EQ(AutoCompleteView::modelPill(known->id, {known->id}).label, "Model: " + known->name);
    EXPECT_TRUE(AutoCompleteView::modelPill(known->id, {known->id}).hasModel);
    // Chosen but not downloaded: no green badge.
    const auto missing = AutoCompleteView::modelPill(known->id, {});
    EXPECT_FALSE(missing.hasModel);
    EXPECT_EQ(missing.label, known->name + " isn't downloaded");
    // The completion model suggests whenever it is here.
    EXPECT_TRUE(AutoCompleteView::modelPill(known->id, {"gemma-4-e2b-base-q4km"}).hasModel);
    EXPECT_EQ(AutoCompleteView::delayText(0.1), QString("0.10s"));
    EXPECT_EQ(AutoCompleteView::delayText(2.0), QString("2.00s"));
}

TEST(AutoCompleteView, OnWithoutAModelSaysSoAndOffersTheDownload)
{
    AutoCompleteTab tab;
    tab.state->autoCompleteState().setAutoCompleteEnabled(true);
    EXPECT_EQ(tab.view->statusTitle()->text(), QString("Autocomplete needs a model"));
    EXPECT_TRUE(buttonNamed(tab.view.get(), "Download a model")->isVisibleTo(tab.view.get()));
    tab.state->modelSelection().setDownloadedModels({tab.state->modelSelection().selectedLLMModel()});
    EXPECT_EQ(tab.view->statusTitle()->text(), QString("Autocomplete is on"));
    EXPECT_FALSE(buttonNamed(tab.view.get(), "Download a model")->isVisibleTo(tab.view.get()));
}

TEST(AutoCompleteView, ControlsWriteTheirSettingsAndAnOddLengthChoosesNoSegment)
{
    AutoCompleteTab tab;
    tab.state->autoCompleteState().setAutoCompleteMaxWords(5);
    auto* group = tab.view->findChild<QButtonGroup*>();
    ASSERT_NE(group, nullptr);
    for (QAbstractButton* b : group->buttons())
        EXPECT_FALSE(b->isChecked()) << b->text().toStdString();
    buttonNamed(tab.view.get(), "Long")->click();
    EXPECT_EQ(tab.state->autoCompleteState().autoCompleteMaxWords(), 6);
    EXPECT_TRUE(buttonNamed(tab.view.get(), "Long")->isChecked());

    auto* ocr = qobject_cast<QCheckBox*>(buttonNamed(tab.view.get(), "Use visible screen text (OCR)"));
    ASSERT_NE(ocr, nullptr);
    EXPECT_FALSE(ocr->isChecked());
    ocr->click();
    EXPECT_TRUE(tab.state->autoCompleteState().autoCompleteUseScreenOCR());
    EXPECT_TRUE(qobject_cast<QCheckBox*>(buttonNamed(tab.view.get(), "Use clipboard context"))->isChecked());

    auto* name = tab.view->findChild<QLineEdit*>("userName");
    QTest::keyClicks(name, "Ada");
    EXPECT_EQ(tab.world.store().stringOr("userName", ""), QString("Ada"));

    tab.state->modelSelection().setSelectedLLMModel("");
    buttonNamed(tab.view.get(), "Download a model")->click();
    EXPECT_EQ(tab.state->windowState().selectedTab(), AppTab::models);
}

TEST(AutoCompleteView, OpenSettingsOpensTheSettingsWindowOrSaysItIsMissing)
{
    AutoCompleteTab tab;
    tab.fakes.settingsWindow = true;
    buttonNamed(tab.view.get(), "Open Settings")->click();
    EXPECT_EQ(tab.fakes.calls.count("settings"), 1);
    EXPECT_FALSE(tab.state->notices().errorToast().has_value());
    EXPECT_FALSE(tab.state->windowState().showSettings());
    tab.fakes.settingsWindow = false;
    buttonNamed(tab.view.get(), "Open Settings")->click();
    EXPECT_EQ(tab.state->notices().errorToast().value_or(QString()), QString("Settings is not available in this build yet."));
}

TEST(AutocompleteDemo, TheTimelineTypesShowsTheGhostAcceptsAndMovesOn)
{
    using Phase = AutocompleteDemoView::State::Phase;
    AutocompleteDemoView::State s;
    std::chrono::milliseconds total{0};
    // One round of the first scenario: 0.6 + 29 x 0.055 + 0.25 + 1.9 + 1.4 s.
    int steps = 0;
    do {
        const auto [next, wait] = AutocompleteDemoView::step(s);
        s = next;
        total += wait;
        ++steps;
        if (s.phase == Phase::ghost) {
            EXPECT_TRUE(s.ghostVisible);
            EXPECT_TRUE(s.tabHintActive);
            EXPECT_EQ(AutocompleteDemoView::typedSoFar(s), QString("thanks for getting back to me"));
        }
    } while (s.phase != Phase::accepted && steps < 100);
    EXPECT_EQ(total.count(), 5745);
    EXPECT_TRUE(s.accepted);
    EXPECT_FALSE(s.tabHintActive);
    // After the last scenario comes the first again.
    s.scenarioIndex = 2;
    s = AutocompleteDemoView::step(s).first;
    EXPECT_EQ(s.scenarioIndex, 0);
    EXPECT_EQ(s.typedCount, 0);
    EXPECT_FALSE(s.accepted);
}

TEST(AutocompleteDemo, RunsOnlyWhileShown)
{
    AutocompleteDemoView demo;
    EXPECT_FALSE(demo.isRunning());
    demo.show();
    EXPECT_TRUE(demo.isRunning());
    demo.hide();
    EXPECT_FALSE(demo.isRunning());
}

// A Wayland session gives no keystrokes: the tab says so, the switch is off and can't be turned
// on, and the stored choice is kept for an X11 session.
TEST(AutoCompleteView, OnWaylandItIsOffSaysWhyAndKeepsTheStoredChoice)
{
    AutoCompleteTab tab;
    tab.state->modelSelection().setDownloadedModels({tab.state->modelSelection().selectedLLMModel()});
    tab.state->autoCompleteState().setAutoCompleteEnabledConfirmed(true);
    tab.state->autoCompleteState().setAutoCompleteEnabled(true);
    ASSERT_TRUE(AutoCompleteState::unavailableReasonFor(false).isEmpty());
    tab.state->autoCompleteState().setUnavailableReason(AutoCompleteState::unavailableReasonFor(true));
    EXPECT_EQ(tab.view->statusTitle()->text(), QString("Autocomplete is not available on Wayland"));
    EXPECT_TRUE(tab.view->statusLine()->text().contains("X11 session")) << tab.view->statusLine()->text().toStdString();
    EXPECT_FALSE(tab.view->enableSwitch()->isChecked());
    EXPECT_FALSE(tab.view->enableSwitch()->isEnabled());
    tab.view->setEnabledByUser(true);
    EXPECT_EQ(tab.view->warning(), nullptr);
    EXPECT_TRUE(tab.state->autoCompleteState().autoCompleteEnabled());
}
