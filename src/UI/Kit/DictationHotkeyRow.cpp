#include "UI/Kit/DictationHotkeyRow.h"

#include "Base/Theme.h"
#include "UI/Kit/HotkeyCapture.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

DictationHotkeyRow::DictationHotkeyRow(const QString& title, const QString& hotkeyString, bool isEditing, Actions actions, QWidget* parent,
                                       HotkeyManager* hotkeys)
    : HotkeyRowBase(title, isEditing, std::move(actions), parent), m_capture(new DictationHotkeyCapture(hotkeys, this))
{
    setObjectName(QStringLiteral("dictationHotkeyRow"));
    m_session = m_capture;
    build(hotkeyString);
}

QString DictationHotkeyRow::captureBadgeText() const
{
    return m_currentDisplay.isEmpty() ? QStringLiteral("Press Right Ctrl or a modifier…") : m_currentDisplay;
}

void DictationHotkeyRow::startCapture()
{
    m_currentDisplay.clear();
    setBadgeText(captureBadgeText());
    m_capture->start(
        [this](quint16 key, quint64 flags) {
            if (m_actions.onCapture)
                m_actions.onCapture(key, flags);
        },
        [this](const QString& text) {
            m_currentDisplay = text;
            setBadgeText(captureBadgeText());
        });
}

void DictationHotkeyRow::addEditingExtras(QHBoxLayout* inner)
{
    auto* hints = new QVBoxLayout;
    hints->setSpacing(2);
    for (const QString& line : {QStringLiteral("Release = modifier only"), QStringLiteral("Press key = modifier+key")}) {
        auto* l = new QLabel(line, this);
        l->setObjectName(QStringLiteral("captureHint"));
        l->setFont(Theme::font(11, QFont::Normal));
        QColor c = Theme::themeTextSecondary();
        c.setAlphaF(0.6);
        l->setStyleSheet(QStringLiteral("color: rgba(%1,%2,%3,%4);").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF()));
        hints->addWidget(l);
    }
    inner->addLayout(hints);
}

#include "moc_DictationHotkeyRow.cpp"
