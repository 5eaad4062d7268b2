// How a dictation goes into another app on X11: typed key by key, or pasted. A long text is
// pasted; so is a short one with an emoji or another pictograph, which no keyboard layout has and
// some apps drop when it comes as keys (while the app reports nothing).

#include "DictationFlowFixture.h"

namespace {

TEST_F(DictationFlow, ATextWithAnEmojiIsPastedHoweverShort)
{
    make();
    struct Case {
        QString text;
        bool pasted;
    };
    const std::vector<Case> cases = {
        {QString::fromUtf8("Cr\u00e8me br\u00fbl\u00e9e \u2013 na\u00efve caf\u00e9"), false},
        {QString::fromUtf8("See you soon \U0001F642"), true},
        {QString::fromUtf8("\u2764\ufe0f thanks"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        delivery.typed.clear();
        delivery.pasted.clear();
        engine->setInjectionTarget(editor(), true);
        bool done = false;
        engine->deliverText(c.text, [&] { done = true; });
        ASSERT_TRUE(TestSupport::waitFor([&] {
            world.clock.advance(50ms);
            return done;
        }, 5s));
        EXPECT_EQ(delivery.pasted, c.pasted ? QStringList{c.text} : QStringList{});
        EXPECT_EQ(delivery.typed, c.pasted ? QStringList{} : QStringList{c.text});
    }
    EXPECT_TRUE(logged("Using paste method for text with emoji or other pictographs"));
}

} // namespace
