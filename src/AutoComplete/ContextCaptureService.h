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
#include <functional>
#include <optional>

#include "AutoComplete/CursorPositionSource.h"

class Clock;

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
    };
    struct Environment {
        std::function<std::optional<FrontApp>()> frontApp;
        Accessibility* accessibility = nullptr;
        std::function<QString()> typedBuffer;
        std::function<quint64()> clipboardChangeCount;
        std::function<QString()> clipboardText;
        std::function<bool()> useClipboard;
        std::function<bool()> useScreenOCR;
        std::function<bool()> screenRecordingAllowed;
        std::function<bool()> accessibilityPermission;
        /// Reads the text of the app's window around `frame` (screen points).
        std::function<std::optional<QString>(const FrontApp& app, const QRectF& frame)> captureScreenOCR;
        std::function<std::optional<QString>(const FrontApp& app)> browserUrl;
        Clock* clock = nullptr;
    };

    explicit ContextCaptureService(Environment env, QObject* parent = nullptr);

    std::optional<QString> captureTextBeforeCursor();
    std::optional<QString> captureTextAfterCursor(int maxLength);
    std::optional<QString> fieldIdentity();
    bool isFocusedFieldSecure();
    void invalidateCaches();
    std::optional<QString> axContentContext();
    std::optional<QString> screenOCRContext();
    std::optional<QString> clipboardContext();

    /// Another app came to the front (an activation of this app is not passed in).
    void handleAppActivation(const std::optional<FrontApp>& app);
    void wakeUpAccessibility(const FrontApp& app);

    bool lastContextWasFromAccessibility() const { return m_lastContextWasFromAccessibility; }
    std::optional<QString> trackedFrontAppBundleId() const { return m_trackedFrontAppBundleId; }
    quint64 pasteboardChangeCountAtAppSwitch() const { return m_pasteboardChangeCountAtAppSwitch; }
    const QSet<qint64>& axWakeUpPids() const { return m_axWakeUpPids; }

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
    static QString appName(const FrontApp& app);
    double now() const;

    Environment m_env;
    Clock& m_clock;
    std::optional<QString> m_cachedScreenOCR;
    bool m_screenOCRAttempted = false;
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
};
