#pragma once
// The offer to add the dictation toggle to the desktop's own shortcuts, where Quorvel can do it
// for the user (GNOME's custom shortcuts, on a GNOME whose shortcuts run our command), and the
// keys the desktop holds for it once it does. The desktop is asked off the main thread; the offer
// shows "Checking…" and "Adding…" meanwhile, and the desktop's refusal as it is.

#include <QString>
#include <QWidget>
#include <expected>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

struct DesktopShortcutCalls {
    struct Held {
        QString keys;    ///< as the desktop holds them, in Linux key names ("Ctrl+Alt+D"); empty: no keys yet
        QString command; ///< what they run
    };
    using Found = std::expected<std::optional<Held>, QString>;
    using Added = std::expected<Held, QString>;

    /// The desktop's name for the texts ("GNOME").
    QString desktop;
    /// The keys an added shortcut gets (the dictation key where the desktop can bind it).
    std::function<QString()> proposedKeys;
    /// The desktop's entry for the toggle, or why it can't be read; `done` runs in `context`'s thread.
    std::function<void(QObject* context, std::function<void(Found)> done)> find;
    std::function<void(QObject* context, std::function<void(Added)> done)> add;

    /// Whether the offer stands on this desktop (unset: wherever `find` and `add` are given).
    std::function<bool()> stands;

    bool offered() const { return find && add && (!stands || stands()); }
    /// This session's: GNOME's custom shortcuts where the desktop's shortcut runs our toggle
    /// command; nothing elsewhere.
    static DesktopShortcutCalls system();
};

class DesktopShortcutOffer : public QWidget {
    Q_OBJECT
public:
    enum class State { checking, absent, adding, held, failed };
    /// `textSize`: the point size of its texts, as the screen around it sets its own.
    explicit DesktopShortcutOffer(DesktopShortcutCalls calls, QWidget* parent = nullptr, int textSize = 13);

    State state() const { return m_state; }
    QString statusText() const;
    QPushButton* addButton() const { return m_add; }

private:
    void checkHeld();
    void showHeld(const DesktopShortcutCalls::Held& held);
    void showAbsent(const QString& problem);

    DesktopShortcutCalls m_calls;
    State m_state = State::checking;
    QLabel* m_status = nullptr;
    QLabel* m_problem = nullptr;
    QPushButton* m_add = nullptr;
};
