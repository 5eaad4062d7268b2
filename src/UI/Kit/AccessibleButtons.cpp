#include "UI/Kit/AccessibleButtons.h"

#include "Base/StopOverlayView.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QMenu>
#include <QPointer>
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

/// What a hand-drawn widget was given: its press, or its position and seek. A child of the
/// widget, so it goes with it.
class GivenActions : public QObject {
public:
    explicit GivenActions(QWidget* widget) : QObject(widget) { setObjectName(QStringLiteral("accessibleActions")); }
    std::function<void()> press;
    std::function<double()> position;
    std::function<void(double)> seek;
    static GivenActions* of(QObject* object) { return object->findChild<GivenActions*>(QStringLiteral("accessibleActions"), Qt::FindDirectChildrenOnly); }
};

/// What a press of `widget` runs: what it was given, or a stop overlay's stop; none where it
/// has none (a stop overlay with nothing to stop).
std::function<void()> pressOf(QWidget* widget)
{
    if (GivenActions* given = GivenActions::of(widget); given && given->press)
        return given->press;
    if (auto* overlay = dynamic_cast<StopOverlayView*>(widget))
        return overlay->onStop;
    return {};
}

/// A hand-drawn widget whose "Press" is its click.
class PressableWidget : public QAccessibleWidget {
public:
    explicit PressableWidget(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        QString said = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && said.isEmpty())
            said = widget()->toolTip();
        if (t == QAccessible::Name && said.isEmpty() && dynamic_cast<StopOverlayView*>(widget()))
            said = QStringLiteral("Stop");
        return said;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled() && pressOf(widget()))
            names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // Run from the event loop, as a click's release is: the bus call returns first.
        if (widget()->isEnabled())
            if (std::function<void()> press = pressOf(widget()))
                QMetaObject::invokeMethod(widget(), press, Qt::QueuedConnection);
    }
};

/// A position bar: a slider from 0 to 1 whose value set over the bus seeks there.
class PositionWidget : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    PositionWidget(QWidget* widget, GivenActions* given) : QAccessibleWidget(widget, QAccessible::Slider), m_given(given) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this) : QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override { return m_given ? m_given->position() : 0.0; }
    void setCurrentValue(const QVariant& value) override
    {
        if (m_given && widget()->isEnabled())
            m_given->seek(std::clamp(value.toDouble(), 0.0, 1.0));
    }
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return AccessibleButtons::kPositionStep; }

    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled())
            names << increaseAction() << decreaseAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action == increaseAction() || action == decreaseAction()) {
            const double step = action == increaseAction() ? AccessibleButtons::kPositionStep : -AccessibleButtons::kPositionStep;
            setCurrentValue(currentValue().toDouble() + step);
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QPointer<GivenActions> m_given;
};

QAccessibleInterface* buttons(const QString&, QObject* object)
{
    if (auto* button = qobject_cast<QAbstractButton*>(object))
        return new ClickingButton(button);
    if (!object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (GivenActions* given = GivenActions::of(widget); given && given->seek)
        return new PositionWidget(widget, given);
    if (pressOf(widget) || dynamic_cast<StopOverlayView*>(widget))
        return new PressableWidget(widget);
    return nullptr;
}

/// The actions `widget` was given, made on the first; an interface it was asked for before
/// they were given is let go, so the next question gets one that offers them. (A widget is asked
/// about as it is made, whether or not a screen reader listens: setting its accessible name
/// asks.)
GivenActions* givenTo(QWidget* widget)
{
    GivenActions* given = GivenActions::of(widget);
    if (!given) {
        given = new GivenActions(widget);
        if (QAccessibleInterface* asked = QAccessible::queryAccessibleInterface(widget); asked && !dynamic_cast<PressableWidget*>(asked)
            && !dynamic_cast<PositionWidget*>(asked))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(asked));
    }
    return given;
}
}

void AccessibleButtons::setPress(QWidget* widget, std::function<void()> press)
{
    givenTo(widget)->press = std::move(press);
}

void AccessibleButtons::setPosition(QWidget* widget, std::function<double()> position, std::function<void(double)> seek)
{
    GivenActions* given = givenTo(widget);
    given->position = std::move(position);
    given->seek = std::move(seek);
}

void AccessibleButtons::install()
{
    static const bool installed = (QAccessible::installFactory(buttons), true);
    (void)installed;
}
