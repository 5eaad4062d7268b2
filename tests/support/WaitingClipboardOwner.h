#pragma once
// The clipboard held by another app that makes this app wait for it: one slow to answer each
// request, or a real app that took the clipboard and then stopped. Include after Qt headers (it
// pulls in Xlib).

#include "AnotherAppProcess.h"
#include "Platform/X11FrontApp.h"
#include "SlowClipboardOwner.h"
#include "TestSupport.h"

#include <optional>

class WaitingClipboardOwner {
public:
    /// `stopped`: the app that owns `text` is stopped once it holds the clipboard; else each
    /// request is answered after 500 ms.
    WaitingClipboardOwner(bool stopped, const QString& text)
    {
        if (!stopped) {
            m_slow.emplace(text.toUtf8(), std::chrono::milliseconds(500));
            m_problem = m_slow->owning() ? QString() : QStringLiteral("the slow owner did not take the clipboard");
            return;
        }
        if (!m_app.start()) {
            m_problem = m_app.error();
            return;
        }
        m_app.command(QStringLiteral("clipboard-set ") + AnotherAppProcess::quoted(text));
        if (!TestSupport::waitFor([&] { return X11FrontApp::clipboardOwnerPid() == m_app.pid(); })) {
            m_problem = QStringLiteral("the app did not take the clipboard");
            return;
        }
        m_stopped.emplace(m_app.pid());
        if (!m_stopped->waitUntilStopped())
            m_problem = QStringLiteral("the app did not stop");
    }

    /// Why the clipboard is not held as asked; empty once it is.
    QString problem() const { return m_problem; }
    /// Lets a stopped owner go on; true when there is none.
    bool resume() { return !m_stopped || m_stopped->resume(); }

private:
    std::optional<SlowClipboardOwner> m_slow;
    AnotherAppProcess m_app;
    std::optional<TestSupport::StoppedProcess> m_stopped;
    QString m_problem;
};
