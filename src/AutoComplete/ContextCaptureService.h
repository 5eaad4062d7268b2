#pragma once
// Everything autocomplete reads about the field the user types in, in whatever app: the text
// before and after the caret (through accessibility, else what the user was seen typing), a
// short description of the field, the text around it on screen, a screen reading around it,
// and what the user copied since coming to the app. It refuses to read password fields (the
// verdict belongs to the focused element and is taken again when the focus moves, with or
// without a focus notification), tracks the front app with a clipboard snapshot at each
// switch, and caches per field until the focus moves. Logs lengths, never the texts.

#include <QObject>
#include <QRectF>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "AutoComplete/CursorPositionSource.h"

class Clock;
namespace BackgroundWork {
class Serial;
}

class ContextCaptureService : public QObject {
    Q_OBJECT
public:
    using CursorPositionSource = ::CursorPositionSource;

    /// The front app (never this app: the environment answers none for it).
    struct FrontApp {
        qint64 pid = 0;
        QString bundleId;
        QString name;
    };
    /// The focused element: a stable identity while it stays focused, and whether it is a
    /// password field.
    struct FocusedField {
        QString identity;
        bool secure = false;
    };
    /// The focused element as the caret strategies read it. Rectangles are in the
    /// accessibility coordinates (origin at the primary screen's top-left, y down, points);
    /// locations and lengths are UTF-16 units. Each read answers none when it fails.
    class CaretElement {
    public:
        virtual ~CaretElement() = default;
        virtual std::optional<QRectF> frame() const = 0;
        /// The caret (the start of the selection).
        virtual std::optional<int> selectedRangeLocation() const = 0;
        virtual std::optional<QRectF> boundsForRange(int location, int length) const = 0;
        virtual std::optional<QString> value() const = 0;
        /// The line the caret is on, counted from 0.
        virtual std::optional<int> insertionPointLineNumber() const = 0;
        /// The font of the text at a location: its name and point size.
        virtual std::optional<std::pair<QString, double>> attributedFont(int location) const = 0;
        /// The element's own font size, without a family.
        virtual std::optional<double> fontSize() const = 0;
        virtual std::vector<std::shared_ptr<CaretElement>> children() const = 0;
        /// Bounds of the selected text-marker range (web views elsewhere; nothing here).
        virtual std::optional<QRectF> selectedTextMarkerBounds() const { return std::nullopt; }
    };
    /// The accessibility reads, each answering none when nothing usable was found.
    class Accessibility {
    public:
        virtual ~Accessibility() = default;
        virtual std::optional<FocusedField> focusedField(const FrontApp& app) = 0;
        /// Up to `limit` UTF-16 units before the caret.
        virtual std::optional<QString> precedingText(const FrontApp& app, int limit) = 0;
        virtual std::optional<QString> followingText(const FrontApp& app, int limit) = 0;
        /// "'label' (role)" of the focused field.
        virtual std::optional<QString> fieldContext(const FrontApp& app) = 0;
        virtual std::optional<QString> surroundingText(const FrontApp& app, int limit) = 0;
        /// The focused element's whole value (a terminal's buffer).
        virtual std::optional<QString> focusedElementValue(const FrontApp& app) = 0;
        /// Makes sure the app exposes its accessibility tree (Electron, Chromium).
        virtual void wakeUp(const FrontApp& app) = 0;
        /// The focused element for the caret strategies (none: no focused element).
        virtual std::shared_ptr<CaretElement> focusedCaretElement(const FrontApp&) { return nullptr; }
        /// Between the two (nested), the reads belong to one request: the focused element,
        /// its password state and its text are read once and reused by the reads after.
        virtual void beginRequestReads() {}
        virtual void endRequestReads() {}
        /// What these reads leave for the next ones (where the caret was found), carried from
        /// one worker's reads to the next by the service, which keeps it in between.
        using Memo = std::shared_ptr<const void>;
        virtual Memo memo() const { return {}; }
        virtual void setMemo(Memo) {}
        /// Whether the app let the last of these reads go unanswered (it is not answering now):
        /// what they found missing then says nothing about its field, not even that there is
        /// none or that it is no password field.
        virtual bool appNotAnswering() const { return false; }
    };
    /// While it lives, the reads of `service` belong to one request (see Accessibility).
    class RequestReads {
    public:
        explicit RequestReads(ContextCaptureService* service)
            : m_access(service ? service->access() : nullptr)
        {
            if (m_access)
                m_access->beginRequestReads();
        }
        ~RequestReads()
        {
            if (m_access)
                m_access->endRequestReads();
        }
        RequestReads(const RequestReads&) = delete;
        RequestReads& operator=(const RequestReads&) = delete;

    private:
        Accessibility* m_access;
    };
    class ReadSnapshot;
    using ScreenshotFinder = std::function<std::optional<QPointF>(const FrontApp& app, ContextCaptureService& capture)>;
    struct Dependencies {
        std::function<std::optional<FrontApp>()> frontApp;
        Accessibility* accessibility = nullptr;
        /// When set, the reads of the typing (the password check of each key, a request's
        /// reads, the caret) run on a worker thread through an Accessibility this makes there,
        /// one read of each kind at a time, and answer none past `workerDeadline`;
        /// `accessibility` then only wakes apps up, and what this thread asks for answers from
        /// the request's reads. None: everything is read through `accessibility` on the caller.
        std::function<std::unique_ptr<Accessibility>()> workerAccessibility;
        /// The screenshot caret finder for such a worker, asked for as the caret is.
        std::function<ScreenshotFinder()> workerScreenshotFinder;
        std::chrono::milliseconds workerDeadline{2000};
        std::function<QString()> typedBuffer;
        std::function<quint64()> clipboardChangeCount;
        std::function<QString()> clipboardText;
        std::function<bool()> useClipboard;
        std::function<bool()> useScreenOCR;
        std::function<bool()> screenRecordingAllowed;
        std::function<bool()> accessibilityPermission;
        /// Reads the text of the app's window around `frame` (screen points).
        /// Reads the text on screen around the field; may run on a worker thread.
        std::function<std::optional<QString>(const FrontApp& app, const QRectF& frame)> captureScreenOCR;
        std::function<std::optional<QString>(const FrontApp& app)> browserUrl;
        Clock* clock = nullptr;
        /// Caret side. The height of the primary screen (none set: the screens Qt knows).
        std::function<double()> primaryScreenHeight;
        /// The device pixel ratio of the screen holding an accessibility point.
        std::function<double(double x, double y)> backingScale;
        /// The screenshot caret finder (y-up point at the caret bar's centre).
        std::function<std::optional<QPointF>(const FrontApp& app)> findCursorByScreenshot;
        /// Stores the strategy that answered for an app (the app profiles).
        std::function<void(CursorPositionSource source, const QString& bundleId)> recordLearnedStrategy;
        /// The typing watcher's click and what was typed since (the cursor diagnosis).
        struct ClickState {
            std::optional<QPointF> lastClickPosition; ///< y-up
            int charsSinceClick = 0;
            int linesSinceClick = 0;
            bool clickOffsetValid = false;
        };
        std::function<ClickState()> clickState;
        std::function<int()> screenCount;
    };

    /// One caret strategy run on its own, for the cursor diagnosis.
    struct DiagnosticReport {
        struct StrategyResult {
            QString name;
            std::optional<QPointF> result;
            QString detail;
            bool operator==(const StrategyResult&) const = default;
        };
        QString appName;
        QString bundleId;
        bool isElectron = false;
        std::optional<QRectF> elementRect; ///< top-left coordinates
        double primaryScreenHeight = 0;
        int screenCount = 0;
        bool permissionsAX = false;
        bool permissionsScreen = false;
        QList<StrategyResult> strategies;
        std::optional<QPointF> finalChosen;
    };
    /// Runs every caret strategy apart, then the real cascade (settings: cursor diagnosis).
    DiagnosticReport diagnoseCursorPosition();
    /// The cursor diagnosis as a job for a worker thread, since it reads the focused field over
    /// the accessibility bus. What this service reads from the app (the app in front, the typed
    /// buffer, the click, the screens, the permissions) is read now, on its thread; the job runs
    /// `diagnoseCursorPosition` on a service of its own, with the accessibility reads
    /// `makeAccessibility` gives it and the screenshot finder given (none: no screenshot). A
    /// strategy the cascade learns is recorded here, on this service's thread.
    std::function<DiagnosticReport()> cursorDiagnosisJob(std::function<std::unique_ptr<Accessibility>()> makeAccessibility,
                                                         ScreenshotFinder findCursorByScreenshot = {});

    explicit ContextCaptureService(Dependencies env, QObject* parent = nullptr);
    ~ContextCaptureService() override;

    // ---- the typing's reads (on a worker with `workerAccessibility`, else here at once) ----
    // Each answers on this service's thread; none when the app did not answer in time.
    bool readsOnWorker() const { return bool(m_env.workerAccessibility); }
    /// Whether such a read runs now (its answer, when it comes, is taken before this turns false).
    bool isReading() const;
    /// Reads what a request asks for of the focused field (the password verdict, the text
    /// around the caret, the field's description and surroundings where not cached), so the
    /// request's calls below answer from it. False: the app did not answer in time, or the
    /// focus moved meanwhile.
    void prepareRequest(std::function<void(bool read)> done);
    /// Whether the focused field is a password field, read now.
    void checkFocusedFieldSecure(std::function<void(std::optional<bool> secure)> done);
    /// The caret cascade (`getCursorPosition`); what it finds (the font, the field's frame, the
    /// strategy learned) is kept when it answers, unless the focus or the app moved meanwhile.
    void findCursorPosition(bool allowScreenshot, std::function<void(std::optional<QPointF>)> done);

    std::optional<QString> captureTextBeforeCursor();
    std::optional<QString> captureTextAfterCursor(int maxLength);
    std::optional<QString> fieldIdentity();
    bool isFocusedFieldSecure();
    void invalidateCaches();
    std::optional<QString> axContentContext();
    std::optional<QString> screenOCRContext();
    /// Reads the screen text on a worker thread when the next prompt will want it and it has not
    /// been read since the caches were cleared (recognition takes about half a second, which
    /// the typing must not wait for); `ready` runs on the main thread once `screenOCRContext`
    /// answers from its cache, at once when there is nothing to read.
    void prepareScreenOCR(std::function<void()> ready);
    std::optional<QString> clipboardContext();
    /// Whether `clipboardContext` would read the clipboard's text now: it is wanted, and it has
    /// changed since the app in front came there.
    bool wantsClipboardText() const;

    /// Another app came to the front (an activation of this app is not passed in).
    void handleAppActivation(const std::optional<FrontApp>& app);
    void wakeUpAccessibility(const FrontApp& app);

    bool lastContextWasFromAccessibility() const { return m_lastContextWasFromAccessibility; }
    std::optional<QString> trackedFrontAppBundleId() const { return m_trackedFrontAppBundleId; }
    quint64 pasteboardChangeCountAtAppSwitch() const { return m_pasteboardChangeCountAtAppSwitch; }
    const QSet<qint64>& axWakeUpPids() const { return m_axWakeUpPids; }

    // ---- the caret ----------------------------------------------------------------------
    // Points are in the desktop's y-up coordinates (origin at the primary screen's bottom-left,
    // H = primaryScreenHeight()); the panel converts to Qt's top-left coordinates.

    /// The caret cascade: the bottom-left of the caret's line, or the centre of the caret bar
    /// from a screenshot. None when nothing answers.
    std::optional<QPointF> getCursorPosition(bool allowScreenshot);
    /// Width of the text in the detected font, rounded up to a whole point.
    double textWidth(const QString& text) const;
    double primaryScreenHeight() const;
    double backingScale(double x, double y) const;
    /// A rectangle from the top-left coordinates into the y-up ones (and back: the same sum).
    QRectF flipped(const QRectF& rect) const;
    /// The strategies, one by one (the cursor diagnostics run them apart).
    std::optional<QPointF> boundsForRange(const CaretElement& element, int location, int length,
                                          const std::optional<QRectF>& frame, bool isElectron);
    std::optional<QPointF> caretFromLineNumber(const CaretElement& element, const std::optional<QRectF>& frame);
    void detectFont(const CaretElement& element);
    /// The last line the user typed in this field (the typed buffer's last line).
    QString lastTypedLine() const;

    // Written by the caret query.
    double lastLineHeight = 18;
    double lastFontSize = 14;
    std::optional<QString> lastFontName;
    std::optional<QString> lastCursorQueryBundleId;
    CursorPositionSource lastCursorPositionSource = CursorPositionSource::none;
    std::optional<QRectF> lastFocusedElementFrame;

    /// The rest of a terminal line from a UTF-16 offset, chrome removed, spaces trimmed.
    static QString restOfCaretLine(const QString& value, int utf16Offset);

signals:
    /// The editor accessibility hint should show (the app checks its seen/shown flags).
    void vsCodeHintWanted();
    void googleDocsHintWanted();

private:
    /// The reads of this thread: the request's reads with `workerAccessibility`.
    Accessibility* access() const;
    void startWorkerReads();
    /// Forgets the request's reads (the focus moved).
    void clearReadSnapshot();
    /// This service's view of the app (the app, the typed text, the click, the screens, the
    /// permissions) read now, for a service of a worker thread.
    Dependencies workerEnv();
    /// The password verdict of a focused field just read (kept per element).
    bool secureVerdict(const std::optional<FocusedField>& field);
    struct SelectedRangeCaret {
        QPointF point;
        bool exact = false;
    };
    std::optional<SelectedRangeCaret> caretFromSelectedRange(const CaretElement& element, const std::optional<QRectF>& frame,
                                                             bool isElectron);
    std::optional<QPointF> electronCaretFix(const CaretElement& element, int location, const std::optional<QRectF>& frame);
    std::optional<QPointF> caretFromTextMarker(const CaretElement& element, const std::optional<QRectF>& frame);
    std::optional<QPointF> deepWalkCaret(const CaretElement& element, const std::optional<QRectF>& frame);
    void acceptLineHeight(double height);
    static QString appName(const FrontApp& app);
    double now() const;

    Dependencies m_env;
    Clock& m_clock;
    struct ScreenOCRTarget {
        FrontApp app;
        QRectF field; ///< y downwards
    };
    /// What the screen reading would read now; none (marking it attempted where the reason
    /// lasts) when it is off or has nothing to read.
    std::optional<ScreenOCRTarget> screenOCRTarget();
    std::optional<QString> m_cachedScreenOCR;
    bool m_screenOCRAttempted = false;
    quint64 m_screenOCRGeneration = 0; ///< advanced by every cache reset
    QList<std::function<void()>> m_screenOCRWaiters; ///< set while a reading runs
    quint64 m_pasteboardChangeCountAtAppSwitch = 0;
    std::optional<QString> m_trackedFrontAppBundleId;
    bool m_tracked = false;
    QSet<qint64> m_axWakeUpPids;
    bool m_lastContextWasFromAccessibility = false;
    std::optional<QString> m_cachedFollowing;
    std::optional<double> m_cachedFollowingTimestamp;
    std::optional<QString> m_cachedFieldDescriptor;
    bool m_fieldDescriptorAttempted = false;
    std::optional<QString> m_cachedAXContent;
    std::optional<double> m_axContentTimestamp;
    bool m_axContentAttempted = false;
    /// The secure-field verdict and the element it belongs to.
    std::optional<FocusedField> m_secureFieldCache;
    std::shared_ptr<ReadSnapshot> m_snapshot;
    std::shared_ptr<BackgroundWork::Serial> m_requestReads, m_secureReads, m_caretReads;
    Accessibility::Memo m_memo;
};
