#include "Base/DebugConsole.h"
#include "Platform/Clock.h"

#include "Platform/SharedRegistry.h"

#include <QCoreApplication>
#include <QThread>

QString DebugConsole::rawValue(LogLevel level)
{
    switch (level) {
    case LogLevel::info: return QStringLiteral("\u2139\uFE0F");
    case LogLevel::success: return QStringLiteral("\u2705");
    case LogLevel::warning: return QStringLiteral("\u26A0\uFE0F");
    case LogLevel::error: return QStringLiteral("\u274C");
    case LogLevel::debug: return QString::fromUcs4(U"\U0001F50D");
    }
    return {};
}

std::optional<DebugConsole::LogLevel> DebugConsole::levelFromRawValue(const QString& raw)
{
    for (LogLevel l : {LogLevel::info, LogLevel::success, LogLevel::warning, LogLevel::error, LogLevel::debug})
        if (rawValue(l) == raw)
            return l;
    return std::nullopt;
}

QString DebugConsole::formatTime(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

DebugConsole::DebugConsole(QObject* parent) : DebugConsole(Clock::shared(), parent) {}

DebugConsole::DebugConsole(Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

DebugConsole& DebugConsole::shared()
{
    return SharedRegistry::get<DebugConsole>([] {
        auto console = std::make_unique<DebugConsole>();
        if (auto* app = QCoreApplication::instance())
            console->moveToThread(app->thread());
        return console;
    });
}

void DebugConsole::log(const QString& message, LogLevel level, const QString& category)
{
    LogEntry entry{QUuid::createUuid(), m_clock.now(), level, category, message};
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, entry = std::move(entry)]() mutable { append(std::move(entry)); }, Qt::QueuedConnection);
        return;
    }
    append(std::move(entry));
}

void DebugConsole::append(LogEntry entry)
{
    m_ring[size_t(m_ringHead)] = std::move(entry);
    m_ringHead = (m_ringHead + 1) % maxLogs;
    if (m_ringCount < maxLogs)
        ++m_ringCount;
    if (m_snapshotTimer != 0)
        return;
    QPointer<DebugConsole> self(this);
    const quint64 generation = ++m_generation;
    m_snapshotTimer = m_clock.singleShot(std::chrono::milliseconds(250), [self, generation] {
        if (self)
            QMetaObject::invokeMethod(self.data(), [self, generation] { if (self) self->publishSnapshot(generation); }, Qt::QueuedConnection);
    });
}

void DebugConsole::publishSnapshot(quint64 generation)
{
    if (m_snapshotTimer == 0 || generation != m_generation)
        return; // cleared after this timer fired: nothing of it left to publish
    m_snapshotTimer = 0;
    const int n = m_ringCount;
    const int start = n == maxLogs ? m_ringHead : 0;
    QList<LogEntry> snapshot;
    snapshot.reserve(n);
    for (int i = 0; i < n; ++i) {
        const auto& slot = m_ring[size_t((start + i) % maxLogs)];
        if (slot)
            snapshot.append(*slot);
    }
    m_logs = std::move(snapshot);
    emit logsChanged();
}

void DebugConsole::clear()
{
    for (auto& slot : m_ring)
        slot.reset();
    m_ringHead = 0;
    m_ringCount = 0;
    if (m_snapshotTimer != 0)
        m_clock.cancel(m_snapshotTimer);
    m_snapshotTimer = 0;
    m_logs.clear();
    emit logsChanged();
}

#include "moc_DebugConsole.cpp"
