#include "UI/Kit/HotkeyCapture.h"

#include "Platform/ShortcutText.h"

#include "Platform/KeyCodes.h"
#include "Platform/X11KeyboardMap.h"
#include "System/HotkeyManager.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSet>

// X11 last: its macros clash with Qt names.

namespace HotkeyCaptureKeys {
bool allowedAloneGeneral(quint16 keyCode)
{
    static const QSet<quint16> codes{53, 122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106, 64, 79, 80};
    return codes.contains(keyCode);
}
bool allowedAloneDictation(quint16 keyCode)
{
    static const QSet<quint16> codes{122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
    return codes.contains(keyCode);
}
bool blocked(quint16 keyCode) { return keyCode >= 54 && keyCode <= 63; }
}

// ---- keysyms to key events ---------------------------------------------------------------------

std::optional<KeyEvent> KeyEventTranslator::translate(quint32 keysym, bool press, quint32 time)
{
    const std::optional<quint16> code = KeyCodes::keyCodeForKeysym(keysym);
    if (const quint64 flag = KeyCodes::modifierFlagForKeysym(keysym)) {
        if (press)
            m_held.insert(keysym, flag);
        else
            m_held.remove(keysym);
        KeyEvent e = KeyEvent::flagsChanged(code.value_or(KeyCodes::unknownKey), heldFlags(), press);
        e.time = time;
        return e;
    }
    if (KeyCodes::isCapsLockKeysym(keysym)) {
        KeyEvent e = KeyEvent::flagsChanged(KeyCodes::capsLockKey, heldFlags(), press);
        e.time = time;
        return e;
    }
    // Other modifiers (AltGr, Hyper...) carry no flag of ours and are no key of a combination.
    if (KeyCodes::isModifierKeysym(keysym) || !press)
        return std::nullopt;
    KeyEvent e = KeyEvent::keyDown(code.value_or(KeyCodes::unknownKey), heldFlags());
    e.time = time;
    return e;
}

quint64 KeyEventTranslator::heldFlags() const
{
    quint64 flags = 0;
    for (quint64 f : m_held)
        flags |= f;
    return flags;
}

// ---- the in-app filter -----------------------------------------------------------------------

// One filter for the whole application: each key event of a widget goes to the running
// recorders; a recorder that uses it keeps it from the widget (and from Qt's shortcuts).
class CaptureKeyFilter : public QObject {
public:
    static CaptureKeyFilter& instance()
    {
        static CaptureKeyFilter* filter = [] {
            auto* f = new CaptureKeyFilter(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(f);
            return f;
        }();
        return *filter;
    }

    void add(KeyCaptureSession* s)
    {
        if (!m_sessions.contains(s))
            m_sessions.append(s);
    }
    void remove(KeyCaptureSession* s, quint32 lastTime)
    {
        m_sessions.removeAll(s);
        // The same presses may still come through the other path (the desktop's watcher is
        // often ahead of Qt): they were the recorder's, not the focused widget's.
        if (lastTime && (!m_swallowUpTo || qint32(lastTime - m_swallowUpTo) > 0))
            m_swallowUpTo = lastTime;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            return false;
        if (!watched->isWidgetType())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const quint32 time = quint32(key->timestamp());
        // A key a widget ignores is offered to its parent: the same event again.
        if (event == m_lastEvent && type == m_lastType && time == m_lastTime && key->nativeScanCode() == m_lastScan)
            return m_lastAnswer;
        m_lastEvent = event;
        m_lastType = type;
        m_lastTime = time;
        m_lastScan = key->nativeScanCode();
        m_lastAnswer = decide(key, time);
        return m_lastAnswer;
    }

private:
    using QObject::QObject;

    bool decide(QKeyEvent* key, quint32 time)
    {
        if (m_sessions.isEmpty()) {
            const bool stale = type(key) == QEvent::KeyPress && time && m_swallowUpTo && qint32(time - m_swallowUpTo) <= 0;
            return stale;
        }
        quint32 keysym = X11KeyboardMap::baseKeysym(key->nativeScanCode());
        if (!keysym)
            keysym = key->nativeVirtualKey();
        if (!keysym)
            return false;
        if (key->type() == QEvent::ShortcutOverride) {
            // Keeps Qt's shortcuts from acting on a key the recorder takes.
            bool take = false;
            for (const QPointer<KeyCaptureSession>& s : std::as_const(m_sessions))
                take = take || (s && wouldTake(s, keysym));
            if (take)
                key->accept();
            return take;
        }
        if (key->isAutoRepeat())
            return true;
        bool used = false;
        const auto sessions = m_sessions; // a report may start or stop recorders
        for (const QPointer<KeyCaptureSession>& s : sessions)
            if (s && s->isRunning())
                used = s->feedLocal(keysym, key->type() == QEvent::KeyPress, time) || used;
        return used;
    }

    static QEvent::Type type(const QKeyEvent* key) { return key->type(); }

    static bool wouldTake(KeyCaptureSession* s, quint32 keysym)
    {
        if (KeyCodes::modifierFlagForKeysym(keysym) || KeyCodes::isCapsLockKeysym(keysym))
            return true;
        if (auto* d = qobject_cast<DictationHotkeyCapture*>(s)) {
            const std::optional<quint16> code = KeyCodes::keyCodeForKeysym(keysym);
            return code && d->wouldTakeKeyDown(*code);
        }
        return true;
    }

    QList<QPointer<KeyCaptureSession>> m_sessions;
    quint32 m_swallowUpTo = 0;
    const QEvent* m_lastEvent = nullptr;
    QEvent::Type m_lastType = QEvent::None;
    quint32 m_lastTime = 0;
    quint32 m_lastScan = 0;
    bool m_lastAnswer = false;
};

// ---- the shared core ---------------------------------------------------------------------------

KeyCaptureSession::KeyCaptureSession(HotkeyManager* hotkeys, QObject* parent)
    : QObject(parent), m_hotkeys(hotkeys), m_explicitHotkeys(hotkeys != nullptr)
{
}

KeyCaptureSession::~KeyCaptureSession() = default;

void KeyCaptureSession::begin(Callback onCapture, bool watchOtherApps)
{
    stop();
    m_onCapture = std::move(onCapture);
    m_translator.reset();
    m_lastTime = 0;
    m_running = true;
    if (!m_explicitHotkeys && QCoreApplication::instance())
        m_hotkeys = &HotkeyManager::shared();
    m_quieted = m_hotkeys.data();
    if (m_quieted)
        m_quieted->beginCapture();
    if (QCoreApplication::instance())
        CaptureKeyFilter::instance().add(this);
    if (watchOtherApps && m_quieted)
        m_watcher = connect(&m_quieted->eventSource(), &KeyEventSource::keyEvent, this, [this](const KeyEvent& e) {
            if (!m_running || e.postedByThisApp)
                return;
            noteTime(e.time);
            handle(e, true);
        });
}

void KeyCaptureSession::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_onCapture = nullptr;
    disconnect(m_watcher);
    m_translator.reset();
    if (QCoreApplication::instance())
        CaptureKeyFilter::instance().remove(this, m_lastTime);
    if (m_quieted && m_hotkeys == m_quieted)
        m_quieted->endCapture(m_lastTime);
    m_quieted = nullptr;
    stopped();
}

void KeyCaptureSession::complete(quint16 keyCode, quint64 flags)
{
    Callback callback = std::move(m_onCapture);
    stop();
    if (callback)
        callback(keyCode, flags);
}

void KeyCaptureSession::noteTime(quint32 time)
{
    if (time && (!m_lastTime || qint32(time - m_lastTime) > 0))
        m_lastTime = time;
}

bool KeyCaptureSession::feedLocal(quint32 keysym, bool press, quint32 time)
{
    if (!m_running)
        return false;
    noteTime(time);
    const std::optional<KeyEvent> event = m_translator.translate(keysym, press, time);
    if (!event)
        return false;
    return handle(*event, false);
}

// ---- HotkeyCapture -------------------------------------------------------------------------------

void HotkeyCapture::start(Callback onCapture) { begin(std::move(onCapture), true); }

bool HotkeyCapture::handle(const KeyEvent& event, bool fromOtherApps)
{
    const bool done = handleEvent(event);
    // Inside the app every key-down and modifier change belongs to the recorder.
    return done || !fromOtherApps;
}

bool HotkeyCapture::handleEvent(const KeyEvent& event)
{
    if (!isRunning())
        return false;
    if (event.type != KeyEvent::Type::keyDown)
        return false; // modifiers alone make no combination here
    const quint64 flags = event.flags & resultMask;
    if (!flags && !HotkeyCaptureKeys::allowedAloneGeneral(event.keyCode))
        return false;
    if (HotkeyCaptureKeys::blocked(event.keyCode) || event.keyCode == KeyCodes::unknownKey)
        return false;
    complete(event.keyCode, flags);
    return true;
}

// ---- DictationHotkeyCapture ------------------------------------------------------------------------

void DictationHotkeyCapture::start(Callback onCapture, std::function<void(const QString&)> onModifiersChanged)
{
    begin(std::move(onCapture), false);
    m_onModifiersChanged = std::move(onModifiersChanged);
    m_capturedModifiers = 0;
    m_hasModifiers = false;
    m_setBeforeRelease = 0;
    m_partialReleaseTime = 0;
}

void DictationHotkeyCapture::stopped()
{
    m_onModifiersChanged = nullptr;
    m_capturedModifiers = 0;
    m_hasModifiers = false;
    m_setBeforeRelease = 0;
    m_partialReleaseTime = 0;
}

bool DictationHotkeyCapture::handle(const KeyEvent& event, bool)
{
    if (event.type == KeyEvent::Type::flagsChanged) {
        handleFlagsChanged(event);
        return true; // modifier changes are the recorder's
    }
    return handleKeyDown(event);
}

void DictationHotkeyCapture::handleFlagsChanged(const KeyEvent& event)
{
    if (!isRunning())
        return;
    const quint64 held = event.flags & heldMask;
    if (held) {
        if (!event.keyIsDown && event.time && m_hasModifiers) {
            m_setBeforeRelease = m_capturedModifiers;
            m_partialReleaseTime = event.time;
        } else {
            m_partialReleaseTime = 0;
        }
        m_capturedModifiers = held;
        m_hasModifiers = true;
        if (m_onModifiersChanged)
            m_onModifiersChanged(ShortcutText::modifiers(held) + QStringLiteral("+…"));
        return;
    }
    if (!m_hasModifiers)
        return;
    quint64 flags = m_capturedModifiers;
    if (m_partialReleaseTime && event.time && event.time - m_partialReleaseTime <= releasedTogetherMs)
        flags = m_setBeforeRelease;
    complete(flags == KeyCodes::globeFlag ? KeyCodes::globeKey : KeyCodes::noKey, flags);
}

bool DictationHotkeyCapture::wouldTakeKeyDown(quint16 keyCode) const
{
    if (!isRunning())
        return false;
    if (m_hasModifiers)
        return !HotkeyCaptureKeys::blocked(keyCode) && keyCode != KeyCodes::unknownKey;
    return HotkeyCaptureKeys::allowedAloneDictation(keyCode);
}

bool DictationHotkeyCapture::handleKeyDown(const KeyEvent& event)
{
    // A blocked key, a key alone that isn't F1-F20, or a key with no code of ours (it can't be
    // stored) goes on to the app.
    if (!wouldTakeKeyDown(event.keyCode))
        return false;
    if (m_hasModifiers) {
        const quint64 flags = m_capturedModifiers;
        if (m_onModifiersChanged)
            m_onModifiersChanged(ShortcutText::combination(event.keyCode, flags));
        complete(event.keyCode, flags);
        return true;
    }
    if (m_onModifiersChanged)
        m_onModifiersChanged(keyName(event.keyCode));
    complete(event.keyCode, 0);
    return true;
}

QString DictationHotkeyCapture::keyName(quint16 keyCode) { return ShortcutText::keyName(keyCode); }

#include "moc_HotkeyCapture.cpp"
