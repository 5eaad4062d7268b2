#pragma once
// The focus observer's events from AT-SPI: focus and window events of the observed process,
// and caret and text events of the subscribed element only. Read in the background: the
// focused element's identity is the one last read, never waited for.

#include <optional>

#include "AutoComplete/FocusObserver.h"
#include "Platform/AtSpiEventWatcher.h"

class AtSpiFocusSource : public FocusObserver::Source {
public:
    bool observe(qint64 pid, std::function<void(FocusObserver::Notification)> handler) override;
    void stopObserving() override;
    std::optional<QString> focusedElementIdentity() override;
    void subscribeCaretEvents(const std::optional<QString>& identity) override;
    /// Whether anything is attached to the accessibility bus now.
    bool isAttached() const { return m_watcher.isRunning(); }

private:
    AtSpiEventWatcher m_watcher;
};
