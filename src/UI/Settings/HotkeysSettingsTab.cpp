#include "UI/Settings/HotkeysSettingsTab.h"

#include "App/Base/Theme.h"
#include "Platform/SettingsStore.h"
#include "System/HotkeyManager.h"
#include "UI/Settings/DictationHotkeyRow.h"
#include "UI/Settings/HowThisWorksButton.h"
#include "UI/Settings/SettingsHotkeyRow.h"

using Style = HotkeyManager::DictationTriggerStyle;

HotkeysSettingsTab::HotkeysSettingsTab(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Hotkeys"), parent), m_hotkeys(context.hotkeys)
{
    m_dictationText = m_hotkeys.dictationHotkeyDescription();
    m_agentText = m_hotkeys.agentHotkeyDescription();

    QVBoxLayout* keys = section(QStringLiteral("Global Hotkeys"));
    m_rowsHost = new QWidget(keys->parentWidget());
    m_rows = new QVBoxLayout(m_rowsHost);
    m_rows->setContentsMargins(0, 0, 0, 0);
    keys->addWidget(m_rowsHost);
    keys->addWidget(new HowThisWorksButton(
        {QStringLiteral("Hold the dictation hotkey to talk and release it to stop, or press it twice to dictate hands-free."),
         QStringLiteral("Right Ctrl alone stands for the Globe key; other modifiers can be used alone or with a key."),
         QStringLiteral("The agent hotkey starts a dictation that Agent Mode acts on."),
         QStringLiteral("The stop hotkey ends dictation, reading aloud and audio generation.")},
        context.settings, keys->parentWidget()));
    m_conflicts = caption(keys, QString(), Theme::themeWarning());
    m_conflicts->setObjectName(QStringLiteral("hotkeyConflicts"));

    QVBoxLayout* chat = section(QStringLiteral("AI Chat"));
    HotkeyManager* hotkeys = &m_hotkeys;
    boundToggle(chat, QStringLiteral("AI Chat Hotkey"), [hotkeys] { return hotkeys->chatHotkeyEnabled(); },
                [this](bool on) { onChatToggled(on); }, hotkeys, &HotkeyManager::bindingsChanged);
    caption(chat, QStringLiteral("The shortcut is set with the \"Shortcut\" row above."));
    if (!m_hotkeys.unavailableReason().isEmpty())
        caption(chat, m_hotkeys.unavailableReason(), Theme::themeWarning());
    connect(&m_hotkeys, &HotkeyManager::bindingsChanged, this, [this] {
        if (!m_editing)
            rebuildRows();
    });
    connect(&m_hotkeys, &HotkeyManager::conflictsChanged, this, &HotkeysSettingsTab::rebuildRows);
    rebuildRows();
    finish();
}

void HotkeysSettingsTab::onChatToggled(bool on)
{
    m_hotkeys.log(QStringLiteral("AI chat hotkey %1").arg(on ? QStringLiteral("enabled") : QStringLiteral("disabled")));
    m_hotkeys.setChatHotkeyEnabled(on);
    settings().setBool(QStringLiteral("chatHotkeyEnabled"), on);
}

void HotkeysSettingsTab::setEditingHotkey(std::optional<QString> name)
{
    m_editing = std::move(name);
    // Rebuilt after the clicked row's handler has returned.
    QMetaObject::invokeMethod(this, &HotkeysSettingsTab::rebuildRows, Qt::QueuedConnection);
}

QWidget* HotkeysSettingsTab::rowFor(const QString& name) const
{
    for (QWidget* w : m_rowsHost->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!w->property("retired").toBool() && w->property("hotkeyName").toString() == name)
            return w;
    return nullptr;
}

void HotkeysSettingsTab::rebuildRows()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->setProperty("retired", true);
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    auto editing = [this](const QString& name) { return m_editing == name; };
    auto clear = [this] { setEditingHotkey(std::nullopt); };
    auto edit = [this](const QString& name) { return [this, name] { setEditingHotkey(name); }; };

    DictationHotkeyRow::Actions dictation;
    dictation.onEdit = edit(QStringLiteral("dictation"));
    dictation.onCancel = clear;
    dictation.onCapture = [this, clear](quint16 key, quint64 modifiers) {
        m_hotkeys.updateDictationHotkey(key, modifiers, Style::hold);
        m_dictationText = m_hotkeys.dictationHotkeyDescription();
        clear();
    };
    dictation.onResetToDefault = [this] {
        m_hotkeys.updateDictationHotkey(HotkeyManager::defaultDictationKeyCode, HotkeyManager::defaultDictationModifiers, Style::hold);
        m_dictationText = m_hotkeys.dictationHotkeyDescription();
        rebuildRows();
    };
    auto* dictationRow = new DictationHotkeyRow(QStringLiteral("Dictation Hotkey"), m_dictationText, editing(QStringLiteral("dictation")),
                                                dictation, m_rowsHost);
    dictationRow->setProperty("hotkeyName", QStringLiteral("dictation"));
    m_rows->addWidget(dictationRow);

    SettingsHotkeyRow::Actions agent{edit(QStringLiteral("agent")),
                                     [this, clear](quint16 key, quint64 modifiers) {
                                         m_conflictWarning = m_hotkeys.agentHotkeyWarning(key, modifiers);
                                         m_hotkeys.updateAgentHotkey(key, modifiers, m_hotkeys.agentTriggerStyle());
                                         m_agentText = m_hotkeys.agentHotkeyDescription();
                                         clear();
                                     },
                                     clear};
    const struct {
        QString name;
        QString title;
        QString text;
        SettingsHotkeyRow::Actions actions;
    } rows[] = {
        {QStringLiteral("agent"), QStringLiteral("Agent Hotkey"), m_agentText, agent},
        {QStringLiteral("readAloud"), QStringLiteral("Read Aloud Hotkey"),
         HotkeyManager::hotkeyDisplayString(m_hotkeys.readAloudKeyCode(), m_hotkeys.readAloudModifiers()),
         {edit(QStringLiteral("readAloud")),
          [this, clear](quint16 key, quint64 modifiers) {
              m_hotkeys.updateReadAloudHotkey(key, modifiers);
              clear();
          },
          clear}},
        {QStringLiteral("stop"), QStringLiteral("Stop Hotkey"), HotkeyManager::hotkeyDisplayString(m_hotkeys.stopKeyCode(), m_hotkeys.stopModifiers()),
         {edit(QStringLiteral("stop")),
          [this, clear](quint16 key, quint64 modifiers) {
              m_hotkeys.updateStopHotkey(key, modifiers);
              clear();
          },
          clear}},
        {QStringLiteral("chat"), QStringLiteral("Shortcut"), HotkeyManager::hotkeyDisplayString(m_hotkeys.chatKeyCode(), m_hotkeys.chatModifiers()),
         {edit(QStringLiteral("chat")),
          [this, clear](quint16 key, quint64 modifiers) {
              m_hotkeys.updateChatHotkey(key, modifiers);
              clear();
          },
          clear}},
    };
    for (const auto& r : rows) {
        auto* row = new SettingsHotkeyRow(r.title, r.text, editing(r.name), r.actions, m_rowsHost);
        row->setProperty("hotkeyName", r.name);
        m_rows->addWidget(row);
    }
    QStringList lines = m_hotkeys.hotkeyConflicts();
    if (m_conflictWarning)
        lines.prepend(*m_conflictWarning);
    m_conflicts->setText(lines.join(QLatin1Char('\n')));
    m_conflicts->setVisible(!lines.isEmpty());
}
