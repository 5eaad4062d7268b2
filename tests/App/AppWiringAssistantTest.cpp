#include "Base/WindowRegistry.h"
#include "Assistant/AssistantLLM.h"
#include "Assistant/LiveAssistantCommitter.h"
#include "UI/Assistant/AssistantApprovalsView.h"
#include "UI/Assistant/AssistantWindows.h"

#include <QApplication>
#include <gtest/gtest.h>

#include "AppStateFixture.h"

TEST(AppWiringAssistant, WindowAndModelChoiceFollowTheApp)
{
    AppStateWorld world;
    AppState& state = world.make();
    installAssistantWindows(); // as the app delegate does at launch
    ASSERT_TRUE(WindowRegistry::shared().isRegistered("assistant"));
    QWidget* window = WindowRegistry::shared().open("assistant");
    ASSERT_NE(qobject_cast<AssistantApprovalsView*>(window), nullptr);
    EXPECT_EQ(window->windowTitle(), QString("Assistant"));
    EXPECT_EQ(WindowRegistry::shared().open("assistant"), window); // one window, raised again
    window->close();

    // The assistant's model is the selected GGUF model once it is downloaded.
    state.modelSelection().setSelectedLLMModel("gemma-4-e2b-it-qat-4bit");
    world.models.publish({});
    EXPECT_FALSE(AssistantLLM::shared().localModelID());
    world.models.publish({"gemma-4-e2b-it-qat-4bit"});
    QCoreApplication::processEvents();
    EXPECT_TRUE(state.modelSelection().downloadedModels().contains("gemma-4-e2b-it-qat-4bit"));
    EXPECT_EQ(AssistantLLM::shared().localModelID(), QString("gemma-4-e2b-it-qat-4bit"));

    // An approved message draft opens the app's own draft window.
    std::optional<bool> opened;
    LiveAssistantCommitter().openMessageDraft("On my way", [&](bool ok) { opened = ok; });
    EXPECT_EQ(opened, true);
    QWidget* draft = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "MessageDraftWindow" && w->isVisible())
            draft = w;
    ASSERT_NE(draft, nullptr);
    draft->close();
}
