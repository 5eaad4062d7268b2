// Autocomplete against bare llama.cpp, on the GGUF bench's random-weight model of a realistic
// size (0.5B-parameter Qwen shape, Q4_0), written once into the runtime cache.
//
// (a) Debounce end to panel shown. The user types a paragraph at the end of a note of about
//     1,000 characters, one key at a time, in the text area of another app (the test suite's
//     helper program, a separate Qt process on the test X server), read over AT-SPI through the
//     capture service as the app reads any field: each key is inserted at the helper's caret and
//     goes to the engine; when its debounce
//     fires, the engine captures the text, passes the gate, the generator builds the context
//     blocks and the plain-continuation prompt of the base model and runs it on the model
//     (prefix reuse, token healing), cleans the answer, and the engine locates the caret and
//     shows the real ghost-text panel. That whole time is set against bare llama.cpp doing, on
//     its own context in the same run, the same work on the model: the same prompt tokens after
//     the same kept prefix, and as many sampled and decoded tokens, with the same threads (each
//     request fails the run when bare llama.cpp did not do all of that work). Needs the test
//     services (X server, accessibility bus), as `make bench` gives. Goal: at most 1.1x. The rest is broken down: context capture and gate, context blocks,
//     prompt assembly and stream start, the model's run, the stream's hand-off, cleaning, and
//     the caret query with the panel's show. For the two stages that ask the other app (the
//     capture with the gate, the caret query) it prints their turns of the other app (one round
//     trip each, its calls answered together), the calls, the time waited a turn and which
//     calls a turn held.
// (b) Keystroke prefill with prefix reuse: the median prefill time of requests over the last
//     200 of 3,000 characters against llama.cpp prefilling the same prompts cold. Goal: 5x.
//
// Options: --keys N (keys typed in (a), default 240), --only-panel, --only-prefill.
#include "common/BenchResult.h"
#include "common/BenchStats.h"
#include "common/BenchWait.h"
#include "AutoComplete/AtSpiFieldAccess.h"
#include "AutoComplete/AutoCompletePanel.h"
#include "AutoComplete/AutoCompletePorts.h"
#include "AutoComplete/AutoCompleteEngine.h"
#include "AutoComplete/ContextCaptureService.h"
#include "Platform/AtSpiFieldRead.h"
#include "AutoComplete/PromptContextBuilder.h"
#include "AutoComplete/AutoCompleteAppProfile.h"
#include "AutoComplete/SuggestionGenerator.h"
#include "AutoComplete/UserEntityProfile.h"
#include "AutoComplete/UserWritingProfile.h"
#include "Models/LlamaDecodeThread.h"
#include "Models/LlamaModel.h"
#include "Models/ProcessMemory.h"
#include "Platform/Clock.h"
#include "Platform/X11FrontApp.h"
#include "common/BenchModel.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <llama.h>
#include <map>
#include <numeric>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

double msBetween(Steady::time_point a, Steady::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

using BenchStats::median;

double sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

int activeCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? std::max(1, CPU_COUNT(&set)) : int(std::thread::hardware_concurrency());
}

QString draft()
{
    const QStringList sentences = {
        QStringLiteral("The quarterly review went better than the team expected."),
        QStringLiteral("Sales in the northern region grew for the third month in a row."),
        QStringLiteral("We still need to settle the budget for the spring campaign."),
        QStringLiteral("Maria suggested moving the launch to the first week of April."),
        QStringLiteral("Everyone agreed that the new onboarding flow is much clearer.")};
    QString text;
    for (int i = 0; text.size() < 3000; ++i)
        text += sentences[i % sentences.size()] + (i % 4 == 3 ? QStringLiteral("\n") : QStringLiteral(" "));
    return text.left(3000);
}

/// The paragraph the user types in (a).
QString paragraph()
{
    return QStringLiteral("Thanks for the notes from Thursday. I read them on the train this morning and I think we "
                          "should keep the launch in April, but move the press day to the week after so that the "
                          "support team has time to prepare. Could you ask Daniel whether the new pricing page can be "
                          "ready by then? If not, we can ship it with the old one and update it later in the month.");
}

// ---- bare llama.cpp ----------------------------------------------------------------------------

/// llama.cpp alone on its own context: keeps the last prompt in its memory like ours does. Its
/// decodes run on the process's decoding thread, as ours do: llama.cpp's OpenMP gives every
/// thread that computes a team of workers of its own, and with a second team (this side's on the
/// main thread) the process manages more compute threads than it has cores, so both sides would
/// sleep at each of a decode's barriers instead of spinning, which the app, with its one team,
/// never does (decodes then took several times as long, and their times scattered). The hand-off
/// to that thread is then on both sides: tens of microseconds a decode, against milliseconds.
class BareLlama {
public:
    BareLlama(const QString& path, uint32_t contextSize, int threads)
    {
        llama_model_params mp = llama_model_default_params();
        m_model = llama_model_load_from_file(path.toUtf8().constData(), mp);
        if (!m_model)
            return;
        llama_context_params cp = llama_context_default_params();
        cp.n_ctx = contextSize;
        cp.n_batch = LlamaModel::batchSizeFor(contextSize);
        cp.n_threads = threads;
        cp.n_threads_batch = threads;
        m_ctx = llama_init_from_model(m_model, cp);
        m_batch = llama_batch_init(int32_t(cp.n_batch), 0, 1);
    }
    ~BareLlama()
    {
        llama_batch_free(m_batch);
        if (m_ctx)
            llama_free(m_ctx);
        if (m_model)
            llama_model_free(m_model);
    }
    bool ok() const { return m_ctx != nullptr; }
    llama_context* context() const { return m_ctx; }
    const llama_vocab* vocab() const { return llama_model_get_vocab(m_model); }

    /// The same work as one of our runs: the memory keeps `kept` tokens of the previous
    /// prompt; `prompt[kept, kept + prefill)` is decoded in batches; then `samples` draws of
    /// llama.cpp's own sampler chain (same settings) with `decodes` single-token decodes, the
    /// first of them `prompt`'s token after the prefill when there is one (the healing token).
    /// Afterwards the memory keeps `prompt`, as ours does.
    struct Work {
        double ms = 0;
        int64_t prefilled = 0, samples = 0, decodes = 0;
    };
    Work run(const std::vector<llama_token>& prompt, int64_t kept, int64_t prefill, int64_t samples, int64_t decodes,
               const LlamaModel::Sampling& s)
    {
        llama_memory_t memory = llama_get_memory(m_ctx);
        llama_sampler* chain = llama_sampler_chain_init(llama_sampler_chain_default_params());
        llama_sampler_chain_add(chain, llama_sampler_init_penalties(llama_vocab_n_tokens(vocab()), 64, s.repeatPenalty, 0.0f, 0.0f));
        llama_sampler_chain_add(chain, llama_sampler_init_top_k(s.topK));
        llama_sampler_chain_add(chain, llama_sampler_init_top_p(s.topP, 1));
        llama_sampler_chain_add(chain, llama_sampler_init_min_p(s.minP, 1));
        llama_sampler_chain_add(chain, llama_sampler_init_temp(s.temperature));
        llama_sampler_chain_add(chain, llama_sampler_init_dist(1234));
        const auto start = Steady::now();
        if (kept > 0)
            llama_memory_seq_rm(memory, 0, llama_pos(kept), -1);
        else
            llama_memory_clear(memory, true);
        const int32_t nb = int32_t(llama_n_batch(m_ctx));
        int64_t position = kept;
        for (int64_t at = 0; at < prefill; at += nb) {
            const int32_t count = int32_t(std::min<int64_t>(nb, prefill - at));
            for (int32_t j = 0; j < count; ++j) {
                m_batch.token[j] = prompt[size_t(kept + at + j)];
                m_batch.pos[j] = llama_pos(position + j);
                m_batch.n_seq_id[j] = 1;
                m_batch.seq_id[j][0] = 0;
                m_batch.logits[j] = (at + j == prefill - 1);
            }
            m_batch.n_tokens = count;
            if (LlamaDecodeThread::decode(m_ctx, m_batch) != 0)
                break;
            position += count;
        }
        const int64_t prefilled = position - kept;
        int64_t decoded = 0, drawn = 0;
        for (int64_t i = 0; i < samples; ++i) {
            llama_token t = llama_sampler_sample(chain, m_ctx, -1);
            ++drawn;
            if (decoded >= decodes)
                break;
            if (decoded == 0 && size_t(position) < prompt.size())
                t = prompt[size_t(position)];
            m_batch.token[0] = t;
            m_batch.pos[0] = llama_pos(position);
            m_batch.n_seq_id[0] = 1;
            m_batch.seq_id[0][0] = 0;
            m_batch.logits[0] = true;
            m_batch.n_tokens = 1;
            if (LlamaDecodeThread::decode(m_ctx, m_batch) != 0)
                break;
            ++decoded;
            ++position;
        }
        const double ms = msBetween(start, Steady::now());
        llama_memory_seq_rm(memory, 0, llama_pos(prompt.size()), -1);
        llama_sampler_free(chain);
        return {ms, prefilled, drawn, decoded};
    }

private:
    llama_model* m_model = nullptr;
    llama_context* m_ctx = nullptr;
    llama_batch m_batch{};
};

// ---- (a) debounce end to panel shown ----------------------------------------------------------

/// The system clock, marking the moment a timer fires (the engine's only timer here is its
/// debounce).
class StampingClock : public SystemClock {
public:
    std::function<void()> onFire;
    TimerId singleShot(Duration delay, std::function<void()> action) override
    {
        return SystemClock::singleShot(delay, [this, action = std::move(action)] {
            if (onFire)
                onFire();
            action();
        });
    }
};

/// The other app the user types in: the test suite's helper program (its own process and X11
/// window, accessibility on), driven by one command line in and one JSON line out.
class HelperApp {
public:
    ~HelperApp()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            if (!m_process.waitForFinished(2000))
                m_process.kill();
        }
    }
    /// Starts it with its text area focused and its window holding the keyboard focus.
    bool start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(QUORVEL_BENCH_BIN_DIR "/quorvel-test-another-app"), {});
        const QJsonObject ready = reply(10000);
        if (!ready.value(QStringLiteral("ready")).toBool())
            return false;
        m_pid = ready.value(QStringLiteral("pid")).toInteger();
        command(QStringLiteral("focus plain"));
        const auto deadline = Steady::now() + std::chrono::seconds(20);
        while (X11FrontApp::inputFocusPid() != m_pid && Steady::now() < deadline) {
            X11FrontApp::activate(m_pid);
            pump(200);
        }
        pump(300); // a fresh Qt app registers with the accessibility bus for a moment
        return X11FrontApp::inputFocusPid() == m_pid;
    }
    QJsonObject command(const QString& line)
    {
        m_process.write(line.toUtf8() + '\n');
        return reply(5000);
    }
    static QString quoted(const QString& text)
    {
        const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(json.mid(1, json.size() - 2));
    }
    qint64 pid() const { return m_pid; }

private:
    static void pump(int ms)
    {
        const auto end = Steady::now() + std::chrono::milliseconds(ms);
        while (Steady::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QJsonObject reply(int timeoutMs)
    {
        const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
        while (Steady::now() < deadline && m_process.state() != QProcess::NotRunning) {
            while (m_process.canReadLine()) {
                const QJsonDocument doc = QJsonDocument::fromJson(m_process.readLine());
                if (doc.isObject())
                    return doc.object();
            }
            m_process.waitForReadyRead(20);
            QCoreApplication::processEvents();
        }
        return {};
    }
    QProcess m_process;
    qint64 m_pid = 0;
};

/// The real panel, marking the moment it has been shown and drawn: the paint the event loop
/// would do next is done at once (it then finds nothing left to draw).
class StampingPanel : public AutoCompletePanel {
public:
    using AutoCompletePanel::AutoCompletePanel;
    std::function<void()> onShown;
    void show() override
    {
        AutoCompletePanel::show();
        if (FloatingPanel* w = window(); w && w->isVisible())
            w->repaint();
        if (onShown)
            onShown();
    }
};

/// The caret query, marking the moment its answer is back (the panel's show follows it).
class StampingCaretQuery : public ContextCaretQuery {
public:
    using ContextCaretQuery::ContextCaretQuery;
    std::function<void()> onAnswer;
    void getCursorPosition(bool allowScreenshot, std::function<void(std::optional<QPointF>)> done) override
    {
        ContextCaretQuery::getCursorPosition(allowScreenshot, [this, done = std::move(done)](std::optional<QPointF> p) {
            if (onAnswer)
                onAnswer();
            done(p);
        });
    }
};

/// The accessibility reads between two moments: turns of the other app (each one round trip,
/// all its calls answered together), calls, the time waited, and each turn's calls.
struct Reads {
    quint64 turns = 0;
    quint64 calls = 0;
    double waitMs = 0;
    QString turnCalls;
    static Reads since(const AtSpiFieldRead::Totals& before)
    {
        const AtSpiFieldRead::Totals& now = AtSpiFieldRead::totals();
        Reads r;
        r.turns = now.turns - before.turns;
        r.calls = now.calls - before.calls;
        r.waitMs = now.waitMs - before.waitMs;
        r.turnCalls = now.lastTurns.mid(std::max<qsizetype>(0, now.lastTurns.size() - qsizetype(r.turns))).join(QStringLiteral(" | "));
        return r;
    }
};

/// One request, from the debounce's end.
struct Sample {
    double totalMs = 0;        ///< debounce end to panel shown (or to nothing to show)
    double captureMs = 0;      ///< text capture, gate, cache lookup: to the generator
    double contextMs = 0;      ///< context blocks
    double acquireMs = 0;      ///< the loaded model
    double assembleMs = 0;     ///< prompt form and stream start
    double modelMs = 0;        ///< the model's run (prefix match to the last token)
    double handoffMs = 0;      ///< the stream around the run: tokenizing, thread, pieces to the main thread
    double cleanMs = 0;
    double showMs = 0;         ///< generator's answer to the panel shown (caret query, show)
    double caretMs = 0;        ///< of which the caret query
    double panelMs = 0;        ///< of which the panel's layout, show and paint
    double otherMs = 0;
    double bareMs = 0;
    bool shown = false;
    LlamaModel::GenerationStats stats;
    Reads captureReads;        ///< the capture's and gate's reads of the other app
    Reads caretReads;          ///< the caret query's
};

int debounceToPanel(const QString& path, int keys)
{
    auto created = LlamaModel::create(path, 2048);
    if (!created) {
        std::fprintf(stderr, "%s\n", qPrintable(created.error().description()));
        return 1;
    }
    std::shared_ptr<LlamaModel> model = *created;
    model->prewarmTokenHealingIndex(); // as the app's prewarm does; ready before the typing starts
    for (int i = 0; i < 6000 && !model->tokenHealingIndexReady(); ++i)
        QThread::msleep(10);
    const int threads = LlamaModel::threadCountFor(activeCores());
    BareLlama bare(path, model->contextSize(), threads);
    if (!bare.ok()) {
        std::fprintf(stderr, "bare llama.cpp context failed\n");
        return 1;
    }
    // The app's prewarm ("Hello", one token) pages the weights in before the first request;
    // both sides get it.
    {
        LlamaModel::RunParams warm;
        warm.maxTokens = 1;
        warm.reuseCache = false;
        const auto hello = model->tokenize(QStringLiteral("Hello"), true, false).value();
        model->runGeneration(hello, warm, [](const QString&) {});
        bare.run(std::vector<llama_token>(hello.begin(), hello.end()), 0, int64_t(hello.size()), 1, 0, PromptAssembly::sampling(4));
        bare.run({hello.front()}, 0, 0, 0, 0, PromptAssembly::sampling(4)); // memory emptied again
    }

    HelperApp other;
    if (!other.start()) {
        std::fprintf(stderr, "the other app did not come up with the keyboard focus (run inside scripts/test-services)\n");
        return 1;
    }
    const ContextCaptureService::FrontApp app{other.pid(), QStringLiteral("org.quorvel.TestAnotherApp"), QStringLiteral("Another App")};
    AtSpiFieldAccess field;
    QString typedSinceFocus;
    ContextCaptureService::Dependencies captureEnv;
    captureEnv.frontApp = [&] { return std::optional(app); };
    captureEnv.accessibility = &field;
    // As the app reads the field: on a worker, with a deadline.
    captureEnv.workerAccessibility = []() -> std::unique_ptr<ContextCaptureService::Accessibility> {
        return std::make_unique<AtSpiFieldAccess>();
    };
    captureEnv.typedBuffer = [&] { return typedSinceFocus; };
    captureEnv.clipboardChangeCount = [] { return quint64(0); };
    captureEnv.clipboardText = [] { return QString(); };
    captureEnv.useClipboard = [] { return false; };
    captureEnv.useScreenOCR = [] { return false; };
    captureEnv.screenRecordingAllowed = [] { return true; };
    captureEnv.accessibilityPermission = [] { return true; };
    ContextCaptureService capture(captureEnv);
    capture.handleAppActivation(app);

    PromptContextBuilder::Dependencies sources;
    sources.userName = [] { return QString(); };
    sources.globalUserContext = [] { return QString(); };
    sources.aiCustomInstructions = [] { return QString(); };
    sources.appInstructions = [](const QString& id) { return AutoCompleteAppProfile::defaultInstructions(id); };
    sources.fieldIdentity = [&] { return capture.fieldIdentity(); };
    sources.axContentContext = [&] { return capture.axContentContext(); };
    sources.screenOCRContext = [&] { return capture.screenOCRContext(); };
    sources.clipboardContext = [&] { return capture.clipboardContext(); };
    sources.captureTextAfterCursor = [&](int n) { return capture.captureTextAfterCursor(n); };
    sources.frontAppName = [&] { return app.name; };
    sources.browserUrl = [] { return std::optional<QString>(); };
    sources.focusedWindowTitle = [] { return std::optional(QStringLiteral("Launch notes")); };
    sources.extractEntities = [](const QStringList& texts, int limit) {
        const auto l = UserEntityProfile::extractEntities(texts, limit);
        return PromptEntityLists{l.people, l.organizations, l.places, l.emails, l.dates};
    };
    sources.learnedEntities = [](const std::optional<QString>&, int) { return PromptEntityLists{}; };
    PromptContextBuilder builder(sources, Clock::shared());

    SuggestionGenerator::Dependencies genEnv;
    genEnv.inputs = [] {
        SuggestionGenerator::Inputs in;
        in.baseModelDownloaded = true;
        return in;
    };
    genEnv.buildContext = [&](const QString& before, const std::optional<QString>& bundleId, std::function<void(PromptContext)> done) {
        done(builder.build(before, bundleId));
    };
    genEnv.loadModel = [&](const QString&, LlamaContainerCache::Completion done) { done(model); };
    genEnv.findModel = [](const QString& id) { return std::optional(SuggestionGenerator::ModelInfo{id, 3000000000}); };
    genEnv.residentMiB = [] { return qint64(ProcessMemory::appMemoryMB()); };
    SuggestionGenerator generator(genEnv);

    UserWritingProfile profile([] { return QList<DictationHistory::HistoryEntry>{}; });
    StampingClock engineClock;
    Steady::time_point debounceEnd, toGenerator, generatorDone, caretAt, shownAt;
    AtSpiFieldRead::Totals readsAtDebounceEnd, readsAtGeneratorDone;
    Reads captureReads, caretReads;
    bool generating = false, finished = false, shown = false;
    QString answer;

    AutoCompleteEngine::Dependencies e;
    e.inputs = [] {
        AutoCompleteEngine::Inputs in;
        in.baseModelDownloaded = true;
        return in;
    };
    e.frontApp = [&] { return std::optional(AutoCompleteEngine::FrontApp{app.pid, app.bundleId}); };
    e.isDisabledForApp = [](const QString&) { return false; };
    e.capture = &capture;
    e.generate = [&](const QString& c, bool d, const std::optional<QString>& b, std::function<void(QString)> done) {
        toGenerator = Steady::now();
        captureReads = Reads::since(readsAtDebounceEnd);
        generating = true;
        generator.generate(c, d, b, [&, done](QString s) {
            generatorDone = Steady::now();
            readsAtGeneratorDone = AtSpiFieldRead::totals();
            answer = s;
            finished = true;
            done(s);
        });
    };
    e.lastSuppressionReason = [&] { return SuggestionCleaner::rawValue(generator.lastSuppressionReason()); };
    StampingCaretQuery caretQuery(capture);
    caretQuery.onAnswer = [&] {
        caretAt = Steady::now();
        caretReads = Reads::since(readsAtGeneratorDone);
    };
    e.caret = &caretQuery;
    e.textWidth = [&](const QString& t) { return capture.textWidth(t); };
    e.includeTrailingSpace = [] { return false; };
    e.rebuildWritingProfile = [&] { profile.rebuild(); };
    e.clock = &engineClock;
    AutoCompleteEngine engine(e);

    AutoCompletePanel::Dependencies panelSources;
    panelSources.suggestion = [&] { return engine.currentSuggestion(); };
    panelSources.lineHeight = [&] { return capture.lastLineHeight; };
    panelSources.fontSize = [&] { return capture.lastFontSize; };
    panelSources.fontName = [&] { return capture.lastFontName; };
    panelSources.source = [&] { return capture.lastCursorPositionSource; };
    panelSources.fieldFrame = [&] { return capture.lastFocusedElementFrame; };
    panelSources.textWidth = [&](const QString& t) { return capture.textWidth(t); };
    panelSources.acceptCount = [] { return 0; };
    panelSources.alwaysShowTabHint = [] { return false; };
    panelSources.frontBundleId = [&] { return std::optional(app.bundleId); };
    panelSources.desktopPrefersDark = [] { return false; };
    panelSources.compositorRunning = [] { return false; };
    panelSources.primaryScreenHeight = [&] { return capture.primaryScreenHeight(); };
    StampingPanel panel(panelSources);
    panel.onShown = [&] {
        shownAt = Steady::now();
        shown = true;
    };
    engine.setPanel(&panel);
    engineClock.onFire = [&] {
        debounceEnd = Steady::now();
        readsAtDebounceEnd = AtSpiFieldRead::totals();
    };

    const QString note = draft().left(1000);
    const QString start = note.trimmed() + QStringLiteral("\n\n");
    other.command(QStringLiteral("set plain ") + HelperApp::quoted(start));
    other.command(QStringLiteral("cursor plain %1").arg(start.size()));
    const QString typing = paragraph().left(keys);

    std::vector<Sample> samples;
    // Ours starts a request after the key, the typing into the other app and the capture, while
    // the model's threads sat idle; bare llama.cpp, run right after ours, would find them (and
    // the caches) still warm. So it first waits as long as ours had since bare's last run ended.
    Steady::time_point bareEnded{};
    std::vector<double> idleBefore;
    int gateStops = 0, fromCache = 0, suppressed = 0;
    const LlamaModel::Sampling sampling = PromptAssembly::sampling(4);
    for (int i = 0; i < typing.size(); ++i) {
        const QString key = typing.mid(i, 1);
        other.command(QStringLiteral("insert plain ") + HelperApp::quoted(key));
        typedSinceFocus += key;
        engine.handleTyping(key, true);
        if (!engine.hasPendingRequest())
            continue; // typed what the suggestion predicted: no request
        generating = finished = shown = false;
        debounceEnd = {};
        // The debounce fires and the request reads the field, then runs at once up to the
        // generator (or stops at the gate, or shows a cached rest); from the generator's answer
        // on it reads the caret, then shows.
        BenchWait::until([&] { return debounceEnd != Steady::time_point{} && !capture.isReading() && !(generating && !finished); },
                         std::chrono::seconds(120));
        if (debounceEnd == Steady::time_point{})
            continue;
        if (!generating) {
            (shown ? fromCache : gateStops) += 1;
            continue;
        }
        if (!finished)
            continue;
        Sample s;
        s.shown = shown;
        s.totalMs = msBetween(debounceEnd, shown ? shownAt : generatorDone);
        s.captureMs = msBetween(debounceEnd, toGenerator);
        const SuggestionGenerator::Timings t = generator.lastTimings();
        s.contextMs = t.contextMs;
        s.acquireMs = t.acquireMs;
        s.assembleMs = t.assembleMs;
        s.stats = model->lastStats();
        s.modelMs = s.stats.totalMs;
        s.handoffMs = std::max(0.0, t.streamMs - s.modelMs);
        s.cleanMs = t.cleanMs;
        s.showMs = shown ? msBetween(generatorDone, shownAt) : 0;
        s.caretMs = shown ? msBetween(generatorDone, caretAt) : 0;
        s.panelMs = shown ? msBetween(caretAt, shownAt) : 0;
        s.captureReads = captureReads;
        s.caretReads = shown ? caretReads : Reads{};
        s.otherMs = s.totalMs - (s.captureMs + s.contextMs + s.acquireMs + s.assembleMs + t.streamMs + s.cleanMs + s.showMs);
        if (!shown)
            ++suppressed;
        // Bare llama.cpp: the same prompt tokens after the same kept prefix, as many draws and
        // decodes.
        const std::vector<LlamaModel::Token> prompt = model->cachedPromptTokens();
        const bool healed = int64_t(prompt.size()) == s.stats.prefillFrom + s.stats.prefillTokens + 1;
        const int64_t draws = s.stats.sampledTokens + (healed ? 1 : 0);
        const double idle = bareEnded == Steady::time_point{} ? 0.0 : std::clamp(msBetween(bareEnded, s.stats.startedAt), 0.0, 2000.0);
        idleBefore.push_back(idle);
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(idle));
        const BareLlama::Work work = bare.run(prompt, s.stats.prefillFrom, s.stats.prefillTokens, draws, s.stats.generatedDecodes, sampling);
        bareEnded = Steady::now();
        if (work.prefilled != s.stats.prefillTokens || work.samples != draws || work.decodes != s.stats.generatedDecodes) {
            std::fprintf(stderr, "autocomplete: bare llama.cpp did other work than ours (prefilled %lld of %lld, drew %lld of %lld, "
                                 "decoded %lld of %lld), so the times are not compared\n",
                         (long long)work.prefilled, (long long)s.stats.prefillTokens, (long long)work.samples, (long long)draws,
                         (long long)work.decodes, (long long)s.stats.generatedDecodes);
            return 1;
        }
        s.bareMs = work.ms;
        samples.push_back(s);
        // The user keeps typing: what is shown is dismissed by the next key.
    }
    if (samples.size() < 2) {
        std::fprintf(stderr, "too few requests reached the model (%zu)\n", samples.size());
        return 1;
    }
    // The first request fills the memory from nothing on both sides; it is reported apart.
    const Sample first = samples.front();
    samples.erase(samples.begin());

    std::vector<double> ours, bareTimes, ratios;
    auto column = [&](double Sample::*m, bool shownOnly = false) {
        std::vector<double> v;
        for (const Sample& s : samples)
            if (!shownOnly || s.shown)
                v.push_back(s.*m);
        return v;
    };
    for (const Sample& s : samples) {
        ours.push_back(s.totalMs);
        bareTimes.push_back(s.bareMs);
        ratios.push_back(s.bareMs > 0 ? s.totalMs / s.bareMs : 0);
    }
    std::vector<double> prompts, kept, prefill, decodes;
    for (const Sample& s : samples) {
        prompts.push_back(double(s.stats.promptTokens));
        kept.push_back(double(s.stats.prefillFrom));
        prefill.push_back(double(s.stats.prefillTokens));
        decodes.push_back(double(s.stats.generatedDecodes));
    }
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("autocomplete debounce end to panel shown, %d keys typed into a %lld-character note, %zu requests "
                "reached the model (%d shown, %d nothing to show), %d stopped by the gate, %d served from the cache; "
                "%d threads on %d cores (load average %.1f)\n",
                int(typing.size()), (long long)note.size(), samples.size() + 1, int(samples.size()) - suppressed + (first.shown ? 1 : 0),
                suppressed + (first.shown ? 0 : 1), gateStops, fromCache, threads, activeCores(), load[0]);
    std::printf("  tokens per request, median: prompt %.0f, kept prefix %.0f, prefilled %.0f, decoded after the prompt %.0f\n",
                median(prompts), median(kept), median(prefill), median(decodes));
    std::printf("  first request (memory empty): ours %.1f ms (capture+gate %.1f, context blocks %.1f, prompt %.1f, model run "
                "%.1f with prefill %.1f, hand-off %.1f, caret+panel %.1f), bare llama.cpp %.1f ms\n",
                first.totalMs, first.captureMs, first.contextMs, first.assembleMs, first.modelMs, first.stats.prefillMs,
                first.handoffMs, first.showMs, first.bareMs);
    std::printf("  per request, median: ours %.1f ms, bare llama.cpp %.1f ms; median ratio %.3f; idle before each run, median "
                "%.1f ms\n", median(ours), median(bareTimes), median(ratios), median(idleBefore));
    BenchResult::Figure figure = BenchResult::time(QStringLiteral("autocomplete debounce to panel"), sum(ours), sum(bareTimes), 1.1,
                                                   QStringLiteral("%1 requests typed into another app read over AT-SPI, total: ours (capture, "
                                                                  "gate, context, prompt, model run, cleaning, caret, panel) vs bare llama.cpp "
                                                                  "doing the same prefill, draws and decodes")
                                                       .arg(samples.size()));
    BenchResult::record(figure);
    std::printf("  where ours goes, median ms: capture+gate %.2f, context blocks %.2f, model acquire %.2f, prompt "
                "assembly+stream start %.2f, model run %.1f, stream hand-off (tokenize, thread, pieces) %.2f, cleaning %.2f, "
                "caret+panel show %.2f (shown only: %.2f = caret query %.2f + panel %.2f), unaccounted %.2f\n",
                median(column(&Sample::captureMs)), median(column(&Sample::contextMs)), median(column(&Sample::acquireMs)),
                median(column(&Sample::assembleMs)), median(column(&Sample::modelMs)), median(column(&Sample::handoffMs)),
                median(column(&Sample::cleanMs)), median(column(&Sample::showMs)), median(column(&Sample::showMs, true)),
                median(column(&Sample::caretMs, true)), median(column(&Sample::panelMs, true)), median(column(&Sample::otherMs)));
    // What the two stages that ask the other app spend: each turn is one round trip whose calls
    // the app answers together, so a stage costs about its turns times the round trip.
    const auto readsLine = [&](const char* stage, Reads Sample::*m, double Sample::*ms, bool shownOnly) {
        std::vector<double> turns, calls, wait, stageMs;
        std::map<QString, int> kinds;
        for (const Sample& s : samples) {
            if (shownOnly && !s.shown)
                continue;
            const Reads& r = s.*m;
            turns.push_back(double(r.turns));
            calls.push_back(double(r.calls));
            wait.push_back(r.turns ? r.waitMs / double(r.turns) : 0);
            stageMs.push_back(s.*ms);
            ++kinds[r.turnCalls];
        }
        const auto common = std::max_element(kinds.begin(), kinds.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        std::printf("  %s, median: %.2f ms, %.0f turns of the other app (%.0f calls, %.2f ms waited a turn); most often (%d of %zu): %s\n",
                    stage, median(stageMs), median(turns), median(calls), median(wait), common == kinds.end() ? 0 : common->second,
                    turns.size(), common == kinds.end() ? "" : qPrintable(common->first));
    };
    readsLine("capture+gate reads", &Sample::captureReads, &Sample::captureMs, false);
    readsLine("caret query reads", &Sample::caretReads, &Sample::caretMs, true);
    // The headline is a total, so the stages' totals beside it, and the requests that lost the
    // most against bare llama.cpp with where their time went.
    std::printf("  totals, s: ours %.2f = capture+gate %.2f, context blocks %.2f, prompt+stream start %.2f, model run %.2f, "
                "hand-off %.2f, cleaning %.2f, caret+panel %.2f, unaccounted %.2f; bare llama.cpp %.2f\n",
                sum(ours) / 1000, sum(column(&Sample::captureMs)) / 1000, sum(column(&Sample::contextMs)) / 1000,
                (sum(column(&Sample::acquireMs)) + sum(column(&Sample::assembleMs))) / 1000, sum(column(&Sample::modelMs)) / 1000,
                sum(column(&Sample::handoffMs)) / 1000, sum(column(&Sample::cleanMs)) / 1000, sum(column(&Sample::showMs)) / 1000,
                sum(column(&Sample::otherMs)) / 1000, sum(bareTimes) / 1000);
    {
        std::vector<const Sample*> worst;
        for (const Sample& s : samples)
            worst.push_back(&s);
        std::sort(worst.begin(), worst.end(),
                  [](const Sample* a, const Sample* b) { return a->totalMs - a->bareMs > b->totalMs - b->bareMs; });
        worst.resize(std::min<size_t>(worst.size(), 5));
        for (const Sample* w : worst)
            std::printf("  lost most, ms: ours %.1f (capture %.1f, context %.1f, model %.1f with prefill %.1f of %lld tokens "
                        "and %lld decodes, hand-off %.1f, caret+panel %.1f, unaccounted %.1f) vs bare %.1f\n",
                        w->totalMs, w->captureMs, w->contextMs, w->modelMs, w->stats.prefillMs, (long long)w->stats.prefillTokens,
                        (long long)w->stats.generatedDecodes, w->handoffMs, w->showMs, w->otherMs, w->bareMs);
    }
    std::vector<double> prefillMs, sampleMs, decodeMs, pieceMs;
    for (const Sample& s : samples) {
        prefillMs.push_back(s.stats.prefillMs);
        sampleMs.push_back(s.stats.sampleMs);
        decodeMs.push_back(s.stats.decodeMs);
        pieceMs.push_back(s.stats.pieceMs);
    }
    std::printf("  model run, median ms: prefill %.1f, sampling %.2f, decoding %.1f, pieces+stop checks %.3f\n",
                median(prefillMs), median(sampleMs), median(decodeMs), median(pieceMs));
    std::fflush(stdout);
    return 0;
}

// ---- (b) keystroke prefill with prefix reuse --------------------------------------------------

/// Prefill of `prompt` by llama.cpp alone, on a fresh memory, in milliseconds.
double coldPrefillMs(llama_context* ctx, const llama_vocab* vocab, const QString& prompt)
{
    const QByteArray utf8 = prompt.toUtf8();
    std::vector<llama_token> tokens(size_t(utf8.size()) + 8);
    const int n = llama_tokenize(vocab, utf8.constData(), int32_t(utf8.size()), tokens.data(), int32_t(tokens.size()), true, false);
    tokens.resize(size_t(std::max(0, n)));
    llama_memory_clear(llama_get_memory(ctx), true);
    const auto start = Steady::now();
    for (size_t at = 0; at < tokens.size(); at += 512) {
        const int32_t count = int32_t(std::min<size_t>(512, tokens.size() - at));
        if (llama_decode(ctx, llama_batch_get_one(tokens.data() + at, count)) != 0)
            return 0;
    }
    return msBetween(start, Steady::now());
}

int prefillReuse(const QString& path)
{
    auto created = LlamaModel::create(path, 2048);
    if (!created) {
        std::fprintf(stderr, "%s\n", qPrintable(created.error().description()));
        return 1;
    }
    std::shared_ptr<LlamaModel> model = *created;

    SuggestionGenerator::Dependencies env;
    env.inputs = [] {
        SuggestionGenerator::Inputs in;
        in.baseModelDownloaded = true;
        in.maxWords = 1; // prefill is what is measured: keep decoding short
        return in;
    };
    env.buildContext = [](const QString& before, const std::optional<QString>&, std::function<void(PromptContext)> done) {
        done(PromptContext{QStringLiteral("Right now: typing in Text Editor"), before, QString()});
    };
    env.loadModel = [&](const QString&, LlamaContainerCache::Completion done) { done(model); };
    env.findModel = [](const QString& id) { return std::optional(SuggestionGenerator::ModelInfo{id, 3000000000}); };
    env.residentMiB = [] { return qint64(0); };
    SuggestionGenerator generator(env);

    const QString text = draft();
    QStringList prompts;
    std::vector<double> ours;
    // Every 10th keystroke of the last 200 characters (each a request of its own).
    for (int typed = 2800; typed <= 3000; typed += 10) {
        bool done = false;
        generator.generate(text.left(typed), false, QStringLiteral("org.gnome.TextEditor"), [&](QString) { done = true; });
        BenchWait::until([&] { return done; });
        if (typed > 2800) // the first request fills the cache
            ours.push_back(model->lastStats().prefillMs);
        prompts << generator.lastRequest()->prompt;
    }

    BareLlama bare(path, 2048, LlamaModel::threadCountFor(activeCores()));
    std::vector<double> cold;
    for (qsizetype i = 1; i < prompts.size(); ++i)
        cold.push_back(coldPrefillMs(bare.context(), bare.vocab(), prompts[i]));

    const double oursMs = median(ours), coldMs = median(cold);
    BenchResult::record(BenchResult::speedUp(QStringLiteral("autocomplete keystroke prefill"), oursMs, coldMs, 5.0,
                                             QStringLiteral("%1 keystroke requests over the last 200 of 3000 characters, median: ours with "
                                                            "prefix reuse vs llama.cpp prefilling the same prompts cold")
                                                 .arg(ours.size())));
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString path = BenchModel::ensure(QStringLiteral(QUORVEL_BENCH_MODEL_DIR), QStringLiteral(QUORVEL_BENCH_BIN_DIR),
                                            QStringLiteral(QUORVEL_LLAMA_TOOLS_DIR));
    if (path.isEmpty())
        return 1;
    const QStringList args = app.arguments();
    int keys = 240;
    if (const qsizetype at = args.indexOf(QStringLiteral("--keys")); at >= 0 && at + 1 < args.size())
        keys = std::max(2, args[at + 1].toInt());
    int status = 0;
    if (!args.contains(QStringLiteral("--only-prefill")))
        status |= debounceToPanel(path, keys);
    if (!args.contains(QStringLiteral("--only-panel")))
        status |= prefillReuse(path);
    return status;
}
