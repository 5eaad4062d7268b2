#pragma once
// The keyboard shortcut reference: the live hotkeys of `HotkeyManager` (redrawn as soon as a
// binding changes), the selection assistant's shortcut and the menu's fixed shortcuts, with a
// box of tips. "Customize Shortcuts" closes the sheet and asks for the settings window.

#include "Platform/DesktopSession.h"

#include <QDialog>
#include <QHash>
#include <functional>

class HotkeyManager;
class QLabel;
class QPushButton;

class KeyboardShortcutsView : public QDialog {
    Q_OBJECT
public:
    struct Item {
        QString category;
        QString action;
        QString shortcut;
        QString description;
    };
    /// The sheet's rows in order, those of the hotkeys that act on `session`'s desktop only (an
    /// empty shortcut: the desktop holds keys it does not tell); `selectionAssistantShortcut`
    /// empty reads "Ctrl+Shift+Space".
    static QList<Item> items(const HotkeyManager& hotkeys, const QString& selectionAssistantShortcut,
                             const DesktopSession& session = DesktopSession::current());
    /// The tips below the rows, true of `session`'s desktop.
    static QStringList tips(const HotkeyManager& hotkeys, const DesktopSession& session = DesktopSession::current());

    /// `selectionAssistantShortcut` gives the stored shortcut of the selection assistant (empty
    /// when none is stored, or when not given).
    explicit KeyboardShortcutsView(HotkeyManager& hotkeys, std::function<QString()> selectionAssistantShortcut = {}, QWidget* parent = nullptr);

    /// The shortcut shown for `action` ("Read Selection").
    QString shownShortcut(const QString& action) const;
    QPushButton* customizeButton() const { return m_customize; }

signals:
    /// "Customize Shortcuts" closed the sheet: the app opens its Settings window 0.3 s later
    /// (the sheet is gone by then, so the wait is the receiver's).
    void settingsRequested();

private:
    void refresh();

    HotkeyManager& m_hotkeys;
    std::function<QString()> m_selectionShortcut;
    QHash<QString, QLabel*> m_badges;
    QPushButton* m_customize = nullptr;
};
