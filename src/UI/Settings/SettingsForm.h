#pragma once
// A settings tab's grouped form: titled sections of rows on cards, in a scroll area. Its
// controls are bound to settings the tables declare: each shows the stored value, or the
// declared default while the key is absent (the default is never written), follows changes made
// elsewhere, and writes only when the user changes it. A control's object name is its key.

#include <QAbstractButton>
#include <QComboBox>
#include <QUrl>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>

#include "Platform/Setting.h"
#include "UI/Kit/ScreenWidgets.h"

class SettingsStore;
class QHBoxLayout;

class SettingsForm : public QScrollArea {
    Q_OBJECT
public:
    SettingsForm(SettingsStore& settings, const QString& title, QWidget* parent = nullptr);

    SettingsStore& settings() const { return m_settings; }
    /// A titled section; rows go into the returned column.
    QVBoxLayout* section(const QString& title);
    /// A titled section whose header row ends with `symbol` in the secondary colour.
    QVBoxLayout* section(const QString& title, const QString& symbol);
    /// A caption (caption font, secondary colour unless `color` is valid).
    QLabel* caption(QVBoxLayout* section, const QString& text, const QColor& color = QColor());
    /// A row with `title` at the leading edge; trailing widgets go into the returned layout.
    QHBoxLayout* row(QVBoxLayout* section, const QString& title);

    ToggleSwitch* toggle(QVBoxLayout* section, const QString& title, const Setting<bool>& setting);
    /// A picker of (label, stored text) choices; a stored value outside them selects nothing.
    QComboBox* choice(QVBoxLayout* section, const QString& title, const Setting<QString>& setting,
                      const QList<QPair<QString, QString>>& choices);
    /// The same for a whole number; a stored value that is no integer selects nothing.
    template <class Int>
    QComboBox* intChoice(QVBoxLayout* section, const QString& title, const Setting<Int>& setting,
                         const QList<QPair<QString, qint64>>& choices)
    {
        return wholeNumberChoice(section, title, Setting<qint64>(setting.key, qint64(setting.fallback)), choices);
    }
    QLineEdit* textField(QVBoxLayout* section, const QString& title, const Setting<QString>& setting,
                         const QString& placeholder = QString());
    /// A toggle bound through getter and setter (an `AppState` property), redrawn on `signal`.
    template <class Sender, class Signal>
    ToggleSwitch* boundToggle(QVBoxLayout* section, const QString& title, std::function<bool()> get, std::function<void(bool)> set,
                              Sender* sender, Signal signal)
    {
        ToggleSwitch* box = functionToggle(section, title, get, std::move(set));
        connect(sender, signal, box, [box, get] { refreshToggle(box, get); });
        return box;
    }

    /// A link to a web page: optional leading symbol, title, and the "open outside" mark; a click
    /// calls `open` with the address.
    QAbstractButton* linkRow(QVBoxLayout* section, const QString& symbol, const QString& title, const QUrl& url,
                             std::function<void(const QUrl&)> open);
    /// A label with its value trailing in the secondary colour.
    QLabel* valueRow(QVBoxLayout* section, const QString& title, const QString& value);

    /// Adds a widget of the tab's own below the sections.
    void addToBody(QWidget* widget, int stretch = 0);

    /// Ends the form (the space below the last section).
    void finish();
    QWidget* body() const { return m_body; }

    /// The combo index of `value` in its items' data; -1 when absent.
    static int indexOfData(const QComboBox* combo, const QVariant& value);

protected:
    /// Runs `refresh` now and whenever `setting` changes in the store.
    template <class T>
    void follow(const Setting<T>& setting, QObject* context, std::function<void()> refresh)
    {
        followKey(setting.key, context, std::move(refresh));
    }

private:
    void followKey(const QString& key, QObject* context, std::function<void()> refresh);
    QComboBox* wholeNumberChoice(QVBoxLayout* section, const QString& title, const Setting<qint64>& setting,
                                 const QList<QPair<QString, qint64>>& choices);
    QComboBox* boundCombo(QVBoxLayout* section, const QString& title, const QString& key, const QList<QPair<QString, QVariant>>& choices,
                          std::function<QVariant()> read, std::function<void(const QVariant&)> write);
    ToggleSwitch* functionToggle(QVBoxLayout* section, const QString& title, std::function<bool()> get, std::function<void(bool)> set);
    static void refreshToggle(ToggleSwitch* box, const std::function<bool()>& get);

    SettingsStore& m_settings;
    QWidget* m_body;
    QVBoxLayout* m_column;
};
