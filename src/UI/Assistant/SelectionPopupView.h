#pragma once
// The selection popup's content: the selected text, the action list, the custom prompt, the
// progress, the result with Replace/Copy/Back, the confirmation with Undo, and messages. It
// owns no logic: it shows the controller's phase and calls its operations. The keyboard rules
// (arrows walk the list, Return triggers, Escape closes) are the pure `decideKey`.

#include <QWidget>
#include <optional>

#include "Assistant/SelectionPopupController.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

class SelectionPopupView : public QWidget {
    Q_OBJECT
public:
    struct Focus {
        enum class Kind { action, prompt, primary, secondary, tertiary };
        Kind kind = Kind::action;
        int index = 0;
        bool operator==(const Focus&) const = default;
    };
    enum class Operation { none, runAction, deliverReplace, deliverCopy, back, undo, close };
    struct KeyDecision {
        bool handled = false;
        std::optional<Focus> focus; ///< the new focus when it changes
        Operation operation = Operation::none;
        int actionIndex = -1;
        bool operator==(const KeyDecision&) const = default;
    };
    enum class Key { up, down, enter, escape };
    /// What a key does in a phase with a focus (pure).
    static KeyDecision decideKey(Key key, const SelectionPopupController::Phase& phase, const std::optional<Focus>& focus,
                                 int actionCount);
    /// Where focus goes after a phase change.
    static std::optional<Focus> focusFor(const SelectionPopupController::Phase& phase);

    static QString title(const SelectionPopupAction& action);
    static QString hint(const SelectionPopupAction& action);
    static QList<SelectionPopupAction> defaultActions();

    SelectionPopupView(SelectionPopupController& controller, QList<SelectionPopupAction> actions, QWidget* parent = nullptr);
    std::optional<Focus> currentFocus() const { return m_focus; }
    /// The last announcement (what a screen reader was told), for tests.
    QString lastAnnouncement() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void applyFocus(const std::optional<Focus>& focus);
    void perform(Operation operation, int actionIndex);
    void announce(const QString& text);
    QWidget* widgetFor(const Focus& focus) const;

    SelectionPopupController& m_controller;
    QList<SelectionPopupAction> m_actions;
    std::optional<Focus> m_focus;
    QLabel* m_preview = nullptr;
    QWidget* m_stateArea = nullptr;
    QVBoxLayout* m_stateLayout = nullptr;
    QLabel* m_live = nullptr;
    QList<QWidget*> m_rows;
    QLineEdit* m_prompt = nullptr;
    QWidget* m_primary = nullptr;
    QWidget* m_secondary = nullptr;
    QWidget* m_tertiary = nullptr;
};
