#pragma once
// The tray panel: the status line, the quick actions with their hotkey badges, the manual
// context choice, shortcuts into the app's windows and Quit. The panel is rebuilt from a plain
// description (`MenuBarView::Inputs`), so what it shows follows the app's state exactly and can
// be checked without a tray.

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QWidget>
#include <functional>
#include <optional>

#include "TextProcessing/AppCategory.h"

// Xlib defines `Status` as a macro: a file that includes it before this header (a unity group of
// X11 files) would turn the struct below into `struct int`. The macro is set aside while the
// class is read and comes back after it.
#pragma push_macro("Status")
#undef Status

class QVBoxLayout;
class QLabel;
class QVariantAnimation;

/// A clickable line of the panel: symbol, title, optional shortcut badge. A button, so a click,
/// the keyboard and the accessibility "Press" action run it alike.
class MenuBarRow : public QAbstractButton {
    Q_OBJECT
public:
    MenuBarRow(const QString& title, const QString& icon, const std::optional<QString>& shortcut, const QColor& iconColor,
               std::function<void()> action, QWidget* parent = nullptr);
    QString title() const { return m_title; }
    std::optional<QString> shortcut() const { return m_shortcut; }
    QColor iconColor() const { return m_iconColor; }
    QString icon() const { return m_icon; }
    /// The badge as shown now (shortened when the row is too narrow for it).
    QString shownShortcut() const;
    /// The width the row needs to show its title and its whole badge.
    int widthToShowWhole() const;

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    /// What the row holds beside its badge's text: margins, icon, spacing, title, padding.
    int besideBadge() const;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_badge = nullptr;
    QString m_title;
    QString m_icon;
    std::optional<QString> m_shortcut;
    QColor m_iconColor;
    std::function<void()> m_action;
    qreal m_hover = 0; ///< 0..1, animated
    QVariantAnimation* m_hoverAnimation;
};

class MenuBarStatusSection : public QWidget {
    Q_OBJECT
public:
    struct Status {
        QString text;
        QColor color;
        bool active; ///< listening or reading: halo and pulsing ring
    };
    static Status status(bool isListening, bool isReading, bool sttReady);

    explicit MenuBarStatusSection(QWidget* parent = nullptr);
    void setState(bool isListening, bool isReading, bool sttReady);
    Status current() const { return m_status; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Status m_status;
    qreal m_pulse = 0;
    QVariantAnimation* m_pulseAnimation;
};

class MenuBarView : public QWidget {
    Q_OBJECT
public:
    using Category = AppCategory;

    struct Inputs {
        bool isListening = false;
        bool isReading = false;       ///< reading or generating audio
        bool sttReady = false;        ///< the selected speech model is downloaded
        QString dictationHotkeyDescription;
        /// The desktop's own shortcuts run the hotkeys (Wayland): the texts are the keys it holds,
        /// and an empty one (keys it does not tell, or none at all) shows no badge.
        bool desktopHoldsKeys = false;
        QString readAloudShortcut;
        QString stopShortcut;
        std::optional<Category> manualCategoryOverride;
        int pendingApprovals = 0;
        bool journalEnabled = false;
        bool journalPaused = false;
        QStringList unavailable;      ///< what this desktop cannot do, one line each
    };
    struct Actions {
        std::function<void()> startDictation, readSelection, stopAll, openApp, openAssistant, openWorkJournal, toggleJournalPause, quit;
        std::function<void(std::optional<Category>)> setCategoryOverride;
    };
    /// What a row does when clicked.
    enum class Command { startDictation, readSelection, stopAll, chooseCategory, openApp, openAssistant, openWorkJournal, toggleJournalPause, quit };
    struct RowSpec {
        QString section;
        QString title;
        QString icon;
        std::optional<QString> shortcut;
        enum class Tint { accent, secondary, orange } tint;
        Command command;
        std::optional<Category> category; ///< for `chooseCategory`: none is "Auto-detect"
    };

    static QString categoryName(Category c);
    static QString categorySymbol(Category c);
    /// The rows the panel shows for `inputs`, in order.
    static QList<RowSpec> rows(const Inputs& inputs);
    /// What clicking `row` runs (nothing where `actions` has no handler).
    static std::function<void()> actionFor(const RowSpec& row, const Actions& actions);
    /// The colour of a row's symbol.
    static QColor tintColor(RowSpec::Tint tint);

    explicit MenuBarView(Actions actions, QWidget* parent = nullptr);
    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return m_inputs; }
    QList<MenuBarRow*> rowWidgets() const;
    MenuBarRow* row(const QString& title) const;
    MenuBarStatusSection* statusSection() const { return m_status; }

private:
    void rebuild();

    Actions m_actions;
    Inputs m_inputs;
    QVBoxLayout* m_layout;
    MenuBarStatusSection* m_status;
    QWidget* m_body = nullptr;
};

/// The tray icon: the app symbol with a green dot while reading and an orange one on top while
/// listening.
QIcon menuBarIcon(bool isListening, bool isReadingOrGenerating);

#pragma pop_macro("Status")
