#pragma once
// The focus observer's events from AT-SPI: focus and window events of the observed process,
// and caret and text events of the subscribed element only.

#include <optional>

#include "AutoComplete/FocusObserver.h"
#include "Platform/AtSpiEventWatcher.h"

class AtSpiFocusSource : public FocusObserver::Source {
public:
    bool observe(qint64 pid, std::function<void(FocusObserver::Notification)> handler) override;
    void stopObserving() override;
    std::optional<QString> focusedElementIdentity() override;
    void subscribeCaretEvents(const std::optional<QString>& identity) override;

private:
    AtSpiEventWatcher m_watcher;
    std::optional<QString> m_caretElement;
};
