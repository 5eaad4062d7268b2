#include "AutoComplete/AtSpiFocusSource.h"

bool AtSpiFocusSource::observe(qint64 pid, std::function<void(FocusObserver::Notification)> handler)
{
    m_watcher.handler = [handler](AtSpiEventWatcher::Event event, const QString&) {
        using N = FocusObserver::Notification;
        switch (event) {
        case AtSpiEventWatcher::Event::focusGained: handler(N::focusedElementChanged); break;
        case AtSpiEventWatcher::Event::windowActivated: handler(N::focusedWindowChanged); break;
        // The watcher passes on only the subscribed element's caret and text events.
        case AtSpiEventWatcher::Event::caretMoved: handler(N::selectedTextChanged); break;
        case AtSpiEventWatcher::Event::textChanged: handler(N::valueChanged); break;
        }
    };
    return m_watcher.watch(pid);
}

void AtSpiFocusSource::stopObserving()
{
    m_watcher.stop();
    m_watcher.handler = nullptr;
}

std::optional<QString> AtSpiFocusSource::focusedElementIdentity() { return m_watcher.focusedElementIdentity(); }

void AtSpiFocusSource::subscribeCaretEvents(const std::optional<QString>& identity) { m_watcher.setCaretSource(identity); }
