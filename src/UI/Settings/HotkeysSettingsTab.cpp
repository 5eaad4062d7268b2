#include "UI/Settings/HotkeysSettingsTab.h"

#include "Platform/DesktopSession.h"
#include "UI/Kit/DesktopShortcutOffer.h"
#include "System/SettingsTable.h"
#include "Assistant/SettingsTable.h"

#include "Platform/ShortcutText.h"

#include "Base/Theme.h"
#include "Assistant/SelectionAssistantShortcut.h"
#include "Platform/KeyCodes.h"
#include "Platform/SettingsStore.h"
#include "System/HotkeyManager.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Kit/DictationHotkeyRow.h"
#include "UI/Settings/HotkeyPresetChips.h"
#include "UI/Settings/HowThisWorksButton.h"
#include "UI/Kit/SettingsHotkeyRow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

using Style = HotkeyManager::DictationTriggerStyle;
using Preset = HotkeyPresetChips::Preset;

namespace {
const QString kDictation = QStringLiteral("dictation");
const QString kSelection = QStringLiteral("selectionAssistant");
const QString kChat = QStringLiteral("chat");
const QString kAgent = QStringLiteral("agent");
const QString kReadAloud = QStringLiteral("readAloud");
const QString kStop = QStringLiteral("stop");

/// A column inside a section whose rows are made again on every change.
QVBoxLayout* host(QVBoxLayout* section)
{
    auto* w = new QWidget(section->parentWidget());
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    section->addWidget(w);
    return column;
}

void clear(QVBoxLayout* column)
{
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->setProperty("retired", true);
            if (auto* row = qobject_cast<HotkeyRowBase*>(w))
                row->stopCapture(); // only the row that replaces it records
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

QWidget* warningLine(const QString& text, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(ScreenWidgets::symbol(QStringLiteral("exclamationmark.triangle.fill"), ScreenWidgets::orange(), 13, line), 0, Qt::AlignTop);
    QLabel* label = ScreenWidgets::text(text, Theme::font(12, QFont::Normal), ScreenWidgets::orange(), line);
    label->setObjectName(QStringLiteral("conflictLine"));
    label->setWordWrap(true);
    row->addWidget(label, 1);
    return line;
}
}

QStringList HotkeysSettingsTab::dictationNotes()
{
    return {
        QStringLiteral("Default: Right Ctrl (hold to dictate, double-press to lock on)"),
        QStringLiteral("Hold presets (Right Ctrl, Super, Alt, Ctrl): hold to dictate, release to stop; double-press locks on"),
        QStringLiteral("Double-tap presets (2×): tap twice to start, twice again (or Esc) to stop; single taps and shortcuts are ignored"),
        QStringLiteral("Modifier+key (e.g. Ctrl+D) or F5: press to toggle dictation on/off"),
        QStringLiteral("Right Ctrl / F5: if your desktop’s keyboard shortcut settings give Right Ctrl or F5 a job "
                       "of their own, turn that off so it doesn’t fire too. On many laptops F5 needs Fn+F5, unless the function "
                       "keys are set to act as standard F1, F2… keys."),
        QStringLiteral("Caps Lock: Quorvel takes over the key while this is selected, so it no longer toggles capitals. Pick another "
                       "preset to get Caps Lock back."),
    };
}

QStringList HotkeysSettingsTab::selectionAssistantNotes()
{
    return {
        QStringLiteral("Default: Ctrl+Shift+Space. Select text in any app, press it, then proofread, rewrite, answer or ask memory"),
        QStringLiteral("Replace puts the result over your selection (with one-step undo), or Copy puts it on the clipboard"),
        QStringLiteral("Password fields are skipped. Everything runs on this computer"),
    };
}

QStringList HotkeysSettingsTab::agentNotes()
{
    return {
        QStringLiteral("Default: Alt+Shift (hold to use Agent)"),
        QStringLiteral("Double-tap presets: tap the modifiers twice to start Agent, twice again (or Esc) to stop"),
        QStringLiteral("Modifier+key (e.g. Ctrl+Alt+A): press to toggle Agent mode on/off"),
        QStringLiteral("Agent mode enables voice commands, shell commands, and system controls"),
        QStringLiteral("Select text first, then use Agent for text transformations (rewrite, summarize, etc.)"),
    };
}

QString HotkeysSettingsTab::keyLegend()
{
    return QStringLiteral("Right Ctrl is the dictation key; Super is the key with the system logo.");
}

HotkeysSettingsTab::HotkeysSettingsTab(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Hotkeys"), parent), m_hotkeys(context.hotkeys)
{
    m_dictationText = m_hotkeys.dictationHotkeyDescription();
    m_agentText = m_hotkeys.agentHotkeyDescription();

    switch (DesktopSession::current().hotkeyRoute()) {
    case DesktopSession::HotkeyRoute::customCommand:
        buildDesktopOnly();
        return;
    case DesktopSession::HotkeyRoute::shortcutsPortal:
        buildDesktopShortcuts();
        return;
    case DesktopSession::HotkeyRoute::compositorBinding:
        buildCompositorLines();
        return;
    case DesktopSession::HotkeyRoute::x11Grab:
    case DesktopSession::HotkeyRoute::none:
        break;
    }

    QLabel* legend = ScreenWidgets::text(keyLegend(), Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), body());
    legend->setObjectName(QStringLiteral("keyLegend"));
    legend->setWordWrap(true);
    addToBody(legend);
    if (!m_hotkeys.unavailableReason().isEmpty()) {
        QLabel* unavailable = ScreenWidgets::text(m_hotkeys.unavailableReason(), Theme::font(11, QFont::Normal), Theme::themeWarning(), body());
        unavailable->setWordWrap(true);
        addToBody(unavailable);
    }

    // Where Quorvel can put the dictation toggle among the desktop's own shortcuts, it offers
    // to, and says which keys the desktop holds for it.
    if (const DesktopShortcutCalls desktop = DesktopShortcutCalls::system(); desktop.offered())
        addToBody(new DesktopShortcutOffer(desktop, body(), 11));

    // Conflicts: a section of its own that shows only while there are any.
    m_conflictsBlock = new QWidget(body());
    m_conflictsBlock->setObjectName(QStringLiteral("conflictsSection"));
    auto* block = new QVBoxLayout(m_conflictsBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(14);
    block->addWidget(ScreenWidgets::text(QStringLiteral("Conflicts"), Theme::font(13, QFont::DemiBold), Theme::themeTextSecondary(), m_conflictsBlock));
    auto* card = new Card(m_conflictsBlock, Theme::themeSurface(), Theme::themeBorder(), 10);
    m_conflictLines = new QVBoxLayout(card);
    m_conflictLines->setContentsMargins(14, 12, 14, 12);
    m_conflictLines->setSpacing(8);
    block->addWidget(card);
    addToBody(m_conflictsBlock);

    QVBoxLayout* dictation = section(QStringLiteral("Dictation Hotkey"));
    m_dictationHost = host(dictation);
    m_dictationChips = new HotkeyPresetChips(
        HotkeyPresetChips::dictationPresets(),
        [this](const Preset& p) {
            return m_hotkeys.dictationKeyCode() == p.keyCode && m_hotkeys.dictationModifiers() == p.modifiers
                && m_hotkeys.dictationTriggerStyle() == p.triggerStyle;
        },
        [this](const Preset& p) {
            m_hotkeys.updateDictationHotkey(p.keyCode, p.modifiers, p.triggerStyle);
            m_dictationText = m_hotkeys.dictationHotkeyDescription();
            scheduleRebuild();
        },
        5, settings(), dictation->parentWidget());
    dictation->addWidget(m_dictationChips);
    dictation->addWidget(new HowThisWorksButton(dictationNotes(), settings(), dictation->parentWidget()));

    QVBoxLayout* selection = section(QStringLiteral("Selection Assistant"));
    m_selectionHost = host(selection);
    selection->addWidget(new HowThisWorksButton(selectionAssistantNotes(), settings(), selection->parentWidget()));

    QVBoxLayout* chat = section(QStringLiteral("AI Chat"));
    HotkeyManager* hotkeys = &m_hotkeys;
    boundToggle(chat, QStringLiteral("AI Chat Hotkey"), [hotkeys] { return hotkeys->chatHotkeyEnabled(); },
                [this](bool on) { onChatToggled(on); }, hotkeys, &HotkeyManager::bindingsChanged);
    m_chatHost = host(chat);
    caption(chat, QStringLiteral("Dictate a question and get an AI answer. Avoid Alt plus a letter on its own: many apps use it for "
                                 "their menus. Include Ctrl or Super."));

    QVBoxLayout* agent = section(QStringLiteral("Agent Hotkey"));
    m_agentHost = host(agent);
    m_agentChips = new HotkeyPresetChips(
        HotkeyPresetChips::agentPresets(),
        [this](const Preset& p) {
            return m_hotkeys.agentKeyCode() == p.keyCode && m_hotkeys.agentModifiers() == p.modifiers
                && m_hotkeys.agentTriggerStyle() == p.triggerStyle;
        },
        [this](const Preset& p) {
            m_conflictWarning = m_hotkeys.agentHotkeyWarning(p.keyCode, p.modifiers);
            m_hotkeys.updateAgentHotkey(p.keyCode, p.modifiers, p.triggerStyle);
            m_agentText = m_hotkeys.agentHotkeyDescription();
            scheduleRebuild();
        },
        5, settings(), agent->parentWidget());
    agent->addWidget(m_agentChips);
    m_agentWarning = ScreenWidgets::text(QString(), Theme::font(12, QFont::Normal), ScreenWidgets::orange(), agent->parentWidget());
    m_agentWarning->setObjectName(QStringLiteral("agentHotkeyWarning"));
    m_agentWarning->setWordWrap(true);
    agent->addWidget(m_agentWarning);
    agent->addWidget(new HowThisWorksButton(agentNotes(), settings(), agent->parentWidget()));

    QVBoxLayout* keys = section(QStringLiteral("Hotkeys"));
    auto* reset = new QPushButton(QStringLiteral("Reset Read Aloud and Stop to defaults (%1, %2)")
                                      .arg(ShortcutText::combination(HotkeyManager::defaultReadAloudKeyCode, HotkeyManager::defaultReadAloudModifiers),
                                           ShortcutText::combination(HotkeyManager::defaultStopKeyCode, HotkeyManager::defaultStopModifiers)),
                                  keys->parentWidget());
    reset->setObjectName(QStringLiteral("resetReadAloudAndStop"));
    reset->setFlat(true);
    reset->setCursor(Qt::PointingHandCursor);
    reset->setFont(Theme::font(11, QFont::Normal));
    reset->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; text-align: left; padding: 0; }").arg(Color::accent(settings()).name()));
    connect(reset, &QPushButton::clicked, this, [this] {
        m_hotkeys.updateReadAloudHotkey(HotkeyManager::defaultReadAloudKeyCode, HotkeyManager::defaultReadAloudModifiers);
        m_hotkeys.updateStopHotkey(HotkeyManager::defaultStopKeyCode, HotkeyManager::defaultStopModifiers);
    });
    keys->addWidget(reset, 0, Qt::AlignLeft);
    m_keysHost = host(keys);

    connect(&m_hotkeys, &HotkeyManager::bindingsChanged, this, &HotkeysSettingsTab::scheduleRebuild);
    connect(&m_hotkeys, &HotkeyManager::conflictsChanged, this, &HotkeysSettingsTab::refreshConflicts);
    connect(&settings(), &SettingsStore::changed, this, [this](const QString& key) {
        if (key == Settings::selectionAssistantKeyCode.key || key == Settings::selectionAssistantModifiers.key
            || key == Settings::agentModeEnabled.key)
            scheduleRebuild();
    });
    rebuildRows();
    finish();
}

QString HotkeysSettingsTab::desktopOnlyNote(const QString& desktop)
{
    return QStringLiteral("%1 runs only Quorvel's dictation toggle: a press starts a dictation, the next one ends it. Hold to talk, "
                          "double press and the Agent, Selection Assistant, AI Chat, Read Aloud and Stop hotkeys need an X11 session, "
                          "where Quorvel sees the keys itself.").arg(desktop);
}

void HotkeysSettingsTab::buildDesktopOnly()
{
    // The desktop sees the keys and runs `quorvel --toggle-dictation` at a press; none of the
    // app's own keys, presets or trigger styles act here, so the tab shows only the desktop's
    // shortcut: the offer to add it and the keys the desktop holds (GNOME), or how to bind it.
    const DesktopSession& session = DesktopSession::current();
    if (const DesktopShortcutCalls desktop = DesktopShortcutCalls::system(); desktop.offered()) {
        addToBody(new DesktopShortcutOffer(desktop, body(), 11));
    } else {
        QLabel* steps = ScreenWidgets::text(session.hotkeyBindingSteps().join(QStringLiteral(". ")) + QLatin1Char('.'), Theme::font(11, QFont::Normal),
                                            Theme::themeTextSecondary(), body());
        steps->setObjectName(QStringLiteral("desktopBindingSteps"));
        steps->setWordWrap(true);
        steps->setTextInteractionFlags(Qt::TextSelectableByMouse);
        addToBody(steps);
    }
    QLabel* note = ScreenWidgets::text(desktopOnlyNote(session.displayName()), Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), body());
    note->setObjectName(QStringLiteral("desktopOnlyNote"));
    note->setWordWrap(true);
    addToBody(note);
    finish();
}

QString HotkeysSettingsTab::noShortcutNote(const QString& desktop, const QStringList& idle)
{
    QString list = idle.value(0);
    for (qsizetype i = 1; i < idle.size(); ++i)
        list += (i + 1 == idle.size() ? QStringLiteral(" and ") : QStringLiteral(", ")) + idle[i];
    return QStringLiteral("%1 runs no shortcut of Quorvel's for the %2 hotkeys: they do nothing here, and Escape stops nothing. Stop All "
                          "is in the tray menu. On an X11 session Quorvel sees the keys itself and every hotkey works.").arg(desktop, list);
}

QComboBox* HotkeysSettingsTab::modePicker(QVBoxLayout* section, const QString& title, bool agent)
{
    auto* combo = new QComboBox(section->parentWidget());
    combo->setObjectName(agent ? QStringLiteral("agentMode") : QStringLiteral("dictationMode"));
    combo->setAccessibleName(title);
    for (Style style : HotkeyManager::allTriggerStyles())
        combo->addItem(style == Style::hold ? QStringLiteral("Hold to talk") : QStringLiteral("Press twice"), HotkeyManager::rawValue(style));
    row(section, title)->addWidget(combo);
    // The keys stay the desktop's: only how a press and a release count changes.
    connect(combo, &QComboBox::activated, this, [this, combo, agent](int index) {
        const Style style = HotkeyManager::triggerStyleFromRawValue(combo->itemData(index).toString()).value_or(Style::hold);
        if (agent)
            m_hotkeys.updateAgentHotkey(m_hotkeys.agentKeyCode(), m_hotkeys.agentModifiers(), style);
        else
            m_hotkeys.updateDictationHotkey(m_hotkeys.dictationKeyCode(), m_hotkeys.dictationModifiers(), style);
    });
    return combo;
}

void HotkeysSettingsTab::buildDesktopShortcuts()
{
    // KDE Plasma binds the shortcuts Quorvel gives its GlobalShortcuts portal and tells each
    // press and release; the keys are the desktop's (the app's own bindings are only asked for
    // once, as the session first opens), so the tab shows the keys it holds and where to change
    // them, and the modes that act, and none of the app's own rows.
    const QString name = DesktopSession::current().displayName();
    m_desktopProblem = ScreenWidgets::text(QString(), Theme::font(11, QFont::Normal), Theme::themeWarning(), body());
    m_desktopProblem->setObjectName(QStringLiteral("desktopShortcutsProblem"));
    m_desktopProblem->setWordWrap(true);
    addToBody(m_desktopProblem);

    QVBoxLayout* held = section(QStringLiteral("Shortcuts %1 Holds").arg(name));
    const std::pair<QString, QString> shortcuts[] = {{kDictation, QStringLiteral("Dictation")},
                                                     {kAgent, QStringLiteral("Agent Dictation")},
                                                     {kReadAloud, QStringLiteral("Read Selection")},
                                                     {kChat, QStringLiteral("AI Chat")}};
    for (const auto& [id, title] : shortcuts) {
        QLabel* keys = valueRow(held, title, QString());
        keys->setObjectName(QStringLiteral("desktopKeys:") + id);
        m_desktopKeys.insert(id, keys);
    }
    QLabel* where = caption(held, QStringLiteral("%1 holds these keys and tells Quorvel when each is pressed and let go. Give them keys, "
                                                 "or change them, in System Settings, Shortcuts, under Quorvel.").arg(name));
    where->setObjectName(QStringLiteral("desktopShortcutsWhere"));
    HotkeyManager* hotkeys = &m_hotkeys;
    boundToggle(held, QStringLiteral("AI Chat Hotkey"), [hotkeys] { return hotkeys->chatHotkeyEnabled(); },
                [this](bool on) { onChatToggled(on); }, hotkeys, &HotkeyManager::bindingsChanged);

    QVBoxLayout* modes = section(QStringLiteral("Modes"));
    m_dictationMode = modePicker(modes, QStringLiteral("Dictation"), false);
    m_agentMode = modePicker(modes, QStringLiteral("Agent Dictation"), true);
    caption(modes, QStringLiteral("%1 tells Quorvel when a shortcut's keys are let go, so both modes work. %2. %3.")
                       .arg(name, HotkeyManager::desktopKeyBehaviour(Style::hold), HotkeyManager::desktopKeyBehaviour(Style::doubleTap)));

    QLabel* note = ScreenWidgets::text(noShortcutNote(name, {QStringLiteral("Selection Assistant"), QStringLiteral("Stop")}),
                                       Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), body());
    note->setObjectName(QStringLiteral("desktopOnlyNote"));
    note->setWordWrap(true);
    addToBody(note);

    connect(&m_hotkeys, &HotkeyManager::availabilityChanged, this, &HotkeysSettingsTab::refreshDesktopKeys);
    connect(&m_hotkeys, &HotkeyManager::bindingsChanged, this, &HotkeysSettingsTab::refreshDesktopKeys);
    refreshDesktopKeys();
    finish();
}

void HotkeysSettingsTab::buildCompositorLines()
{
    // sway keeps the keys to itself and runs what its configuration binds: the dictation key's
    // press and release, and the read-selection command. The tab shows those lines and what
    // each does, and none of the app's own rows, which bind nothing there.
    const DesktopSession& session = DesktopSession::current();
    const QString name = session.displayName();
    QVBoxLayout* lines = section((session.isSway() ? QStringLiteral("Lines for %1's Configuration") : QStringLiteral("Commands for %1's Key Bindings")).arg(name));
    // Another wlroots compositor has a syntax of its own for bindings: the tab says what to bind.
    caption(lines, session.isSway() ? QStringLiteral("%1 keeps the keys to itself and runs the commands its configuration binds. Add these lines "
                                                     "to it (~/.config/sway/config), then reload it (swaymsg reload). Put other keys in place of "
                                                     "these if you like.").arg(name)
                                    : QStringLiteral("%1 keeps the keys to itself and runs the commands its configuration binds. Bind keys "
                                                     "there to run these commands, then reload it.").arg(name));
    for (const HotkeyManager::BindingLines& group : m_hotkeys.compositorBindingLines()) {
        QLabel* text = ScreenWidgets::text(group.lines.join(QLatin1Char('\n')), Theme::themeMonoSmall(), Theme::themeTextPrimary(), lines->parentWidget());
        text->setObjectName(QStringLiteral("bindingLines:") + group.hotkey);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines->addWidget(text);
        caption(lines, group.does)->setObjectName(QStringLiteral("bindingDoes:") + group.hotkey);
        // What sway's configuration binds now, once it has said.
        QLabel* held = caption(lines, QString(), Theme::themeTextPrimary());
        held->setObjectName(QStringLiteral("bindingHeld:") + group.hotkey);
        held->hide();
    }

    QVBoxLayout* modes = section(QStringLiteral("Modes"));
    m_dictationMode = modePicker(modes, QStringLiteral("Dictation"), false);
    caption(modes, (session.isSway() ? QStringLiteral("The --release line tells Quorvel when the dictation key is let go, so both modes work. %1. %2.")
                                     : QStringLiteral("The command run at the release tells Quorvel when the dictation key is let go, so both "
                                                      "modes work. %1. %2."))
                       .arg(HotkeyManager::desktopKeyBehaviour(Style::hold), HotkeyManager::desktopKeyBehaviour(Style::doubleTap)));

    QLabel* note = ScreenWidgets::text(noShortcutNote(name, {QStringLiteral("Agent"), QStringLiteral("Selection Assistant"), QStringLiteral("AI Chat"),
                                                             QStringLiteral("Stop")}),
                                       Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), body());
    note->setObjectName(QStringLiteral("desktopOnlyNote"));
    note->setWordWrap(true);
    addToBody(note);

    connect(&m_hotkeys, &HotkeyManager::bindingsChanged, this, &HotkeysSettingsTab::refreshDesktopKeys);
    refreshDesktopKeys();
    m_hotkeys.readCompositorBindings(); // the lines the user may have added since
    finish();
}

void HotkeysSettingsTab::refreshDesktopKeys()
{
    using H = HotkeyManager::Hotkey;
    const std::pair<QString, H> shortcuts[] = {{kDictation, H::dictation}, {kAgent, H::agent}, {kReadAloud, H::readAloud}, {kChat, H::chat}};
    const bool waiting = !m_hotkeys.unavailableReason().isEmpty();
    for (const auto& [id, hotkey] : shortcuts)
        if (QLabel* keys = m_desktopKeys.value(id)) {
            const std::optional<QString> held = m_hotkeys.shortcutHere(hotkey);
            keys->setText(!held ? QStringLiteral("Off") : waiting ? QStringLiteral("—") : held->isEmpty() ? QStringLiteral("No keys yet") : *held);
        }
    // sway's lines: the dictation key's mode is in what its lines do.
    for (const HotkeyManager::BindingLines& group : m_hotkeys.compositorBindingLines()) {
        if (auto* lines = findChild<QLabel*>(QStringLiteral("bindingLines:") + group.hotkey))
            lines->setText(group.lines.join(QLatin1Char('\n')));
        if (auto* does = findChild<QLabel*>(QStringLiteral("bindingDoes:") + group.hotkey))
            does->setText(group.does);
        if (auto* held = findChild<QLabel*>(QStringLiteral("bindingHeld:") + group.hotkey)) {
            const std::optional<QHash<QString, QString>> bound = m_hotkeys.compositorBindings();
            const QString name = DesktopSession::current().displayName();
            const QString keys = bound ? bound->value(group.hotkey) : QString();
            held->setText(keys.isEmpty() ? QStringLiteral("%1's configuration has no line for this yet.").arg(name)
                                         : QStringLiteral("%1's configuration binds it to %2.").arg(name, keys));
            held->setVisible(bound.has_value());
        }
    }
    if (m_desktopProblem) {
        m_desktopProblem->setText(m_hotkeys.unavailableReason());
        m_desktopProblem->setVisible(waiting);
    }
    for (auto [combo, style] : {std::pair{m_dictationMode, m_hotkeys.dictationTriggerStyle()}, std::pair{m_agentMode, m_hotkeys.agentTriggerStyle()}})
        if (combo) {
            const QSignalBlocker block(combo);
            combo->setCurrentIndex(indexOfData(combo, HotkeyManager::rawValue(style)));
        }
}

void HotkeysSettingsTab::onChatToggled(bool on)
{
    m_hotkeys.log(QStringLiteral("AI chat hotkey %1").arg(on ? QStringLiteral("enabled") : QStringLiteral("disabled")));
    m_hotkeys.setChatHotkeyEnabled(on);
    settings().set(Settings::chatHotkeyEnabled, on);
    scheduleRebuild();
}

void HotkeysSettingsTab::setEditingHotkey(std::optional<QString> name)
{
    m_editing = std::move(name);
    // Rebuilt after the clicked row's handler has returned.
    scheduleRebuild();
}

void HotkeysSettingsTab::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, &HotkeysSettingsTab::rebuildRows, Qt::QueuedConnection);
}

QWidget* HotkeysSettingsTab::rowFor(const QString& name) const
{
    QWidget* row = m_rows.value(name);
    return row && !row->property("retired").toBool() ? row : nullptr;
}

void HotkeysSettingsTab::rebuildRows()
{
    m_rebuildPending = false;
    if (!m_dictationHost)
        return; // the desktop's shortcut only: no rows of the app's own
    for (QVBoxLayout* column : {m_dictationHost, m_selectionHost, m_chatHost, m_agentHost, m_keysHost})
        clear(column);
    m_rows.clear();

    auto editing = [this](const QString& name) { return m_editing == name; };
    auto done = [this] { setEditingHotkey(std::nullopt); };
    auto edit = [this](const QString& name) { return [this, name] { setEditingHotkey(name); }; };
    auto add = [this](QVBoxLayout* column, const QString& name, QWidget* row) {
        row->setProperty("hotkeyName", name);
        column->addWidget(row);
        m_rows.insert(name, row);
    };

    HotkeyRowBase::Actions dictation;
    dictation.onEdit = edit(kDictation);
    dictation.onCancel = done;
    dictation.onCapture = [this, done](quint16 key, quint64 modifiers) {
        // A recorded combination is always held (a key with it toggles).
        m_hotkeys.updateDictationHotkey(key, modifiers, Style::hold);
        m_dictationText = m_hotkeys.dictationHotkeyDescription();
        done();
    };
    dictation.onResetToDefault = [this] {
        m_hotkeys.updateDictationHotkey(HotkeyManager::defaultDictationKeyCode, HotkeyManager::defaultDictationModifiers, Style::hold);
        m_dictationText = m_hotkeys.dictationHotkeyDescription();
        scheduleRebuild();
    };
    add(m_dictationHost, kDictation,
        new DictationHotkeyRow(QStringLiteral("Dictation Hotkey"), m_dictationText, editing(kDictation), dictation, m_dictationHost->parentWidget(),
                               &m_hotkeys));

    const KeyGrab selection = SelectionAssistantShortcut::storedGrab(settings());
    add(m_selectionHost, kSelection,
        new SettingsHotkeyRow(QStringLiteral("Selection Assistant"), HotkeyManager::hotkeyDisplayString(selection.keyCode, selection.requiredFlags),
                              editing(kSelection),
                              {edit(kSelection),
                               [this, done](quint16 key, quint64 modifiers) {
                                   SelectionAssistantShortcut::store(settings(), key, modifiers);
                                   done();
                               },
                               done, {}},
                              m_selectionHost->parentWidget(), &m_hotkeys));

    // Absent, not disabled, while AI chat is off; a capture it ran ends with it.
    if (m_hotkeys.chatHotkeyEnabled())
        add(m_chatHost, kChat,
            new SettingsHotkeyRow(QStringLiteral("Shortcut"), HotkeyManager::hotkeyDisplayString(m_hotkeys.chatKeyCode(), m_hotkeys.chatModifiers()),
                                  editing(kChat),
                                  {edit(kChat),
                                   [this, done](quint16 key, quint64 modifiers) {
                                       m_hotkeys.updateChatHotkey(key, modifiers);
                                       done();
                                   },
                                   done, {}},
                                  m_chatHost->parentWidget(), &m_hotkeys));

    HotkeyRowBase::Actions agent;
    agent.onEdit = [this] {
        m_conflictWarning.reset();
        setEditingHotkey(kAgent);
    };
    agent.onCancel = [this] {
        m_conflictWarning.reset();
        setEditingHotkey(std::nullopt);
    };
    agent.onCapture = [this, done](quint16 key, quint64 modifiers) {
        // Stored even when it equals the dictation hotkey; the warning says so.
        m_conflictWarning = m_hotkeys.agentHotkeyWarning(key, modifiers);
        m_hotkeys.updateAgentHotkey(key, modifiers, Style::hold);
        m_agentText = m_hotkeys.agentHotkeyDescription();
        done();
    };
    agent.onResetToDefault = [this] {
        m_hotkeys.updateAgentHotkey(HotkeyManager::defaultAgentKeyCode, HotkeyManager::defaultAgentModifiers, Style::hold);
        m_agentText = m_hotkeys.agentHotkeyDescription();
        m_conflictWarning.reset();
        scheduleRebuild();
    };
    add(m_agentHost, kAgent,
        new DictationHotkeyRow(QStringLiteral("Agent Hotkey"), m_agentText, editing(kAgent), agent, m_agentHost->parentWidget(), &m_hotkeys));

    const struct {
        QString name, title;
        quint16 key;
        quint64 modifiers;
        std::function<void(quint16, quint64)> update;
    } keys[] = {
        {kReadAloud, QStringLiteral("Read Aloud Hotkey"), m_hotkeys.readAloudKeyCode(), m_hotkeys.readAloudModifiers(),
         [this](quint16 k, quint64 m) { m_hotkeys.updateReadAloudHotkey(k, m); }},
        {kStop, QStringLiteral("Stop Hotkey"), m_hotkeys.stopKeyCode(), m_hotkeys.stopModifiers(),
         [this](quint16 k, quint64 m) { m_hotkeys.updateStopHotkey(k, m); }},
    };
    for (const auto& k : keys)
        add(m_keysHost, k.name,
            new SettingsHotkeyRow(k.title, HotkeyManager::hotkeyDisplayString(k.key, k.modifiers), editing(k.name),
                                  {edit(k.name),
                                   [update = k.update, done](quint16 key, quint64 modifiers) {
                                       update(key, modifiers);
                                       done();
                                   },
                                   done, {}},
                                  m_keysHost->parentWidget(), &m_hotkeys));

    m_dictationChips->refresh();
    m_agentChips->refresh();
    m_agentWarning->setText(m_conflictWarning.value_or(QString()));
    m_agentWarning->setVisible(m_conflictWarning.has_value());
    refreshConflicts();
}

void HotkeysSettingsTab::refreshConflicts()
{
    if (!m_conflictLines)
        return;
    clear(m_conflictLines);
    const QStringList lines = m_hotkeys.hotkeyConflicts();
    for (const QString& line : lines)
        m_conflictLines->addWidget(warningLine(line, m_conflictLines->parentWidget()));
    m_conflictsBlock->setVisible(!lines.isEmpty());
}

QStringList HotkeysSettingsTab::shownConflicts() const
{
    QStringList out;
    if (!m_conflictLines)
        return out;
    for (int i = 0; i < m_conflictLines->count(); ++i)
        if (QWidget* w = m_conflictLines->itemAt(i)->widget())
            if (auto* label = w->findChild<QLabel*>(QStringLiteral("conflictLine")))
                out << label->text();
    return out;
}

bool HotkeysSettingsTab::conflictsShown() const { return m_conflictsBlock && !m_conflictsBlock->isHidden(); }

#include "moc_HotkeysSettingsTab.cpp"
