#include "Base/WindowRegistry.h"
#include "Base/WaylandWindowHide.h"

#include "Platform/SharedRegistry.h"

namespace {
QString keyOf(const QString& identifier, const QString& value) { return identifier + QLatin1Char('\n') + value; }
}

WindowRegistry& WindowRegistry::shared() { return SharedRegistry::get<WindowRegistry>(); }

void WindowRegistry::registerWindow(const QString& identifier, const QString& title, Factory factory)
{
    m_factories.insert(identifier, Kind{title, std::move(factory)});
}

QWidget* WindowRegistry::window(const QString& identifier, const QString& value) const
{
    return m_open.value(keyOf(identifier, value)).data();
}

int WindowRegistry::openCount(const QString& identifier) const
{
    int n = 0;
    for (auto it = m_open.cbegin(); it != m_open.cend(); ++it)
        if (it.value() && it.key().section(QLatin1Char('\n'), 0, 0) == identifier)
            ++n;
    return n;
}

QWidget* WindowRegistry::open(const QString& identifier, const QString& value)
{
    auto kind = m_factories.constFind(identifier);
    if (kind == m_factories.cend())
        return nullptr;
    const QString key = keyOf(identifier, value);
    QWidget* existing = m_open.value(key).data();
    if (!existing) {
        existing = kind->factory(value);
        if (!existing)
            return nullptr;
        existing->setAttribute(Qt::WA_DeleteOnClose);
        existing->setWindowFlag(Qt::Window);
        if (existing->windowTitle().isEmpty())
            existing->setWindowTitle(kind->title);
        existing->setObjectName(identifier);
        m_open.insert(key, existing);
        connect(existing, &QObject::destroyed, this, [this, key] { m_open.remove(key); });
        emit windowOpened(identifier, value);
    }
    WaylandWindowHide::cancel(existing); // a window asked for again while it closes stays
    existing->show();
    existing->raise();
    existing->activateWindow();
    return existing;
}

#include "moc_WindowRegistry.cpp"
