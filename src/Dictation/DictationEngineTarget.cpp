// The target of a dictation: which app is in front at its start (asked off the main thread),
// the choice of the window the text goes to, and the start's context read for it.

#include "Dictation/DictationEngine.h"
#include "Platform/DesktopSession.h"

#include <QGuiApplication>
#include <QPointer>

using Level = DebugConsole::LogLevel;

quint64 DictationEngine::awaitTarget()
{
    // Until the display answers, the dictation has no target and its delivery waits.
    m_targetApp.reset();
    m_startedFromExternalApp = false;
    m_noWindowInFront = false;
    m_ownField.reset();
    m_capturedContext.reset();
    ++m_contextGeneration; // a context still being read for the last dictation is dropped
    m_contextPending = false;
    m_targetPending = true;
    return ++m_targetGeneration;
}

void DictationEngine::targetKnown(const std::optional<Workspace::RunningApplication>& front, bool inThisApp, const std::optional<QPointer<QObject>>& ownField)
{
    chooseTarget(front, inThisApp, ownField);
    m_targetPending = false;
    // While the user speaks the target gets ready for the reads at delivery.
    if (m_targetApp && m_delivery.prepareTarget)
        m_delivery.prepareTarget(*m_targetApp);
    captureStartContext();
    for (auto& waiter : std::exchange(m_targetWaiters, {}))
        waiter();
}

void DictationEngine::askTarget()
{
    const quint64 generation = awaitTarget();
    // Whether the user was in a window of this app, as it was at the press.
    const bool inThisApp = QGuiApplication::applicationState() == Qt::ApplicationActive;
    const auto ownField = ownFieldAtPress();
    QPointer<DictationEngine> self(this);
    auto known = [self, generation, inThisApp, ownField](Workspace::FrontAnswer front) {
        if (!self || generation != self->m_targetGeneration)
            return;
        if (!front)
            self->log(QStringLiteral("The display did not say in time which app is in front"), Level::warning);
        self->targetKnown(front.value_or(std::nullopt), inThisApp, ownField);
    };
    // Asked off the main thread: the X server may be busy with another client (a browser
    // starting) for as long as it pleases, while the user already speaks. The question goes out
    // as the hotkey's start is handled, before anything of this app is shown; the pill takes no
    // focus, so the answer is the app the user pressed the key in.
    if (!m_workspace) {
        known(Workspace::FrontAnswer(std::optional<Workspace::RunningApplication>{}));
        return;
    }
    m_workspace->askFrontmostApplication(this, m_clock, frontAppDeadline, known);
}

std::optional<QPointer<QObject>> DictationEngine::ownFieldAtPress() const
{
    // This process knows its own focused field without asking anyone.
    if (QObject* field = m_delivery.focusedOwnField ? m_delivery.focusedOwnField() : nullptr)
        return QPointer<QObject>(field);
    return std::nullopt;
}

void DictationEngine::chooseTarget(const std::optional<Workspace::RunningApplication>& front, bool inThisApp, const std::optional<QPointer<QObject>>& ownField)
{
    m_noWindowInFront = false;
    m_ownField.reset();
    // Started in a text field of our own: the text goes there, in this process (or, when the
    // field is gone by then, on the clipboard). No other app is the target, so none is read,
    // activated or typed into.
    if (ownField) {
        m_targetApp.reset();
        m_startedFromExternalApp = false;
        m_ownField = ownField;
        log(QStringLiteral("Target for the text (hotkey start): the focused text field of Quorvel's own window"), Level::info);
        return;
    }
    // Where the desktop does not say which app is in front (Wayland), the dictation is for the
    // app the user is in unless that is Quorvel's own window.
    if (!front && DesktopSession::current().isWayland() && !inThisApp) {
        m_targetApp.reset();
        m_startedFromExternalApp = true;
        log(QStringLiteral("Target app for injection (hotkey start): the app in front (the desktop does not say which)"), Level::info);
        return;
    }
    // On X11 the app in front is the one with the keyboard focus (the window manager's active
    // window, or the focused window where none says): with none, while the user is not in
    // Quorvel's own window either, there is nothing to type into. The text then goes on the
    // clipboard with a notice, never into a field of this app the user can't see.
    if (!front && m_workspace && m_workspace->isAvailable() && !DesktopSession::current().isWayland() && !inThisApp) {
        m_targetApp.reset();
        m_startedFromExternalApp = true;
        m_noWindowInFront = true;
        log(QStringLiteral("No window holds the keyboard focus: the text will go on the clipboard"), Level::warning);
        return;
    }
    if (front && !Workspace::isThisApp(*front)) {
        m_targetApp = front;
        m_startedFromExternalApp = true;
        log(QStringLiteral("Target app for injection (hotkey start): ")
                + (front->localizedName.isEmpty() ? QStringLiteral("unknown") : front->localizedName),
            Level::info);
        return;
    }
    m_targetApp = m_inputs().lastExternalApp;
    m_startedFromExternalApp = false;
    if (m_targetApp) {
        log(QStringLiteral("Using last external app for injection (Quorvel start): ")
                + (m_targetApp->localizedName.isEmpty() ? QStringLiteral("unknown") : m_targetApp->localizedName),
            Level::info);
        log(QStringLiteral("Cursor position may be lost - will try to inject but may fail"), Level::warning);
    } else {
        log(QStringLiteral("No target app available for text injection"), Level::warning);
    }
}
