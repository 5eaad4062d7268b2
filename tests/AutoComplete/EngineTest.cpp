// The engine on a fake clock with stand-in collaborators: debounce, gate, cache, staleness,
// echo, app switches, the dictation path (with the app's rules applied at show time) and the
// focus observer's filtering and throttle.

#include <gtest/gtest.h>

#include "AutoComplete/AutoCompleteEngine.h"
#include "AutoComplete/AutoCompleteLog.h"
#include "AutoComplete/ContextCaptureService.h"
#include "AutoComplete/FocusObserver.h"
#include "AutoComplete/SuggestionGenerator.h"
#include "KeystrokeTestSupport.h"
#include "FakeClock.h"

namespace {
class FieldReader : public ContextCaptureService::Accessibility {
public:
    std::optional<QString> text;
    bool secure = false;
    std::optional<ContextCaptureService::FocusedField> focusedField(const ContextCaptureService::FrontApp&) override
    {
        return ContextCaptureService::FocusedField{QStringLiteral("field"), secure};
    }
    std::optional<QString> precedingText(const ContextCaptureService::FrontApp&, int) override { return text; }
    std::optional<QString> followingText(const ContextCaptureService::FrontApp&, int) override { return std::nullopt; }
    std::optional<QString> fieldContext(const ContextCaptureService::FrontApp&) override { return std::nullopt; }
    std::optional<QString> surroundingText(const ContextCaptureService::FrontApp&, int) override { return std::nullopt; }
    std::optional<QString> focusedElementValue(const ContextCaptureService::FrontApp&) override { return std::nullopt; }
    void wakeUp(const ContextCaptureService::FrontApp&) override {}
};

class RecordingPanel : public AutoCompleteEngine::Panel {
public:
    int shows = 0, hides = 0;
    std::optional<QPointF> at;
    void setLastCursorPosition(const QPointF& p) override { at = p; }
    std::optional<QPointF> lastCursorPosition() const override { return at; }
    void setCurrentStyle(AutoCompleteEngine::AutoCompleteStyle) override {}
    void show() override { ++shows; }
    void hide() override { ++hides; }
};

class FixedCaret : public AutoCompleteEngine::CaretQuery {
public:
    std::optional<QPointF> point = QPointF(100, 200);
    void getCursorPosition(bool, std::function<void(std::optional<QPointF>)> done) override { done(point); }
};

/// Records what would reach the app, in order.
class FakeInjector : public AutoCompleteEngine::Injector {
public:
    QStringList calls;
    void typeText(const QString& text) override { calls << QStringLiteral("type:") + text; }
    void pasteText(const QString& text) override { calls << QStringLiteral("paste:") + text; }
    void deleteBackward(int count) override { calls << QStringLiteral("delete:%1").arg(count); }
};

class EngineTest : public ::testing::Test {
protected:
    EngineTest()
    {
        AutoCompleteLog::setObserver([this](const QString& line, AutoCompleteLog::Level) { lines << line; });
        ContextCaptureService::Dependencies c;
        c.frontApp = [this] { return front ? std::optional<ContextCaptureService::FrontApp>({front->pid, front->bundleId, QStringLiteral("App")}) : std::nullopt; };
        c.accessibility = &reader;
        c.typedBuffer = [this] { return monitor.keystrokeBuffer(); };
        c.clock = &clock;
        capture = std::make_unique<ContextCaptureService>(c);

        AutoCompleteEngine::Dependencies e;
        e.inputs = [this] { return inputs; };
        e.frontApp = [this] { return front; };
        e.isDisabledForApp = [this](const QString& id) { return disabledApps.contains(id); };
        e.capture = capture.get();
        e.generate = [this](const QString& context, bool fromDictation, const std::optional<QString>&, std::function<void(QString)> done) {
            requests << context;
            dictationRequests += fromDictation ? 1 : 0;
            pending = std::move(done);
        };
        e.lastSuppressionReason = [] { return QStringLiteral("repetitive"); };
        e.monitor = &monitor;
        e.caret = &caret;
        e.panel = &panel;
        e.clock = &clock;
        e.injector = &injector;
        e.textWidth = [](const QString& t) { return 10.0 * t.size(); };
        e.includeTrailingSpace = [this] { return trailingSpace; };
        e.countAcceptance = [this] { ++acceptCount; };
        e.learnEntities = [this](const QString& text, const std::optional<QString>& id) { learned << text + QLatin1Char('@') + id.value_or(QString()); };
        e.emojiSuggest = [](const QString& tail) -> std::optional<std::pair<QString, int>> {
            if (tail.endsWith(QStringLiteral(":smile")))
                return std::pair(QStringLiteral("\U0001F604"), 6);
            return std::nullopt;
        };
        e.rebuildWritingProfile = [this] { ++profileRebuilds; };
        engine = std::make_unique<AutoCompleteEngine>(e);
        monitor.setEngine(engine.get());
    }
    ~EngineTest() override { AutoCompleteLog::setObserver({}); }

    /// Types `text` into the monitor and lets the debounce fire.
    void type(const QString& text)
    {
        for (const QChar c : text)
            emit source.keyDown(TypedKeyEvent{0, QString(c), QString(c), 0, false});
        clock.advanceSeconds(0.2);
    }
    void answer(const QString& suggestion)
    {
        ASSERT_TRUE(pending);
        auto done = std::move(pending);
        pending = nullptr;
        done(suggestion);
    }

    FakeClock clock;
    FieldReader reader;
    TypingEventSource source;
    KeystrokeMonitor monitor{&source, {}};
    std::unique_ptr<ContextCaptureService> capture;
    FixedCaret caret;
    RecordingPanel panel;
    AutoCompleteEngine::Inputs inputs{true, 0.1, false, false, QStringLiteral("some-model"), false, {}, false};
    std::optional<AutoCompleteEngine::FrontApp> front = AutoCompleteEngine::FrontApp{42, QStringLiteral("org.gnome.TextEditor")};
    QSet<QString> disabledApps;
    QStringList requests;
    int dictationRequests = 0;
    std::function<void(QString)> pending;
    std::unique_ptr<AutoCompleteEngine> engine;
    QStringList lines;
    FakeInjector injector;
    bool trailingSpace = false;
    int acceptCount = 0;
    QStringList learned;
    int profileRebuilds = 0;

    /// Shows `suggestion` after typed text, with `tail` as the character before the caret.
    void show(const QString& suggestion, std::optional<QChar> tail)
    {
        clock.advanceSeconds(2); // past the acceptance echo window
        type(QStringLiteral("hello there"));
        answer(suggestion);
        ASSERT_TRUE(engine->isActive());
        engine->setContextTail(tail);
    }
};
}

TEST_F(EngineTest, InsertionTextSpacing)
{
    struct Case {
        const char* name;
        std::optional<QChar> tail;
        QString suggestion;
        bool trailing;
        QString inserted;
    };
    const Case cases[] = {
        {"after a letter", QChar(u'o'), QStringLiteral("world"), false, QStringLiteral(" world")},
        {"trailing space on", QChar(u'o'), QStringLiteral("world"), true, QStringLiteral(" world ")},
        {"after a space, leading spaces go", QChar(u' '), QStringLiteral("  world"), false, QStringLiteral("world")},
        {"punctuation before the caret", QChar(u','), QStringLiteral("and"), false, QStringLiteral("and")},
        {"after a digit", QChar(u'7'), QStringLiteral("apples"), false, QStringLiteral(" apples")},
        {"punctuation starts the suggestion", QChar(u'o'), QStringLiteral(", and"), false, QStringLiteral(", and")},
        {"no tail known", std::nullopt, QStringLiteral("world"), false, QStringLiteral("world")},
    };
    for (const Case& c : cases) {
        engine->setContextTail(c.tail);
        EXPECT_EQ(engine->insertionText(c.suggestion, c.trailing), c.inserted) << c.name;
    }
}

TEST_F(EngineTest, TabInsertsTheWholeSuggestion)
{
    show(QStringLiteral("world peace"), QChar(u'o'));
    engine->acceptSuggestion();
    EXPECT_EQ(injector.calls, QStringList{QStringLiteral("type: world peace")});
    EXPECT_FALSE(engine->isActive());
    EXPECT_EQ(panel.hides, 1);
    EXPECT_EQ(acceptCount, 1);
    EXPECT_EQ(engine->contextTail(), QChar(u'e'));
    EXPECT_EQ(learned, QStringList{QStringLiteral("world peace@org.gnome.TextEditor")});
    for (const QString& l : lines)
        EXPECT_FALSE(l.contains(QStringLiteral("peace"))) << l.toStdString();
}

TEST_F(EngineTest, StraySpaceIsDeletedBeforePunctuationThenTheTextTyped)
{
    show(QStringLiteral(", and then"), QChar(u' '));
    engine->acceptSuggestion();
    EXPECT_EQ(injector.calls, (QStringList{QStringLiteral("delete:1"), QStringLiteral("type:, and then")}));
}

TEST_F(EngineTest, LongOrMultiLineSuggestionsArePasted)
{
    const QString forty(40, QLatin1Char('a'));
    show(forty, QChar(u' '));
    engine->acceptSuggestion();
    show(forty + QLatin1Char('b'), QChar(u' '));
    engine->acceptSuggestion();
    show(QStringLiteral("one\ntwo"), QChar(u' '));
    engine->acceptSuggestion();
    // Characters are what the user sees: 40 emoji (80 UTF-16 units) and 40 accented letters
    // made of two code points each are typed; a 41st is pasted.
    QString emoji, accented;
    for (int i = 0; i < 40; ++i) {
        emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
        accented += QStringLiteral("e\u0301");
    }
    show(emoji, QChar(u' '));
    engine->acceptSuggestion();
    show(accented, QChar(u' '));
    engine->acceptSuggestion();
    show(accented + QStringLiteral("e\u0301"), QChar(u' '));
    engine->acceptSuggestion();
    EXPECT_EQ(injector.calls, (QStringList{QStringLiteral("type:") + forty, QStringLiteral("paste:") + forty + QLatin1Char('b'),
                                           QStringLiteral("paste:one\ntwo"), QStringLiteral("type:") + emoji, QStringLiteral("type:") + accented,
                                           QStringLiteral("paste:") + accented + QStringLiteral("e\u0301")}));
}

TEST_F(EngineTest, WordByWordAcceptance)
{
    show(QStringLiteral("is a test"), QChar(u' '));
    panel.at = QPointF(100, 200);
    engine->acceptWordIfShowing();
    EXPECT_EQ(injector.calls.last(), QStringLiteral("type:is "));
    EXPECT_EQ(engine->currentSuggestion(), QStringLiteral("a test"));
    EXPECT_EQ(engine->wordsAccepted(), 1);
    EXPECT_EQ(panel.at, QPointF(130, 200)) << "moved by the width of 'is '";
    EXPECT_EQ(acceptCount, 0);
    engine->setContextTail(QChar(u'x')); // no leading-space test once a word is in
    engine->acceptWordIfShowing();
    EXPECT_EQ(injector.calls.last(), QStringLiteral("type:a "));
    engine->acceptWordIfShowing();
    EXPECT_EQ(injector.calls.last(), QStringLiteral("type:test "));
    EXPECT_FALSE(engine->isActive());
    EXPECT_EQ(acceptCount, 1);
    EXPECT_EQ(engine->lastAcceptedText(), QStringLiteral("test")) << "what was left when the last word went";
}

TEST_F(EngineTest, WordAcceptanceOfALeadingSpaceTypesOneSpace)
{
    show(QStringLiteral(" next words"), QChar(u'o'));
    engine->acceptWordIfShowing();
    EXPECT_EQ(injector.calls, QStringList{QStringLiteral("type: ")});
    EXPECT_EQ(engine->currentSuggestion(), QStringLiteral("next words"));
}

TEST_F(EngineTest, BacktickDeletesItselfThenTakesAWord)
{
    show(QStringLiteral("brown fox"), QChar(u' '));
    engine->acceptWordAfterBacktick();
    EXPECT_EQ(injector.calls, (QStringList{QStringLiteral("delete:1"), QStringLiteral("type:brown ")}));
}

TEST_F(EngineTest, TypingThroughKeepsTheRest)
{
    show(QStringLiteral("world peace"), QChar(u' '));
    panel.at = QPointF(100, 200);
    const int showsBefore = panel.shows;
    emit source.keyDown(TypedKeyEvent{0, QStringLiteral("w"), QStringLiteral("w"), 0, false});
    emit source.keyDown(TypedKeyEvent{0, QStringLiteral("o"), QStringLiteral("o"), 0, false});
    emit source.keyDown(TypedKeyEvent{0, QStringLiteral("r"), QStringLiteral("r"), 0, false});
    EXPECT_EQ(engine->currentSuggestion(), QStringLiteral("ld peace"));
    EXPECT_EQ(engine->wordsAccepted(), 1);
    EXPECT_EQ(panel.at, QPointF(130, 200));
    EXPECT_EQ(panel.shows, showsBefore + 3);
    EXPECT_FALSE(engine->hasPendingRequest());
    EXPECT_FALSE(engine->advanceLocally(QStringLiteral("ld peace"))) << "nothing non-blank would remain";
}

TEST_F(EngineTest, EmojiReplacesItsShortcode)
{
    inputs.emojiEnabled = true;
    type(QStringLiteral("hi :smile"));
    ASSERT_TRUE(engine->isActive());
    EXPECT_EQ(engine->currentSuggestion(), QStringLiteral("\U0001F604"));
    engine->acceptSuggestion();
    EXPECT_EQ(injector.calls, (QStringList{QStringLiteral("delete:6"), QStringLiteral("type:\U0001F604")}));
    EXPECT_EQ(monitor.keystrokeBuffer(), QStringLiteral("hi \U0001F604"));
    EXPECT_EQ(acceptCount, 0);
    EXPECT_TRUE(learned.isEmpty());
}

TEST_F(EngineTest, TypingIsDebouncedThenGatedThenGenerated)
{
    emit source.keyDown(TypedKeyEvent{0, QStringLiteral("h"), QStringLiteral("h"), 0, false});
    EXPECT_TRUE(engine->hasPendingRequest());
    clock.advanceSeconds(0.09);
    EXPECT_TRUE(requests.isEmpty());
    clock.advanceSeconds(0.02);
    EXPECT_TRUE(requests.isEmpty()) << "one word from the typed buffer is not enough";
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete: context too short (1 words, source=buffer), need 2+")));
    type(QStringLiteral("ello wor"));
    ASSERT_EQ(requests, QStringList{QStringLiteral("hello wor")});
    EXPECT_TRUE(engine->isGenerating());
    answer(QStringLiteral("ld peace"));
    EXPECT_FALSE(engine->isGenerating());
    EXPECT_TRUE(engine->isActive());
    EXPECT_EQ(engine->currentSuggestion(), QStringLiteral("ld peace"));
    EXPECT_EQ(panel.at, QPointF(100, 200));
    EXPECT_EQ(panel.shows, 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete: suggestion ready (8 chars)")));
    for (const QString& l : lines)
        EXPECT_FALSE(l.contains(QStringLiteral("hello"))) << "typed text in the log: " << l.toStdString();
}

TEST_F(EngineTest, FastModelShortensTheDebounce)
{
    type(QStringLiteral("hello wor"));
    clock.advanceSeconds(0.1);
    answer(QStringLiteral("ld"));
    ASSERT_TRUE(engine->lastGenerationLatency());
    EXPECT_LT(*engine->lastGenerationLatency(), 0.25);
    emit source.keyDown(TypedKeyEvent{0, QStringLiteral("x"), QStringLiteral("x"), 0, false});
    clock.advanceSeconds(0.05);
    EXPECT_EQ(requests.size(), 2);
}

TEST_F(EngineTest, AccessibilityTextNeedsOneWord)
{
    reader.text = QStringLiteral("hello");
    type(QStringLiteral("x"));
    EXPECT_EQ(requests, QStringList{QStringLiteral("hello")});
}

TEST_F(EngineTest, ExclusionIsCaseSensitiveAndDisabledAppsStop)
{
    inputs.excludedAppBundleIds = {QStringLiteral("org.gnome.texteditor")};
    type(QStringLiteral("hello wor"));
    EXPECT_EQ(requests.size(), 1);
    inputs.excludedAppBundleIds = {QStringLiteral("org.gnome.TextEditor")};
    type(QStringLiteral("ld is"));
    EXPECT_EQ(requests.size(), 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete: app 'org.gnome.TextEditor' is in user exclusion list, skipping")));
    inputs.excludedAppBundleIds.clear();
    disabledApps = {QStringLiteral("org.gnome.TextEditor")};
    type(QStringLiteral(" big"));
    EXPECT_EQ(requests.size(), 1);
}

TEST_F(EngineTest, FocusChangeDuringGenerationCachesButDoesNotShow)
{
    type(QStringLiteral("I went to the"));
    engine->handleFocusChange();
    answer(QStringLiteral("store to buy milk"));
    EXPECT_FALSE(engine->isActive());
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete: discarding stale suggestion (focus changed during generation)")));
    EXPECT_EQ(engine->cache().size(), 1);
}

TEST_F(EngineTest, CachedContinuationIsServedWithoutTheModel)
{
    type(QStringLiteral("I went to the"));
    answer(QStringLiteral("store to buy milk"));
    type(QStringLiteral(" st"));
    EXPECT_EQ(requests.size(), 1);
    EXPECT_EQ(engine->currentSuggestion(), QStringLiteral("ore to buy milk"));
    EXPECT_TRUE(engine->isActive());
}

TEST_F(EngineTest, SameContextWhileShownDoesNothing)
{
    reader.text = QStringLiteral("hello there");
    type(QStringLiteral("x"));
    answer(QStringLiteral("friend"));
    lines.clear();
    engine->requestSuggestion();
    EXPECT_EQ(requests.size(), 1);
    EXPECT_TRUE(lines.filter(QStringLiteral("Auto-complete")).filter(QStringLiteral("generating")).isEmpty());
}

TEST_F(EngineTest, AcceptanceEcho)
{
    const struct {
        double after;
        bool shown;
    } cases[] = {{1.1, false}, {1.3, true}};
    for (const auto& c : cases) {
        engine->dismissSuggestion();
        engine->noteAccepted(QStringLiteral(" see you soon "));
        type(QStringLiteral("ok then"));
        clock.advanceSeconds(c.after - 0.2);
        answer(QStringLiteral("see you soon tomorrow"));
        EXPECT_EQ(engine->isActive(), c.shown) << c.after;
    }
}

TEST_F(EngineTest, AppSwitches)
{
    const quint64 epoch = engine->generationEpoch();
    engine->handleAppActivation(AutoCompleteEngine::FrontApp{1, QStringLiteral("org.quorvel.Quorvel")}, true);
    EXPECT_EQ(engine->generationEpoch(), epoch);
    lines.clear();
    engine->handleAppActivation(AutoCompleteEngine::FrontApp{2, QStringLiteral("app.B")}, false);
    EXPECT_EQ(engine->generationEpoch(), epoch + 1);
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(EngineTest, NoModelMeansNoGeneration)
{
    inputs.selectedLLMModel.clear();
    type(QStringLiteral("hello world"));
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_FALSE(engine->isGenerating());
    inputs.baseModelDownloaded = true;
    type(QStringLiteral(" again"));
    EXPECT_EQ(requests.size(), 1) << "the downloaded base model answers without a chosen model";
}

TEST_F(EngineTest, DictationTranscript)
{
    inputs.enableDuringDictation = true;
    inputs.isListening = true;
    engine->handleTranscriptChange(QStringLiteral("hello"));
    EXPECT_EQ(dictationRequests, 0);
    engine->handleTranscriptChange(QStringLiteral("hello there"));
    EXPECT_EQ(dictationRequests, 1);
    answer(QStringLiteral("my friend"));
    EXPECT_TRUE(engine->isActive());

    // the app in front at show time decides, as for typing
    const struct {
        QStringList excluded;
        QSet<QString> disabled;
        bool secure;
    } cases[] = {{{QStringLiteral("org.gnome.TextEditor")}, {}, false}, {{}, {QStringLiteral("org.gnome.TextEditor")}, false}, {{}, {}, true}};
    for (const auto& c : cases) {
        engine->dismissSuggestion();
        engine->handleTranscriptChange(QStringLiteral("hello there"));
        inputs.excludedAppBundleIds = c.excluded;
        disabledApps = c.disabled;
        reader.secure = c.secure;
        capture->invalidateCaches();
        answer(QStringLiteral("my friend"));
        EXPECT_FALSE(engine->isActive());
        inputs.excludedAppBundleIds.clear();
        disabledApps.clear();
        reader.secure = false;
    }
}

TEST_F(EngineTest, NoCaretNoAnchor)
{
    caret.point.reset();
    type(QStringLiteral("hello wor"));
    answer(QStringLiteral("ld"));
    EXPECT_FALSE(engine->isActive());
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete: no caret position; skipping overlay")));
}

namespace {
class ScriptedFocusSource : public FocusObserver::Source {
public:
    std::optional<QString> focused = QStringLiteral("a");
    std::function<void(FocusObserver::Notification)> handler;
    bool canObserve = true;
    int observes = 0;
    QList<std::optional<QString>> subscriptions;
    bool observe(qint64, std::function<void(FocusObserver::Notification)> h) override
    {
        ++observes;
        handler = std::move(h);
        return canObserve;
    }
    void stopObserving() override { handler = nullptr; }
    std::optional<QString> focusedElementIdentity() override { return focused; }
    void subscribeCaretEvents(const std::optional<QString>& identity) override { subscriptions << identity; }
};
}

TEST(FocusObserver, FiltersFocusAndThrottlesCaret)
{
    FakeClock clock;
    ScriptedFocusSource source;
    int focusChanges = 0, caretMoves = 0;
    FocusObserver observer(&source, clock, [&] { ++caretMoves; }, [&] { ++focusChanges; });
    observer.observe(10);
    observer.observe(10);
    EXPECT_EQ(source.observes, 1);

    using N = FocusObserver::Notification;
    source.handler(N::focusedElementChanged);
    EXPECT_EQ(focusChanges, 0) << "same element";
    source.focused = QStringLiteral("b");
    source.handler(N::focusedWindowChanged);
    EXPECT_EQ(focusChanges, 1);

    observer.setCaretNotificationsEnabled(true);
    EXPECT_EQ(observer.subscribedFocusedElement(), QStringLiteral("b"));
    source.handler(N::valueChanged);
    clock.advance(std::chrono::milliseconds(10));
    source.handler(N::selectedTextChanged);
    EXPECT_EQ(caretMoves, 1);
    clock.advance(std::chrono::milliseconds(20));
    source.handler(N::valueChanged);
    EXPECT_EQ(caretMoves, 2);
    observer.setCaretNotificationsEnabled(false);
    EXPECT_EQ(source.subscriptions.last(), std::nullopt);

    // the focused element disappears: one focus change, then none
    source.focused.reset();
    source.handler(N::focusedElementChanged);
    source.handler(N::focusedElementChanged);
    EXPECT_EQ(focusChanges, 2);

    observer.setCaretNotificationsEnabled(true);
    observer.observe(11);
    EXPECT_FALSE(observer.caretNotificationsEnabled()) << "a new process starts without caret events";
}

// While autocomplete is off nothing watches other apps: no app switch attaches to the front
// app's accessibility events (each attach reads them, and a busy browser answers slowly).
TEST(FocusObserver, NothingIsWatchedWhileAutocompleteIsOff)
{
    FakeClock clock;
    ScriptedFocusSource source;
    FocusObserver observer(&source, clock, [] {}, [] {});
    AutoCompleteEngine::Dependencies env;
    env.clock = &clock;
    env.inputs = [] { return AutoCompleteEngine::Inputs{}; };
    env.frontApp = [] { return std::optional<AutoCompleteEngine::FrontApp>({42, QStringLiteral("org.mozilla.firefox")}); };
    env.focusObserver = &observer;
    AutoCompleteEngine engine(env);
    engine.handleAppActivation(AutoCompleteEngine::FrontApp{43, QStringLiteral("org.gnome.TextEditor")}, false);
    EXPECT_EQ(source.observes, 0) << "made or switched to while off: nothing attached";

    engine.setObservingFocus(true); // switched on: the front app is watched, and each app switched to
    EXPECT_EQ(observer.observedPid(), std::optional<qint64>(42));
    engine.handleAppActivation(AutoCompleteEngine::FrontApp{43, QStringLiteral("org.gnome.TextEditor")}, false);
    EXPECT_EQ(observer.observedPid(), std::optional<qint64>(43));
    EXPECT_EQ(source.observes, 2);

    engine.setObservingFocus(false); // off again: let go, and later switches attach nothing
    EXPECT_FALSE(source.handler);
    engine.handleAppActivation(AutoCompleteEngine::FrontApp{44, QStringLiteral("org.mozilla.firefox")}, false);
    EXPECT_EQ(source.observes, 2);
}

TEST(AutoCompleteEnginePrewarm, LoadsTheCompletionModelAfterThreeSeconds)
{
    FakeClock clock;
    QStringList lines;
    AutoCompleteLog::setObserver([&](const QString& line, AutoCompleteLog::Level) { lines << line; });
    QStringList prewarmed;
    AutoCompleteEngine::Inputs inputs{true, 0.1, false, true, QStringLiteral("chosen-model"), false, {}, false};
    AutoCompleteEngine::Dependencies env;
    env.inputs = [&] { return inputs; };
    env.clock = &clock;
    env.isPrewarmable = [](const QString& id) { return id != QStringLiteral("not-downloaded"); };
    env.prewarmModel = [&](const QString& id, std::function<void(bool)> done) {
        prewarmed << id;
        clock.advance(std::chrono::milliseconds(40));
        done(true);
    };
    AutoCompleteEngine engine(env);
    engine.prewarmModel();
    clock.advanceSeconds(2.9);
    EXPECT_TRUE(prewarmed.isEmpty());
    clock.advanceSeconds(0.2);
    EXPECT_EQ(prewarmed, QStringList{QStringLiteral("chosen-model")});
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete: model prewarmed in 40ms")));

    inputs.baseModelDownloaded = true;
    engine.prewarmModel();
    clock.advanceSeconds(3);
    EXPECT_EQ(prewarmed.last(), QString::fromLatin1(SuggestionGenerator::baseModelId));

    inputs.baseModelDownloaded = false;
    inputs.selectedLLMModel = QStringLiteral("not-downloaded");
    engine.prewarmModel();
    clock.advanceSeconds(3);
    EXPECT_EQ(prewarmed.size(), 2);
    AutoCompleteLog::setObserver({});
}

// The writing profile is rebuilt by the first request that passes the exclusion list (also
// when the app has been turned off meanwhile), then again only once 300 s have passed.
TEST_F(EngineTest, WritingProfileRebuildsAtTheFirstRequestThenEvery300Seconds)
{
    inputs.excludedAppBundleIds = {QStringLiteral("org.gnome.TextEditor")};
    type(QStringLiteral("hello there"));
    EXPECT_EQ(profileRebuilds, 0) << "an excluded app stops the request first";
    inputs.excludedAppBundleIds.clear();
    for (const QChar c : QStringLiteral(" again"))
        emit source.keyDown(TypedKeyEvent{0, QString(c), QString(c), 0, false});
    disabledApps.insert(QStringLiteral("org.gnome.TextEditor")); // turned off while the debounce runs
    clock.advanceSeconds(0.2);
    EXPECT_EQ(profileRebuilds, 1) << "the disabled-app stop comes after the rebuild";
    EXPECT_TRUE(requests.isEmpty());
    disabledApps.clear();
    struct Step {
        double waitSeconds; // before typing; typing adds 0.2 s
        int rebuilds;
    };
    const Step steps[] = {{0, 1}, {290, 1}, {9, 1}, {1, 2}, {150, 2}, {150, 3}};
    int word = 0;
    for (const Step& step : steps) {
        clock.advanceSeconds(step.waitSeconds);
        type(QStringLiteral(" word%1").arg(++word));
        EXPECT_EQ(profileRebuilds, step.rebuilds) << "after waiting " << step.waitSeconds << " s";
    }
    EXPECT_EQ(requests.size(), 6);
}
