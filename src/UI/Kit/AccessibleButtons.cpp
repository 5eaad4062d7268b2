#include "UI/Kit/AccessibleButtons.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace {

QMenu* menuOf(QAbstractButton* button)
{
    if (auto* push = qobject_cast<QPushButton*>(button))
        return push->menu();
    if (auto* tool = qobject_cast<QToolButton*>(button))
        return tool->menu();
    return nullptr;
}

/// Whether the button's own press stays beside its menu: a tool button whose menu opens on its
/// arrow or on a long press.
bool pressBesideMenu(QAbstractButton* button)
{
    auto* tool = qobject_cast<QToolButton*>(button);
    return tool && tool->popupMode() != QToolButton::InstantPopup;
}

/// A button whose accessibility action is a click (or, with a menu, opening it). Whether it is
/// checkable or has a menu is read at each question: both may change after it was first asked
/// about (a button is asked about as it is made, before its owner makes it checkable).
class ClickingButton : public QAccessibleWidget {
public:
    explicit ClickingButton(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::Role role() const override
    {
        if (qobject_cast<QCheckBox*>(button()))
            return QAccessible::CheckBox;
        if (qobject_cast<QRadioButton*>(button()))
            return QAccessible::RadioButton;
        if (menuOf(button()))
            return qobject_cast<QToolButton*>(button()) && static_cast<QToolButton*>(button())->popupMode() == QToolButton::MenuButtonPopup
                ? QAccessible::ButtonDropDown
                : QAccessible::ButtonMenu;
        return QAccessible::Button;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        QString name = widget()->accessibleName();
        if (name.isEmpty()) {
            name = button()->text();
            // A mnemonic's marker is not read out ("&&" stands for a shown "&").
            name.replace(QLatin1String("&&"), QStringLiteral("\u0001")).remove(QLatin1Char('&')).replace(QChar(1), QLatin1Char('&'));
        }
        if (name.isEmpty())
            name = widget()->toolTip();
        return name;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = button()->isCheckable() || role() == QAccessible::CheckBox || role() == QAccessible::RadioButton;
        s.checked = button()->isChecked();
        s.pressed = button()->isDown();
        s.hasPopup = menuOf(button()) != nullptr;
        if (auto* push = qobject_cast<QPushButton*>(button()))
            s.defaultButton = push->isDefault();
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled()) {
            const bool menu = menuOf(button()) != nullptr;
            if (!menu || pressBesideMenu(button()))
                names << (button()->isCheckable() ? toggleAction() : pressAction());
            if (menu)
                names << showMenuAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (!widget()->isEnabled())
            return;
        if (action == showMenuAction() || ((action == pressAction() || action == toggleAction()) && menuOf(button()) && !pressBesideMenu(button()))) {
            if (auto* push = qobject_cast<QPushButton*>(button()))
                push->showMenu();
            else if (auto* tool = qobject_cast<QToolButton*>(button()))
                tool->showMenu();
            return;
        }
        if (action == toggleAction() || action == pressAction()) {
            button()->animateClick();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* buttons(const QString&, QObject* object)
{
    auto* button = qobject_cast<QAbstractButton*>(object);
    return button ? new ClickingButton(button) : nullptr;
}
}

void AccessibleButtons::install()
{
    static const bool installed = (QAccessible::installFactory(buttons), true);
    (void)installed;
}
