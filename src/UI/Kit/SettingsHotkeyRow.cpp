#include "UI/Kit/SettingsHotkeyRow.h"

#include "Base/Theme.h"
#include "Platform/KeyCodes.h"
#include "System/HotkeyManager.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Kit/HotkeyCapture.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>

namespace {
QString rgba(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

QPushButton* smallButton(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setFont(Theme::font(11, QFont::Normal));
    return b;
}
}

HotkeyRowBase::HotkeyRowBase(const QString& title, bool isEditing, Actions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)), m_title(title), m_editing(isEditing)
{
    setObjectName(title);
    setFocusPolicy(Qt::StrongFocus);
}

void HotkeyRowBase::build(const QString& hotkeyString)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    auto* name = new QLabel(m_title, this);
    name->setFont(Theme::font(13, QFont::Normal));
    name->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::themeTextPrimary().name()));
    // The title wraps where the binding and its buttons need the room, so the row never
    // widens the tab beyond its window.
    name->setWordWrap(true);
    row->addWidget(name, 1);
    auto* inner = new QHBoxLayout;
    inner->setSpacing(8);
    row->addLayout(inner);

    m_badge = new QLabel(this);
    m_badge->setObjectName(m_editing ? QStringLiteral("captureBadge") : QStringLiteral("hotkeyText"));
    if (!m_editing) {
        m_badge->setText(hotkeyString);
        m_badge->setFont(Theme::font(13, QFont::Normal));
        m_badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 4px 12px; }")
                                   .arg(Theme::themeTextSecondary().name(), Theme::themeInputBackground().name()));
        inner->addWidget(m_badge);
        auto* edit = smallButton(QStringLiteral("Edit"), this);
        connect(edit, &QPushButton::clicked, this, [this] {
            if (m_actions.onEdit)
                m_actions.onEdit();
        });
        inner->addWidget(edit);
        if (m_actions.onResetToDefault) {
            auto* reset = smallButton(QStringLiteral("Default"), this);
            connect(reset, &QPushButton::clicked, this, [this] { m_actions.onResetToDefault(); });
            inner->addWidget(reset);
        }
        return;
    }
    const QColor accent = Color::accent();
    m_badge->setFont(Theme::font(12, QFont::Medium));
    m_badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 4px 12px; }")
                               .arg(accent.name(), rgba(ScreenWidgets::withAlpha(accent, 0.2))));
    if (wideBadge()) {
        m_badge->setMinimumWidth(120);
        m_badge->setAlignment(Qt::AlignCenter);
    }
    inner->addWidget(m_badge);
    addEditingExtras(inner);
    auto* cancel = smallButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, [this] {
        // The capture ends first: no report can follow a cancel.
        m_session->stop();
        if (m_actions.onCancel)
            m_actions.onCancel();
    });
    inner->addWidget(cancel);
    startCapture();
    setBadgeText(captureBadgeText());
    setFocus(); // keys typed now are not taken for a button's click
}

bool HotkeyRowBase::isCapturing() const { return m_session && m_session->isRunning(); }

void HotkeyRowBase::stopCapture()
{
    if (m_session)
        m_session->stop();
}

QString HotkeyRowBase::badgeText() const { return m_badge ? m_badge->text() : QString(); }

void HotkeyRowBase::setBadgeText(const QString& text)
{
    if (m_badge)
        m_badge->setText(text);
}

void HotkeyRowBase::handleKeysym(quint32 keysym, bool press, quint32 time)
{
    if (m_session)
        m_session->feedLocal(keysym, press, time);
}

void HotkeyRowBase::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_editing && m_session && !m_session->isRunning())
        startCapture();
}

void HotkeyRowBase::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Off screen, nothing is recorded (the window closed, another tab shows).
    if (m_session && !event->spontaneous())
        m_session->stop();
}

// ---- SettingsHotkeyRow ---------------------------------------------------------------------------

SettingsHotkeyRow::SettingsHotkeyRow(const QString& title, const QString& hotkeyString, bool isEditing, Actions actions, QWidget* parent,
                                     HotkeyManager* hotkeys)
    : HotkeyRowBase(title, isEditing, std::move(actions), parent), m_capture(new HotkeyCapture(hotkeys, this))
{
    m_session = m_capture;
    build(hotkeyString);
}

void SettingsHotkeyRow::startCapture()
{
    m_capture->start([this](quint16 key, quint64 flags) {
        if (m_actions.onCapture)
            m_actions.onCapture(key, flags);
    });
}

#include "moc_SettingsHotkeyRow.cpp"
