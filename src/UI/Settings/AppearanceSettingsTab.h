#pragma once
// The Appearance tab: the theme mode (the desktop's choice, light or dark), the accent colour
// from a palette of ten, and the sync switch. Every choice is written to the settings at once;
// the windows and screens that read them apply it. Which button is selected always comes from
// the stored settings, so a change made elsewhere shows here at once.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

#include <QAbstractButton>

class SettingsStore;
class ToggleSwitch;

/// One theme mode: its icon over its label on a rounded tile.
class ThemeModeButton : public QAbstractButton {
    Q_OBJECT
public:
    ThemeModeButton(const QString& mode, const QString& label, const QString& icon, const SettingsStore& settings, QWidget* parent = nullptr);
    QString mode() const { return m_mode; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovered() const { return m_hovered; }
    /// The tile's fill: the user accent at 15 % when selected; else, while hovered, the desktop's
    /// accent at 8 %; else the control background at 60 %.
    QColor fill() const;
    QColor borderColour() const;
    qreal borderWidth() const;
    QSize sizeHint() const override { return {80, 70}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_mode, m_label, m_icon;
    const SettingsStore& m_settings;
    bool m_selected = false;
    bool m_hovered = false;
};

/// One palette entry: a swatch over its name; a ring and a check mark when selected.
class AccentColorButton : public QAbstractButton {
    Q_OBJECT
public:
    AccentColorButton(const QString& name, const QString& hex, QWidget* parent = nullptr);
    QString name() const { return m_name; }
    QString hex() const { return m_hex; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override { return {72, 70}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_name, m_hex;
    bool m_selected = false;
    bool m_hovered = false;
};

class AppearanceSettingsTab : public SettingsForm {
    Q_OBJECT
public:
    struct ThemeMode {
        QString value, label, icon;
    };
    struct AccentEntry {
        QString name, hex;
    };
    static const QList<ThemeMode>& themeModes();
    static const QList<AccentEntry>& palette();
    /// A mode is selected when the stored text equals it exactly.
    static bool modeSelected(const QString& stored, const QString& mode) { return stored == mode; }
    /// An entry is selected when the stored hex equals it, letter case aside.
    static bool accentSelected(const QString& stored, const QString& hex) { return stored.toUpper() == hex.toUpper(); }

    explicit AppearanceSettingsTab(const SettingsContext& context, QWidget* parent = nullptr);

    QList<ThemeModeButton*> modeButtons() const { return m_modes; }
    QList<AccentColorButton*> accentButtons() const { return m_accents; }
    ToggleSwitch* syncToggle() const { return m_sync; }

private:
    void refresh();

    QList<ThemeModeButton*> m_modes;
    QList<AccentColorButton*> m_accents;
    ToggleSwitch* m_sync = nullptr;
};
