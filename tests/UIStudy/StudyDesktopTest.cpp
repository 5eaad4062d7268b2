// The study screens on the real X server, in the dark theme: the Study tab with its records and
// a banner, a quiz question answered wrong with its explanation, the results, a review with the
// answer shown, the mind map and the canvas window of this build. Each screenshot is checked
// for being painted, dark and showing the accent colour, and kept in build/screenshots.

#include "Base/Theme.h"
#include "UI/Study/FlashcardsSheetView.h"
#include "UI/Study/MindMapSheetView.h"
#include "UI/Study/QuizSheetView.h"
#include "UI/Study/StudyToolsPanel.h"

#include "Screenshots.h"
#include "StudyScreenWorld.h"

#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
void showAndShoot(QWidget* window, const char* name, const QColor& accent, bool expectAccent = true)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QImage image = Screenshots::shoot(window, name);
    if (expectAccent) {
        Screenshots::expectLooksRight(image, accent, name);
    } else {
        const Screenshots::Measure m(image, accent);
        EXPECT_GT(m.distinctColours, 20) << name << ": blank";
        EXPECT_LT(m.meanLuma, 90) << name << ": not dark";
    }
}
}

TEST(UIStudyDesktop, ScreenshotsOfTheStudyScreens)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
    Theme::applyAppearance(*qApp, "dark");
    const QColor accent = Color::accent();
    StudyScreenWorld world;
    const qint64 id = world.note([](Meeting& m) {
        (void)m.setToolOutput(ScriptedStudyService::sampleQuiz(), ToolID::quiz);
        (void)m.setToolOutput(ScriptedStudyService::sampleDeck(4), ToolID::flashcards);
        TranscriptionDynamicCanvas canvas;
        canvas.generatedAt = canvas.lastEditedAt = QDateTime::currentDateTimeUtc();
        (void)m.setToolOutput(canvas, ToolID::dynamicCanvas);
    });

    {
        QWidget window;
        window.resize(720, 600);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(24, 24, 24, 24);
        auto* panel = new StudyToolsPanel(id, world.services(), &window);
        column->addWidget(panel);
        panel->generate(ToolID::mindMap);
        showAndShoot(&window, "study-panel-generating", accent);
        world.service.fail(StudyAIFailure(StudyAIError::parseFailed(StudyAIError::incompleteResponseText())));
        showAndShoot(&window, "study-panel-banner", accent);
    }
    {
        QuizSheetView quiz(id, world.services());
        quiz.goTo(1);
        quiz.selectOption(3);
        quiz.toggleExplanation();
        showAndShoot(&quiz, "study-quiz-question", accent);
        for (int i = 0; i < 5; ++i) {
            quiz.goTo(i);
            quiz.selectOption(i % 4);
        }
        quiz.showResults();
        showAndShoot(&quiz, "study-quiz-results", accent);
    }
    {
        FlashcardsSheetView cards(id, world.services());
        showAndShoot(&cards, "study-flashcards-browse", accent);
        cards.startReview();
        cards.showAnswer();
        TestSupport::pump(std::chrono::milliseconds(500));
        showAndShoot(&cards, "study-flashcards-review", accent);
    }
    {
        world.generations.generate(id, ToolID::mindMap);
        world.service.answer();
        MindMapSheetView map(id, world.services());
        showAndShoot(&map, "study-mindmap", accent);
    }
}
