#include "UI/Kit/DesktopShortcutOffer.h"

#include "Base/Theme.h"
#include "Platform/BackgroundWork.h"
#include "Platform/DesktopSession.h"
#include "Platform/GnomeCustomShortcut.h"
#include "System/HotkeyManager.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
DesktopShortcutCalls::Held heldOf(const GnomeCustomShortcut::Binding& binding) { return {binding.readableKeys(), binding.command}; }

QString gnomeAccelerator()
{
    const HotkeyManager& hotkeys = HotkeyManager::shared();
    const QString own = GnomeCustomShortcut::acceleratorFor(hotkeys.dictationKeyCode(), hotkeys.dictationModifiers());
    return own.isEmpty() ? GnomeCustomShortcut::suggestedAccelerator() : own;
}
}

DesktopShortcutCalls DesktopShortcutCalls::system()
{
    const DesktopSession& session = DesktopSession::current();
    DesktopShortcutCalls calls;
    if (session.compositor != DesktopSession::Compositor::gnome || session.hotkeyRoute() != DesktopSession::HotkeyRoute::customCommand)
        return calls;
    calls.desktop = session.displayName();
    calls.proposedKeys = [] { return GnomeCustomShortcut::readable(gnomeAccelerator()); };
    calls.find = [](QObject* context, std::function<void(Found)> done) {
        BackgroundWork::run<Found>(context, [] () -> Found {
            const auto found = GnomeCustomShortcut::find();
            if (!found)
                return std::unexpected(GnomeCustomShortcut::description(found.error()));
            if (!*found)
                return std::optional<Held>();
            return std::optional<Held>(heldOf(**found));
        }, std::move(done));
    };
    calls.add = [](QObject* context, std::function<void(Added)> done) {
        const QString accelerator = gnomeAccelerator(); // read here: the hotkeys live on the main thread
        BackgroundWork::run<Added>(context, [accelerator] () -> Added {
            const auto added = GnomeCustomShortcut::add(accelerator);
            if (!added)
                return std::unexpected(GnomeCustomShortcut::description(added.error()));
            return heldOf(*added);
        }, std::move(done));
    };
    return calls;
}

DesktopShortcutOffer::DesktopShortcutOffer(DesktopShortcutCalls calls, QWidget* parent, int textSize)
    : QWidget(parent), m_calls(std::move(calls))
{
    setObjectName(QStringLiteral("desktopShortcutOffer"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_status = ScreenWidgets::text(QString(), Theme::font(textSize, QFont::Normal), Theme::themeTextSecondary(), this);
    m_status->setObjectName(QStringLiteral("desktopShortcutStatus"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_status);
    m_add = new StyledButton(QStringLiteral("Add the Shortcut to %1").arg(m_calls.desktop), SecondaryButtonStyle{}, this);
    m_add->setObjectName(QStringLiteral("desktopShortcutAdd"));
    m_add->hide();
    column->addWidget(m_add, 0, Qt::AlignLeft);
    m_problem = ScreenWidgets::text(QString(), Theme::font(textSize, QFont::Normal), Theme::themeWarning(), this);
    m_problem->setObjectName(QStringLiteral("desktopShortcutProblem"));
    m_problem->setWordWrap(true);
    m_problem->hide();
    column->addWidget(m_problem);
    connect(m_add, &QPushButton::clicked, this, [this] {
        m_state = State::adding;
        m_add->setEnabled(false);
        m_add->setText(QStringLiteral("Adding…"));
        m_problem->hide();
        m_calls.add(this, [this](DesktopShortcutCalls::Added added) {
            if (added) {
                showHeld(*added);
                return;
            }
            m_state = State::failed;
            m_add->setEnabled(true);
            m_add->setText(QStringLiteral("Try Again"));
            m_problem->setText(added.error());
            m_problem->show();
        });
    });
    checkHeld();
}

QString DesktopShortcutOffer::statusText() const { return m_status->text(); }

void DesktopShortcutOffer::checkHeld()
{
    m_state = State::checking;
    m_status->setText(QStringLiteral("Checking %1's shortcuts…").arg(m_calls.desktop));
    m_calls.find(this, [this](DesktopShortcutCalls::Found found) {
        if (!found) {
            showAbsent(found.error());
            m_add->hide(); // the desktop's settings can't be read: nothing to add them to
            return;
        }
        if (*found)
            showHeld(**found);
        else
            showAbsent(QString());
    });
}

void DesktopShortcutOffer::showHeld(const DesktopShortcutCalls::Held& held)
{
    m_state = State::held;
    m_add->hide();
    m_problem->hide();
    m_status->setText(held.keys.isEmpty()
                          ? QStringLiteral("%1 has Quorvel's dictation shortcut, without keys yet: give it keys in %1 Settings, Keyboard, "
                                           "Custom Shortcuts.").arg(m_calls.desktop)
                          : QStringLiteral("%1 holds the dictation shortcut: %2 starts a dictation and ends it. Change the keys in %1 "
                                           "Settings, Keyboard, Custom Shortcuts.").arg(m_calls.desktop, held.keys));
}

void DesktopShortcutOffer::showAbsent(const QString& problem)
{
    m_state = State::absent;
    if (!problem.isEmpty()) {
        m_status->setText(problem);
        return;
    }
    const QString keys = m_calls.proposedKeys ? m_calls.proposedKeys() : QString();
    m_status->setText(QStringLiteral("Quorvel can add it for you: a custom shortcut at %1 that runs quorvel --toggle-dictation.").arg(keys));
    m_add->show();
}

#include "moc_DesktopShortcutOffer.cpp"
