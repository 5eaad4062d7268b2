// Dictations in quick succession: a dictation started while the last one is still being
// recognised is recorded from its own key press and goes in after that one, in order, each into
// the app that was in front when its key was pressed. A start that can't be taken says so.

#include "DictationFlowFixture.h"

#include <numeric>

namespace {

class DictationQueue : public DictationFlow {
protected:
    static Workspace::RunningApplication mail() { return FakeWorkspace::app(5151, "org.example.Mail"); }
    /// One dictation from press to release, into the app in front now; its completion counts.
    void dictate(int& finished)
    {
        engine->prepareRecording();
        start();
        ASSERT_TRUE(TestSupport::waitFor([&] { return bool(feed); }, 5s));
        speak();
        engine->stopListening([&finished] { ++finished; });
    }
    /// Answers the oldest recognition still held, once the engine has asked for it.
    void recognise(int index, const QString& text)
    {
        ASSERT_TRUE(TestSupport::waitFor([&] {
            world.clock.advance(100ms);
            return recognizers.heldParakeet.size() > index;
        }, 5s)) << "recognition " << index << " was never asked for";
        recognizers.heldParakeet[index](text);
    }
    bool waitForTyped(int count)
    {
        return TestSupport::waitFor([&] {
            world.clock.advance(100ms);
            return delivery.typed.size() >= count;
        }, 5s);
    }
};

TEST_F(DictationQueue, ASecondDictationDuringRecognitionGoesInAfterTheFirstIntoItsOwnWindow)
{
    recognizers.holdParakeet = true;
    world.workspace.front = editor();
    make();
    int first = 0, second = 0;
    dictate(first);
    ASSERT_TRUE(TestSupport::waitFor([&] { return recognizers.heldParakeet.size() == 1; }, 5s));
    // The user switched to the mail app and dictates again while the first is recognised.
    world.workspace.front = mail();
    const int opensBefore = opens;
    dictate(second);
    EXPECT_EQ(opens, opensBefore + 1) << "the second press opened no microphone";
    EXPECT_TRUE(engine->recordedSamples().empty()) << "the second recording stayed in the microphone's buffer";
    EXPECT_EQ(engine->waitingDictations(), 1);
    EXPECT_TRUE(delivery.typed.isEmpty());
    EXPECT_EQ(first + second, 0);

    recognise(0, "first words");
    ASSERT_TRUE(waitForTyped(1));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0) << "the second ended before it was recognised";
    recognise(1, "second words");
    ASSERT_TRUE(waitForTyped(2));
    EXPECT_EQ(delivery.typed, (QStringList{"First words", "Second words"}));
    EXPECT_EQ(delivery.activated, (QStringList{"org.example.Editor", "org.example.Mail"})) << "each text goes to its own window";
    EXPECT_TRUE(TestSupport::waitFor([&] { return second == 1; }, 5s));
    EXPECT_FALSE(engine->isDelivering());
    EXPECT_EQ(engine->waitingDictations(), 0);
}

TEST_F(DictationQueue, DictationsWaitInOrderAndOnePastTheLimitIsRefusedWithAToast)
{
    recognizers.holdParakeet = true;
    world.workspace.front = editor();
    delivery.fetch = [this] { return std::optional(delivery.typed.join(QString())); };
    make();
    std::vector<int> finished(DictationEngine::maxWaitingDictations + 1, 0);
    for (int& done : finished)
        dictate(done);
    EXPECT_EQ(engine->waitingDictations(), DictationEngine::maxWaitingDictations);
    EXPECT_FALSE(reports.toast);

    // One more press: nothing records it, and the user is told at once.
    const int opensBefore = opens;
    bool refused = false;
    engine->prepareRecording();
    engine->startListening([&] { refused = true; });
    EXPECT_TRUE(refused);
    EXPECT_FALSE(engine->isListening());
    EXPECT_EQ(reports.toast, DictationEngine::tooManyWaitingMessage());
    EXPECT_TRUE(TestSupport::waitFor([&] { return opens == opensBefore + 1 && *stops == opens; }, 5s))
        << "the refused press left the microphone open";

    QStringList expected;
    for (int i = 0; i < int(finished.size()); ++i) {
        recognise(i, QStringLiteral("part %1").arg(i + 1));
        ASSERT_TRUE(waitForTyped(i + 1));
        expected << (i == 0 ? QStringLiteral("Part 1") : QStringLiteral(" part %1").arg(i + 1));
    }
    // One window: each text joins the one before it by the spacing rule.
    EXPECT_EQ(delivery.typed, expected);
    EXPECT_TRUE(TestSupport::waitFor([&] { return finished.back() == 1; }, 5s));
    EXPECT_EQ(std::accumulate(finished.begin(), finished.end(), 0), int(finished.size()));
}

TEST_F(DictationQueue, APressLetGoWhileStartingLeavesTheDictationInDeliveryAlone)
{
    recognizers.holdParakeet = true;
    world.workspace.front = editor();
    make();
    int first = 0;
    dictate(first);
    ASSERT_TRUE(TestSupport::waitFor([&] { return recognizers.heldParakeet.size() == 1; }, 5s));
    world.workspace.front = mail();
    bool cancelled = false;
    engine->startListening({});
    engine->stopListening([&] { cancelled = true; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return !engine->isStarting(); }, 5s));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(engine->waitingDictations(), 0);
    EXPECT_EQ(engine->targetAppForInjection()->bundleIdentifier, "org.example.Editor") << "the cancelled start took the first's target";

    recognise(0, "first words");
    ASSERT_TRUE(waitForTyped(1));
    EXPECT_EQ(delivery.typed, QStringList{"First words"});
    EXPECT_EQ(delivery.activated, QStringList{"org.example.Editor"});
    EXPECT_EQ(first, 1);
}

} // namespace
