#include "Assistant/SelectionAssistantShortcut.h"

#include "Platform/KeyCodes.h"
#include "Platform/X11KeyEventSource.h"

KeyGrab SelectionAssistantShortcut::defaultGrab()
{
    return KeyGrab{49 /* Space */, KeyCodes::controlFlag | KeyCodes::shiftFlag, 0, QStringLiteral("Selection assistant")};
}

SelectionAssistantShortcut::SelectionAssistantShortcut(std::unique_ptr<KeyEventSource> source, QObject* parent)
    : QObject(parent), m_source(source ? std::move(source) : std::make_unique<X11KeyEventSource>()), m_grab(defaultGrab())
{
    connect(m_source.get(), &KeyEventSource::keyEvent, this, &SelectionAssistantShortcut::handle);
}

SelectionAssistantShortcut::~SelectionAssistantShortcut() { stop(); }

bool SelectionAssistantShortcut::start()
{
    if (!m_source->isRunning() && !m_source->start()) {
        m_problem = m_source->problem();
        return false;
    }
    if (!m_source->setGrabs({m_grab}).isEmpty()) {
        m_problem = QStringLiteral("Another program already uses Ctrl+Shift+Space.");
        return false;
    }
    m_problem.clear();
    return true;
}

void SelectionAssistantShortcut::stop()
{
    if (m_source && m_source->isRunning()) {
        m_source->setGrabs({});
        m_source->stop();
    }
}

void SelectionAssistantShortcut::handle(const KeyEvent& event)
{
    if (event.type != KeyEvent::Type::keyDown || event.postedByThisApp || event.keyCode != m_grab.keyCode)
        return;
    const quint64 held = event.flags & KeyCodes::allModifierFlags;
    if ((held & m_grab.requiredFlags) == m_grab.requiredFlags && (held & ~(m_grab.requiredFlags | m_grab.optionalFlags)) == 0)
        emit pressed();
}
