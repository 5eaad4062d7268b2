#include "AutoComplete/AtSpiFocusSource.h"

bool AtSpiFocusSource::observe(qint64 pid, std::function<void(FocusObserver::Notification)> handler)
{
    m_caretElement.reset();
    m_watcher.handler = [this, handler](AtSpiEventWatcher::Event event, const QString& source) {
        using N = FocusObserver::Notification;
        switch (event) {
        case AtSpiEventWatcher::Event::focusGained: handler(N::focusedElementChanged); break;
        case AtSpiEventWatcher::Event::windowActivated: handler(N::focusedWindowChanged); break;
        case AtSpiEventWatcher::Event::caretMoved:
            if (m_caretElement && *m_caretElement == source)
                handler(N::selectedTextChanged);
            break;
        case AtSpiEventWatcher::Event::textChanged:
            if (m_caretElement && *m_caretElement == source)
                handler(N::valueChanged);
            break;
        }
    };
    return m_watcher.watch(pid);
}

void AtSpiFocusSource::stopObserving()
{
    m_watcher.stop();
    m_watcher.handler = nullptr;
    m_caretElement.reset();
}

std::optional<QString> AtSpiFocusSource::focusedElementIdentity() { return m_watcher.focusedElementIdentity(); }

void AtSpiFocusSource::subscribeCaretEvents(const std::optional<QString>& identity) { m_caretElement = identity; }
