#include "Assistant/SelectionAssistantShortcut.h"

#include "Platform/KeyCodes.h"
#include "Platform/SettingsStore.h"
#include "Assistant/SettingsTable.h"
#include "Platform/X11KeyEventSource.h"

KeyGrab SelectionAssistantShortcut::defaultGrab()
{
    return KeyGrab{49 /* Space */, KeyCodes::controlFlag | KeyCodes::shiftFlag, 0, QStringLiteral("Selection assistant")};
}

KeyGrab SelectionAssistantShortcut::storedGrab(const SettingsStore& settings)
{
    KeyGrab grab = defaultGrab();
    const auto key = settings.lookup(Settings::selectionAssistantKeyCode);
    const auto modifiers = settings.lookup(Settings::selectionAssistantModifiers);
    if (key && modifiers && *key >= 0 && *key < KeyCodes::unknownKey && *modifiers >= 0) {
        grab.keyCode = quint16(*key);
        grab.requiredFlags = quint64(*modifiers) & KeyCodes::sideModifierFlags;
    }
    return grab;
}

void SelectionAssistantShortcut::store(SettingsStore& settings, quint16 keyCode, quint64 modifiers)
{
    settings.set(Settings::selectionAssistantKeyCode, keyCode);
    settings.set(Settings::selectionAssistantModifiers, qint64(modifiers & KeyCodes::sideModifierFlags));
}

SelectionAssistantShortcut::SelectionAssistantShortcut(std::unique_ptr<KeyEventSource> source, QObject* parent, SettingsStore* settings)
    : QObject(parent)
    , m_source(source ? std::move(source) : std::make_unique<X11KeyEventSource>())
    , m_grab(settings ? storedGrab(*settings) : defaultGrab())
    , m_settings(settings)
{
    connect(m_source.get(), &KeyEventSource::keyEvent, this, &SelectionAssistantShortcut::handle);
    connect(m_source.get(), &KeyEventSource::grabsSet, this, [this](quint64 request, const QList<KeyGrab>& conflicts) {
        if (request != m_grabRequest)
            return; // overtaken by a later request, or let go meanwhile
        m_grabRequest = 0;
        const QString problem = conflicts.isEmpty() ? QString()
                                : m_grab == defaultGrab() ? QStringLiteral("Another program already uses Ctrl+Shift+Space.")
                                                          : QStringLiteral("Another program already uses the selection assistant's shortcut.");
        setProblem(problem);
    });
    connect(m_source.get(), &KeyEventSource::startFailed, this, [this](const QString& problem) {
        m_grabRequest = 0;
        setProblem(problem);
    });
    if (m_settings)
        connect(m_settings, &SettingsStore::changed, this, [this](const QString& key) {
            if (key != Settings::selectionAssistantKeyCode.key && key != Settings::selectionAssistantModifiers.key)
                return;
            const KeyGrab next = storedGrab(*m_settings);
            if (next == m_grab)
                return;
            m_grab = next;
            if (m_started)
                start();
        });
}

SelectionAssistantShortcut::~SelectionAssistantShortcut() { stop(); }

bool SelectionAssistantShortcut::start()
{
    m_started = true;
    if (!m_source->isRunning() && !m_source->start()) {
        setProblem(m_source->problem());
        return false;
    }
    if (m_paused) {
        m_source->setGrabs({});
        m_grabRequest = 0;
        setProblem({});
        return true;
    }
    // Whether another program holds the combination is known once the grab is made.
    m_grabRequest = m_source->setGrabs({m_grab});
    return true;
}

void SelectionAssistantShortcut::setProblem(const QString& problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    emit problemChanged(m_problem);
}

void SelectionAssistantShortcut::stop()
{
    m_started = false;
    m_grabRequest = 0;
    if (m_source && m_source->isRunning()) {
        m_source->setGrabs({});
        m_source->stop();
    }
}

void SelectionAssistantShortcut::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    if (m_started && m_source->isRunning())
        start();
}

void SelectionAssistantShortcut::handle(const KeyEvent& event)
{
    if (m_paused)
        return;
    if (event.type != KeyEvent::Type::keyDown || event.postedByThisApp || event.keyCode != m_grab.keyCode)
        return;
    const quint64 held = event.flags & KeyCodes::allModifierFlags;
    if ((held & m_grab.requiredFlags) == m_grab.requiredFlags && (held & ~(m_grab.requiredFlags | m_grab.optionalFlags)) == 0)
        emit pressed();
}

#include "moc_SelectionAssistantShortcut.cpp"
