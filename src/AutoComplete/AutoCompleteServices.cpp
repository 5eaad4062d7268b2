#include "AutoComplete/AutoCompleteServices.h"

#include "AutoComplete/AtSpiFieldAccess.h"
#include "AutoComplete/AtSpiFocusSource.h"
#include "AutoComplete/AutoCompleteAppProfile.h"
#include "AutoComplete/AutoCompletePanel.h"
#include "AutoComplete/AutoCompleteLog.h"
#include "AutoComplete/AutoCompletePorts.h"
#include "AutoComplete/ContextCaptureService.h"
#include "AutoComplete/EmojiSuggester.h"
#include "AutoComplete/FocusObserver.h"
#include "AutoComplete/KeystrokeMonitor.h"
#include "AutoComplete/PromptContextBuilder.h"
#include "AutoComplete/ScreenshotCursorFinder.h"
#include "Base/FloatingPanel.h"
#include "AutoComplete/ScreenOCRCapture.h"
#include "AutoComplete/SuggestionGenerator.h"
#include "AutoComplete/UserEntityProfile.h"
#include "AutoComplete/UserWritingProfile.h"
#include "Models/LlamaContainerCache.h"
#include "Models/ModelDefinition.h"
#include "Models/ModelManager.h"
#include "Platform/BackgroundWork.h"
#include "Platform/ClipboardSnapshot.h"
#include "Platform/Clock.h"
#include "Platform/SessionLock.h"
#include "Platform/SettingsStore.h"
#include "TextProcessing/SettingsTable.h"
#include "Models/SettingsTable.h"
#include "AutoComplete/SettingsTable.h"
#include "Platform/Workspace.h"
#include "Platform/DesktopColorScheme.h"
#include "Platform/X11Compositor.h"
#include "Platform/X11FrontApp.h"
#include "Platform/X11TypingEventSource.h"
#include "System/BrowserURLDetector.h"
#include "System/TextInjectionService.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QPalette>
#include <cmath>

namespace {
/// How long the app that owns the clipboard is waited for (off the main thread) to give its text.
constexpr std::chrono::milliseconds clipboardReadDeadline{2000};
QStringList excludedApps(const SettingsStore& s)
{
    const QJsonDocument doc = QJsonDocument::fromJson(s.value(Settings::autoCompleteExcludedAppBundleIdsJSON).toUtf8());
    QStringList out;
    if (!doc.isArray())
        return out;
    for (const QJsonValue& v : doc.array()) {
        if (!v.isString())
            return {};
        out << v.toString();
    }
    return out;
}

}

AutoCompleteServices::AutoCompleteServices(SettingsStore& settings, Workspace& workspace, Dependencies ports, QObject* parent)
    : QObject(parent), m_settings(settings), m_workspace(workspace), m_ports(std::move(ports))
{
    Clock& clock = Clock::shared();
    // Names: learned per app in the shared entity profile, extracted with our own tagger.
    const auto toPrompt = [](const UserEntityProfile::EntityLists& l) {
        return PromptEntityLists{l.people, l.organizations, l.places, l.emails, l.dates};
    };
    if (!m_ports.learnEntities)
        m_ports.learnEntities = [](const QString& text, const std::optional<QString>& bundleId) {
            UserEntityProfile::shared().learnEntities(UserEntityProfile::extractEntities({text}, 5), bundleId);
        };
    if (!m_ports.learnedEntities)
        m_ports.learnedEntities = [toPrompt](const std::optional<QString>& bundleId, int limit) {
            return toPrompt(UserEntityProfile::shared().entities(bundleId, limit));
        };
    if (!m_ports.extractEntities)
        m_ports.extractEntities = [toPrompt](const QStringList& texts, int limit) {
            return toPrompt(UserEntityProfile::extractEntities(texts, limit));
        };
    if (auto* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, [this] { ++m_clipboardChanges; });

    // Asked at each key: the app the workspace saw come to the front, with no round trip to
    // the display.
    const auto frontApp = [this]() -> std::optional<ContextCaptureService::FrontApp> {
        const auto app = m_workspace.followedFrontmostApplication();
        if (!app || Workspace::isThisApp(*app))
            return std::nullopt;
        return ContextCaptureService::FrontApp{app->processIdentifier, app->bundleIdentifier, app->localizedName};
    };

    m_source = std::make_unique<X11TypingEventSource>();
    m_sessionLock = std::make_unique<SessionLock>(clock);
    KeystrokeMonitor::Dependencies monitorEnv;
    monitorEnv.isFocusedFieldSecure = [this] { return m_capture->isFocusedFieldSecure(); };
    monitorEnv.checkFocusedFieldSecure = [this](std::function<void(std::optional<bool>)> done) {
        m_capture->checkFocusedFieldSecure(std::move(done));
    };
    monitorEnv.includeTrailingSpace = [this] { return m_settings.value(Settings::autoCompleteIncludeTrailingSpace); };
    monitorEnv.sessionLocked = [this] { return m_sessionLock->isLocked(); };
    monitorEnv.consumedByHotkeys = m_ports.consumedByHotkeys;
    m_monitor = std::make_unique<KeystrokeMonitor>(m_source.get(), monitorEnv);

    m_access = std::make_unique<AtSpiFieldAccess>(m_ports.isSecureField);
    m_ocr = std::make_unique<ScreenOCRCapture>();
    ContextCaptureService::Dependencies captureEnv;
    captureEnv.frontApp = frontApp;
    captureEnv.accessibility = m_access.get();
    // The typing's reads of the app run on a worker: an app that does not answer holds up
    // neither the typing nor this app's windows.
    captureEnv.workerAccessibility = [isSecure = m_ports.isSecureField]() -> std::unique_ptr<ContextCaptureService::Accessibility> {
        return std::make_unique<AtSpiFieldAccess>(isSecure);
    };
    captureEnv.workerScreenshotFinder = [this] { return screenshotFinder(); };
    captureEnv.typedBuffer = [this] { return m_monitor->keystrokeBuffer(); };
    captureEnv.clipboardChangeCount = [this] { return m_clipboardChanges; };
    // Read just before the prompt is built (readClipboard): asked of another app here, on this
    // thread, it held the typing for as long as that app took to answer, 15 s if it had stopped.
    captureEnv.clipboardText = [this] { return m_clipboardTextAt == m_clipboardChanges ? m_clipboardText : QString(); };
    captureEnv.useClipboard = [this] { return m_settings.value(Settings::autoCompleteUseClipboard); };
    captureEnv.useScreenOCR = [this] { return m_settings.value(Settings::autoCompleteUseScreenOCR); };
    captureEnv.screenRecordingAllowed = [] { return true; };
    captureEnv.accessibilityPermission = [] { return true; };
    captureEnv.captureScreenOCR = [this](const ContextCaptureService::FrontApp& app, const QRectF& frame) {
        return m_ocr->capture(app, frame);
    };
    captureEnv.browserUrl = [this](const ContextCaptureService::FrontApp&) { return m_pageAddress; };
    captureEnv.findCursorByScreenshot = [this](const ContextCaptureService::FrontApp& app) {
        return m_finder->findCursor(app.pid, *m_capture);
    };
    captureEnv.clickState = [this] {
        ContextCaptureService::Dependencies::ClickState click;
        if (const auto at = m_monitor->lastClickPosition())
            click.lastClickPosition = QPointF(at->x(), m_capture->primaryScreenHeight() - at->y());
        click.charsSinceClick = m_monitor->charsSinceClick();
        click.linesSinceClick = m_monitor->linesSinceClick();
        click.clickOffsetValid = m_monitor->clickOffsetValid();
        return click;
    };
    captureEnv.recordLearnedStrategy = [this](CursorPositionSource source, const QString& id) {
        AutoCompleteAppProfile::recordLearnedStrategy(source, id, &m_settings);
    };
    m_capture = std::make_unique<ContextCaptureService>(captureEnv);
    ScreenshotCursorFinder::Dependencies finderEnv = ScreenshotCursorFinder::defaultDependencies();
    finderEnv.ownPanel = [this] { return ownPanelFrame(); };
    m_finder = std::make_unique<ScreenshotCursorFinder>(finderEnv);

    PromptContextBuilder::Dependencies sources;
    sources.userName = [this] { return m_settings.value(Settings::userName); };
    sources.globalUserContext = [this] {
        return m_ports.globalUserContext ? m_ports.globalUserContext() : m_settings.value(Settings::globalUserContext);
    };
    sources.aiCustomInstructions = [this] { return m_settings.value(Settings::aiCustomInstructions); };
    sources.appInstructions = [this](const QString& id) {
        auto text = AutoCompleteAppProfile::customInstructions(id, &m_settings);
        return text ? text : AutoCompleteAppProfile::defaultInstructions(id);
    };
    sources.fieldIdentity = [this] { return m_capture->fieldIdentity(); };
    sources.axContentContext = [this] { return m_capture->axContentContext(); };
    sources.screenOCRContext = [this] { return m_capture->screenOCRContext(); };
    sources.clipboardContext = [this] { return m_capture->clipboardContext(); };
    sources.captureTextAfterCursor = [this](int n) { return m_capture->captureTextAfterCursor(n); };
    sources.frontAppName = [frontApp] {
        const auto app = frontApp();
        return app ? app->name : QString();
    };
    // Read before each build, off this thread (the prompt's build asks for them).
    sources.focusedWindowTitle = [this] { return m_windowTitle; };
    sources.browserUrl = [this] { return m_pageAddress; };
    sources.extractEntities = m_ports.extractEntities;
    sources.learnedEntities = m_ports.learnedEntities;
    m_contextBuilder = std::make_unique<PromptContextBuilder>(sources, clock);

    SuggestionGenerator::Dependencies generatorEnv = SuggestionGenerator::defaultDependencies();
    // The screen is read off the main thread first (when wanted), so typing keeps its pace.
    generatorEnv.buildContext = [this](const QString& before, const std::optional<QString>& bundleId,
                                       std::function<void(PromptContext)> done) {
        buildPromptContext(before, bundleId, std::move(done));
    };
    m_generator = std::make_unique<SuggestionGenerator>(generatorEnv);

    m_focusSource = std::make_unique<AtSpiFocusSource>();
    m_focusObserver = std::make_unique<FocusObserver>(
        m_focusSource.get(), clock, [this] { m_engine->handleCaretMove(); }, [this] { m_engine->handleFocusChange(); });

    AutoCompleteEngine::Dependencies e;
    e.inputs = [this] {
        AutoCompleteEngine::Inputs in;
        in.isEnabled = m_settings.value(Settings::autoCompleteEnabledForEngine);
        in.debounceDelay = m_settings.value(Settings::autoCompleteDelay);
        in.enableDuringDictation = m_settings.value(Settings::autoCompleteDuringDictation);
        in.emojiEnabled = m_settings.value(Settings::autoCompleteEmojiEnabled);
        in.selectedLLMModel = m_settings.value(Settings::selectedLLMModel);
        in.baseModelDownloaded = ModelManager::shared().isModelDownloaded(QString::fromLatin1(SuggestionGenerator::baseModelId));
        in.excludedAppBundleIds = excludedApps(m_settings);
        in.isListening = m_ports.isListening && m_ports.isListening();
        return in;
    };
    e.frontApp = [frontApp]() -> std::optional<AutoCompleteEngine::FrontApp> {
        const auto app = frontApp();
        if (!app)
            return std::nullopt;
        return AutoCompleteEngine::FrontApp{app->pid, app->bundleId};
    };
    e.isDisabledForApp = [this](const QString& id) {
        return AutoCompleteAppProfile::effectiveMode(id, &m_settings) == AutoCompleteDisplayMode::disabled;
    };
    e.capture = m_capture.get();
    e.generate = [this](const QString& c, bool d, const std::optional<QString>& b, std::function<void(QString)> done) {
        m_generator->generate(c, d, b, std::move(done));
    };
    e.lastSuppressionReason = [this] { return SuggestionCleaner::rawValue(m_generator->lastSuppressionReason()); };
    e.monitor = m_monitor.get();
    e.focusObserver = m_focusObserver.get();
    e.prewarmModel = [](const QString& id, std::function<void(bool)> done) {
        LlamaContainerCache::shared().loadModel(id, [done](const LlamaContainerCache::LoadResult& result) {
            if (!result)
                return done(false);
            LlamaModel::Sampling s;
            s.maxTokens = 1;
            s.topK = 40;
            s.temperature = 0.35f;
            s.topP = 0.95f;
            s.minP = 0.05f;
            s.repeatPenalty = 1.05f;
            auto stream = std::make_shared<LlamaStream>((*result)->completionStream(QStringLiteral("Hello"), s, {}, false, false));
            stream->subscribe(qApp, [](const QString&) {}, [done, stream](const LlamaStreamState::End& end) {
                done(end.reason == LlamaStreamState::End::Reason::finished);
            });
        });
    };
    e.isPrewarmable = [](const QString& id) {
        const auto def = ModelDefinition::find(id);
        return def && def->ggufFilename && ModelManager::shared().isModelDownloaded(id);
    };
    m_caretQuery = std::make_unique<ContextCaretQuery>(*m_capture);
    m_injector = std::make_unique<TextInjectionInjector>(TextInjectionService::shared());
    e.caret = m_caretQuery.get();
    e.injector = m_injector.get();
    e.textWidth = [this](const QString& t) { return m_capture->textWidth(t); };
    e.includeTrailingSpace = [this] { return m_settings.value(Settings::autoCompleteIncludeTrailingSpace); };
    e.countAcceptance = [this] {
        m_settings.set(Settings::autoCompleteAcceptCount, m_settings.value(Settings::autoCompleteAcceptCount) + 1);
    };
    e.learnEntities = m_ports.learnEntities;
    e.emojiSuggest = [](const QString& tail) { return EmojiSuggester::suggest(tail); };
    e.rebuildWritingProfile = [] { UserWritingProfile::shared().rebuild(); };
    m_engine = std::make_unique<AutoCompleteEngine>(e);
    m_monitor->setEngine(m_engine.get());

    AutoCompletePanel::Dependencies panelSources;
    panelSources.suggestion = [this] { return m_engine->currentSuggestion(); };
    panelSources.lineHeight = [this] { return m_capture->lastLineHeight; };
    panelSources.fontSize = [this] { return m_capture->lastFontSize; };
    panelSources.fontName = [this] { return m_capture->lastFontName; };
    panelSources.source = [this] { return m_capture->lastCursorPositionSource; };
    panelSources.fieldFrame = [this] { return m_capture->lastFocusedElementFrame; };
    panelSources.textWidth = [this](const QString& t) { return m_capture->textWidth(t); };
    panelSources.acceptCount = [this] { return m_settings.value(Settings::autoCompleteAcceptCount); };
    panelSources.alwaysShowTabHint = [this] { return m_settings.value(Settings::autoCompleteAlwaysShowTabHint); };
    panelSources.frontBundleId = [frontApp]() -> std::optional<QString> {
        const auto app = frontApp();
        return app ? std::optional(app->bundleId) : std::nullopt;
    };
    panelSources.desktopPrefersDark = [] {
        switch (DesktopColorScheme::shared().preference()) {
        case DesktopColorScheme::Preference::dark: return true;
        case DesktopColorScheme::Preference::light: return false;
        case DesktopColorScheme::Preference::none: break;
        }
        return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    };
    panelSources.compositorRunning = [] { return X11Compositor::isRunning(); };
    panelSources.primaryScreenHeight = [this] { return m_capture->primaryScreenHeight(); };
    m_panel = std::make_unique<AutoCompletePanel>(panelSources);
    m_engine->setPanel(m_panel.get());

    connect(&m_workspace, &Workspace::applicationActivated, this, [this](const Workspace::RunningApplication& app) {
        if (!m_started)
            return; // autocomplete is off: other apps are not looked at
        const bool own = Workspace::isThisApp(app);
        m_monitor->handleAppActivation(app.bundleIdentifier, own);
        if (!own)
            m_capture->handleAppActivation(ContextCaptureService::FrontApp{app.processIdentifier, app.bundleIdentifier, app.localizedName});
        m_engine->handleAppActivation(AutoCompleteEngine::FrontApp{app.processIdentifier, app.bundleIdentifier}, own);
    });
}

std::optional<QString> AutoCompleteServices::focusedWindowTitle(qint64 pid)
{
    std::optional<X11App> window = X11FrontApp::frontmost();
    if (!window || window->pid != pid)
        window = X11FrontApp::forPid(pid);
    const QString title = window ? window->title.trimmed() : QString();
    if (title.isEmpty())
        return std::nullopt;
    return title;
}

AutoCompleteServices::~AutoCompleteServices()
{
    if (m_monitor)
        m_monitor->stop();
    if (m_engine)
        m_engine->setPanel(nullptr);
}


void AutoCompleteServices::start()
{
    m_started = true;
    m_monitor->start();
    m_engine->setObservingFocus(true);
    m_engine->prewarmModel();
}

void AutoCompleteServices::stop()
{
    m_started = false;
    m_monitor->stop();
    m_engine->dismissSuggestion();
    m_engine->setObservingFocus(false);
}

bool AutoCompleteServices::isWatchingFocus() const { return m_focusSource->isAttached(); }

std::optional<QRect> AutoCompleteServices::ownPanelFrame() const
{
    if (!m_panel || !m_panel->isShown())
        return std::nullopt;
    const QWidget* w = m_panel->window();
    const double ratio = w->devicePixelRatioF();
    const QRect g = w->geometry();
    return QRect(int(g.x() * ratio), int(g.y() * ratio), int(std::ceil(g.width() * ratio)), int(std::ceil(g.height() * ratio)));
}

ContextCaptureService::ScreenshotFinder AutoCompleteServices::screenshotFinder() const
{
    // Where the panel is, read here: the screenshot leaves it out.
    const std::optional<QRect> panel = ownPanelFrame();
    return [panel](const ContextCaptureService::FrontApp& app, ContextCaptureService& capture) {
        ScreenshotCursorFinder::Dependencies env = ScreenshotCursorFinder::defaultDependencies();
        env.ownPanel = [panel] { return panel; };
        env.scaleAt = [&capture](const QPointF& p) { return capture.backingScale(p.x(), p.y()); };
        return ScreenshotCursorFinder(env).findCursor(app.pid, capture);
    };
}

std::function<ContextCaptureService::DiagnosticReport()> AutoCompleteServices::cursorDiagnosis()
{
    return m_capture->cursorDiagnosisJob([] { return std::make_unique<AtSpiFieldAccess>(); }, screenshotFinder());
}

void AutoCompleteServices::buildPromptContext(const QString& before, const std::optional<QString>& bundleId,
                                              std::function<void(PromptContext)> done)
{
    m_capture->prepareScreenOCR([this, before, bundleId, done = std::move(done)] {
        readWindow([this, before, bundleId, done](std::optional<QString> title, std::optional<QString> page) {
            m_windowTitle = std::move(title);
            m_pageAddress = std::move(page);
            readClipboard([this, before, bundleId, done] { done(m_contextBuilder->build(before, bundleId)); });
        });
    });
}

void AutoCompleteServices::readWindow(std::function<void(std::optional<QString> title, std::optional<QString> page)> done)
{
    const auto app = m_workspace.followedFrontmostApplication();
    if (!app || Workspace::isThisApp(*app))
        return done(std::nullopt, std::nullopt);
    const ContextCaptureService::FrontApp front{app->processIdentifier, app->bundleIdentifier, app->localizedName};
    const auto gotTitle = [front, done](std::optional<std::optional<QString>> read) {
        const std::optional<QString> title = read.value_or(std::nullopt);
        if (!BrowserURLDetector::isSupportedBrowser(front.bundleId))
            return done(title, std::nullopt);
        BrowserURLDetector::shared().detectURL({front.pid, front.name, front.bundleId},
                                               [title, done](std::optional<QString> url) { done(title, url); });
    };
    BackgroundWork::runWithin<std::optional<QString>>(this, Clock::shared(), std::chrono::milliseconds(2000),
                                                      [pid = front.pid] { return focusedWindowTitle(pid); }, gotTitle);
}

void AutoCompleteServices::readClipboard(std::function<void()> done)
{
    if (!m_capture->wantsClipboardText() || m_clipboardTextAt == m_clipboardChanges)
        return done();
    const quint64 changes = m_clipboardChanges;
    ClipboardSnapshot::readOffThread(this, QClipboard::Clipboard, false, [this, changes, done](std::optional<ClipboardSnapshot> read) {
        QMimeData mime;
        for (const QString& format : read ? read->formats() : QStringList())
            mime.setData(format, read->data(format));
        // An owner that did not answer in time gives no text, and is asked again at the next prompt.
        m_clipboardText = mime.hasText() ? mime.text() : QString();
        m_clipboardTextAt = read ? std::optional(changes) : std::nullopt;
        if (!read)
            AutoCompleteLog::log(QStringLiteral("Auto-complete: the clipboard's owner did not answer in time"));
        done();
    }, clipboardReadDeadline);
}

#include "moc_AutoCompleteServices.cpp"
