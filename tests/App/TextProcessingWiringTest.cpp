// The rewriting glue: the names the user writes in an app go in front of a rewrite's
// instructions for that app, and every rewritten text teaches the app's names.

#include "AppStateFixture.h"

#include "AutoComplete/UserEntityProfile.h"
#include "Platform/SharedRegistry.h"
#include "TextProcessing/TextProcessingService.h"

TEST(TextProcessingWiring, RewritesCarryAndLearnTheAppsKnownNames)
{
    AppStateWorld world;
    // On the shared clock, which outlives the shared profile.
    SharedRegistry::install<UserEntityProfile>(std::make_unique<UserEntityProfile>(TestSupport::homeFolder() + "/EntityProfile.json"));
    world.make(); // wires the shared rewriting service
    TextProcessingService& service = TextProcessingService::shared();

    // Nothing known yet: the prompt is as it was.
    EXPECT_EQ(service.prependKnownEntities("Fix the grammar.", "org.example.chat"), QString("Fix the grammar."));

    emit service.personalizationSucceeded("I met Margaret Hamilton and Alan Kay in Boston.", "org.example.chat");
    const QString prompt = service.prependKnownEntities("Fix the grammar.", "org.example.chat");
    EXPECT_TRUE(prompt.startsWith("## Known entities from context (prefer these over guesses when relevant)")) << prompt.toStdString();
    EXPECT_TRUE(prompt.contains("Margaret Hamilton")) << prompt.toStdString();
    EXPECT_TRUE(prompt.endsWith("\n\nFix the grammar."));
}
