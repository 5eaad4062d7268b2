#include "UI/Settings/SettingsHotkeyRow.h"

#include "App/Base/Theme.h"
#include "Platform/KeyCodes.h"
#include "System/HotkeyManager.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

QString hotkeyModifierSymbols(quint64 flags)
{
    // No listed bit is empty text here (the manager's descriptions say "None").
    return flags & KeyCodes::allModifierFlags ? HotkeyManager::modifierSymbols(flags) : QString();
}
QString hotkeyKeyName(quint16 keyCode) { return keyCode == KeyCodes::globeKey ? QString() : HotkeyManager::keyName(keyCode); }

SettingsHotkeyRow::SettingsHotkeyRow(const QString& title, const QString& hotkeyString, bool isEditing, Actions actions, QWidget* parent)
    : QWidget(parent), m_editing(isEditing), m_actions(std::move(actions))
{
    setObjectName(title);
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    auto* name = new QLabel(title, this);
    name->setFont(Theme::font(13, QFont::Medium));
    row->addWidget(name);
    row->addStretch();
    m_field = new QLabel(isEditing ? QStringLiteral("Press keys...") : hotkeyString, this);
    m_field->setObjectName(QStringLiteral("hotkeyText"));
    m_field->setFont(Theme::font(13, QFont::DemiBold));
    row->addWidget(m_field);
    auto* button = new QPushButton(isEditing ? QStringLiteral("Cancel") : QStringLiteral("Edit"), this);
    connect(button, &QPushButton::clicked, this, [this] {
        const auto& action = m_editing ? m_actions.onCancel : m_actions.onEdit;
        if (action)
            action();
    });
    row->addWidget(button);
    if (isEditing)
        setFocus();
}

void SettingsHotkeyRow::handleKeysym(quint32 keysym, bool press)
{
    if (!m_editing)
        return;
    const std::optional<quint16> code = KeyCodes::keyCodeForKeysym(keysym);
    quint64 flag = KeyCodes::modifierFlagForKeysym(keysym);
    if (code == KeyCodes::globeKey)
        flag = KeyCodes::globeFlag;
    if (flag) {
        m_held = press ? (m_held | flag) : (m_held & ~flag);
        m_live = m_held ? hotkeyModifierSymbols(m_held) + QStringLiteral("...") : QString();
        m_field->setText(m_live.isEmpty() ? QStringLiteral("Press keys...") : m_live);
        return;
    }
    if (!press || !code)
        return;
    m_live = hotkeyModifierSymbols(m_held) + hotkeyKeyName(*code);
    m_field->setText(m_live);
    m_editing = false;
    const quint64 modifiers = m_held;
    m_held = 0;
    if (m_actions.onCapture)
        m_actions.onCapture(*code, modifiers);
}

void SettingsHotkeyRow::keyPressEvent(QKeyEvent* event)
{
    if (!m_editing)
        return QWidget::keyPressEvent(event);
    handleKeysym(event->nativeVirtualKey(), true);
}

void SettingsHotkeyRow::keyReleaseEvent(QKeyEvent* event)
{
    if (!m_editing)
        return QWidget::keyReleaseEvent(event);
    handleKeysym(event->nativeVirtualKey(), false);
}
