#pragma once
// The hotkey rows of the Settings window and the first-run setup: the title, the combination
// on a badge and "Edit"; while the owner marks the row as editing, a capture badge and
// "Cancel", and the row records the next combination (HotkeyCapture.h) for as long as it is on
// screen. The owner decides when a row edits and stores what it reports.
//
// `SettingsHotkeyRow` (read aloud, stop, AI chat, selection assistant) records a key with
// modifiers, or Escape / F1-F19 alone, also while another app is in front.
// `DictationHotkeyRow` (dictation, agent, setup) also records modifiers alone, shows what is
// held, and can offer "Default".

#include <QWidget>
#include <functional>

class QLabel;
class HotkeyManager;
class KeyCaptureSession;
class SettingsStore;

class HotkeyRowBase : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onEdit;
        std::function<void(quint16 keyCode, quint64 modifiers)> onCapture;
        std::function<void()> onCancel;
        std::function<void()> onResetToDefault; ///< dictation rows only; shows "Default" when set
    };

    bool isEditing() const { return m_editing; }
    /// Whether the row's capture runs now.
    bool isCapturing() const;
    /// Ends the capture (the row is going away).
    void stopCapture();
    /// One key event of the app while editing, by X keysym (what the in-app filter feeds).
    void handleKeysym(quint32 keysym, bool press, quint32 time = 0);
    /// The text of the capture badge while editing; the hotkey text otherwise.
    QString badgeText() const;
    QLabel* badge() const { return m_badge; }

protected:
    HotkeyRowBase(const QString& title, bool isEditing, Actions actions, QWidget* parent);
    /// Builds the row: called by the subclasses once their capture exists.
    void build(const QString& hotkeyString);
    virtual void startCapture() = 0;
    virtual QString captureBadgeText() const = 0;
    virtual void addEditingExtras(class QHBoxLayout* inner) {}
    virtual bool wideBadge() const { return false; }
    void setBadgeText(const QString& text);

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    KeyCaptureSession* m_session = nullptr;
    Actions m_actions;

private:
    QString m_title;
    bool m_editing;
    QLabel* m_badge = nullptr;
};

class HotkeyCapture;
class DictationHotkeyCapture;

class SettingsHotkeyRow : public HotkeyRowBase {
    Q_OBJECT
public:
    using Actions = HotkeyRowBase::Actions;
    /// `hotkeys`: the manager kept quiet while recording; null: the shared one.
    SettingsHotkeyRow(const QString& title, const QString& hotkeyString, bool isEditing, Actions actions, QWidget* parent = nullptr,
                      HotkeyManager* hotkeys = nullptr);
    HotkeyCapture& capture() const { return *m_capture; }

protected:
    void startCapture() override;
    QString captureBadgeText() const override { return QStringLiteral("Press new hotkey..."); }

private:
    HotkeyCapture* m_capture;
};
