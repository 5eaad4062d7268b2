#include "UI/Settings/AutoCompleteDiagnostics.h"

#include "Platform/Clock.h"

#include <chrono>

QString AutoCompleteDiagnostics::noAnswer()
{
    return QStringLiteral("The focused app did not answer over the accessibility bus within %1 seconds. Make sure it is responding, then try again.")
        .arg(deadline.count());
}

DiagnosticCountdown::DiagnosticCountdown(Clock& clock, int seconds, QObject* parent) : QObject(parent), m_clock(clock), m_seconds(seconds) {}

DiagnosticCountdown::~DiagnosticCountdown()
{
    if (m_timer)
        m_clock.cancel(m_timer);
}

void DiagnosticCountdown::start(std::function<void()> action)
{
    if (m_timer)
        m_clock.cancel(m_timer);
    m_action = std::move(action);
    m_count = m_seconds;
    emit countdownChanged(m_count);
    m_timer = m_clock.singleShot(std::chrono::seconds(1), [this] { tick(); });
}

void DiagnosticCountdown::tick()
{
    m_timer = 0;
    --m_count;
    if (m_count > 0) {
        emit countdownChanged(m_count);
        m_timer = m_clock.singleShot(std::chrono::seconds(1), [this] { tick(); });
        return;
    }
    m_count = 0;
    emit countdownChanged(0);
    const auto action = std::exchange(m_action, {});
    if (action)
        action();
    if (m_alone && !m_timer)
        deleteLater();
}

void DiagnosticCountdown::cancel()
{
    if (m_timer)
        m_clock.cancel(m_timer);
    m_timer = 0;
    m_action = {};
    m_count = 0;
    emit countdownChanged(0);
    if (m_alone)
        deleteLater();
}

void DiagnosticCountdown::finishAlone()
{
    m_alone = true;
    setParent(nullptr);
    if (!m_timer)
        deleteLater();
}

#include "moc_AutoCompleteDiagnostics.cpp"
