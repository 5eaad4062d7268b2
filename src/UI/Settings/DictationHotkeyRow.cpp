#include "UI/Settings/DictationHotkeyRow.h"

#include "App/Base/Theme.h"
#include "Platform/KeyCodes.h"
#include "System/HotkeyManager.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DictationHotkeyRow::DictationHotkeyRow(const QString& title, const QString& hotkeyString, bool isEditing, Actions actions, QWidget* parent)
    : QWidget(parent), m_editing(isEditing), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("dictationHotkeyRow"));
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    auto* name = new QLabel(title, this);
    name->setFont(Theme::font(13, QFont::Medium));
    row->addWidget(name);
    row->addStretch();
    if (!isEditing) {
        auto* value = new QLabel(hotkeyString, this);
        value->setFont(Theme::font(13, QFont::DemiBold));
        row->addWidget(value);
        auto* edit = new QPushButton(QStringLiteral("Edit"), this);
        connect(edit, &QPushButton::clicked, this, [this] {
            if (m_actions.onEdit)
                m_actions.onEdit();
        });
        row->addWidget(edit);
        if (m_actions.onResetToDefault) {
            auto* reset = new QPushButton(QStringLiteral("Default"), this);
            connect(reset, &QPushButton::clicked, this, [this] { m_actions.onResetToDefault(); });
            row->addWidget(reset);
        }
        return;
    }
    auto* column = new QVBoxLayout;
    m_field = new QLabel(QStringLiteral("Press Right Ctrl or modifier..."), this);
    m_field->setFont(Theme::font(13, QFont::DemiBold));
    column->addWidget(m_field);
    auto* hints = new QLabel(QStringLiteral("Release = modifier only · Press key = modifier+key"), this);
    hints->setFont(Theme::font(10, QFont::Normal));
    column->addWidget(hints);
    row->addLayout(column);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_actions.onCancel)
            m_actions.onCancel();
    });
    row->addWidget(cancel);
    setFocus();
}

void DictationHotkeyRow::handleKeysym(quint32 keysym, bool press)
{
    if (!m_editing)
        return;
    const quint64 flag = KeyCodes::modifierFlagForKeysym(keysym);
    const bool isGlobe = KeyCodes::keyCodeForKeysym(keysym) == KeyCodes::globeKey;
    if (flag || isGlobe) {
        const quint64 bit = isGlobe ? KeyCodes::globeFlag : flag;
        if (press) {
            m_held |= bit;
            m_recorded = m_held;
        } else {
            m_held &= ~bit;
        }
        if (press)
            m_currentDisplay = HotkeyManager::modifierSymbols(m_recorded) + QStringLiteral("...");
        if (m_field && !m_currentDisplay.isEmpty())
            m_field->setText(m_currentDisplay);
        if (!press && m_held == 0 && m_recorded) {
            const quint64 set = m_recorded;
            if (set == KeyCodes::globeFlag)
                capture(KeyCodes::globeKey, KeyCodes::globeFlag);
            else
                capture(KeyCodes::noKey, set);
        }
        return;
    }
    if (!press)
        return;
    const auto code = KeyCodes::keyCodeForKeysym(keysym);
    if (!code)
        return;
    if (m_recorded)
        capture(*code, m_recorded);
}

void DictationHotkeyRow::capture(quint16 keyCode, quint64 modifiers)
{
    m_editing = false;
    m_held = m_recorded = 0;
    // The hotkey watcher sees the keys just typed here on its own connection, maybe only after
    // the new binding is in place: those presses must not start a dictation.
    if (m_lastEventTime)
        HotkeyManager::shared().ignoreKeyPressesUpTo(m_lastEventTime);
    if (m_actions.onCapture)
        m_actions.onCapture(keyCode, modifiers);
}

void DictationHotkeyRow::keyPressEvent(QKeyEvent* event)
{
    if (!m_editing)
        return QWidget::keyPressEvent(event);
    m_lastEventTime = quint32(event->timestamp());
    handleKeysym(event->nativeVirtualKey(), true);
}

void DictationHotkeyRow::keyReleaseEvent(QKeyEvent* event)
{
    if (!m_editing)
        return QWidget::keyReleaseEvent(event);
    m_lastEventTime = quint32(event->timestamp());
    handleKeysym(event->nativeVirtualKey(), false);
}
