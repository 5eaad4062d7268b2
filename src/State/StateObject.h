#pragma once
// What every feature object of the app state shares (DictationStatus, ReadAloudStatus,
// ModelSelection, ...): published properties set through one helper, and settings that signal
// when the store changes them.
//
// A feature object is a QObject with getters, setters and `...Changed` signals:
//  - a published property keeps its value here; its setter is one line,
//        void X::setFoo(bool value) { assign(m_foo, value, &X::fooChanged); }
//    which signals only when the value changes;
//  - a setting is read from the settings store on every access and written through on every
//    assignment, through the declaration of its key (see Platform/Setting.h); the object lists
//    its settings in a table (`settingsTable()`), and their signals follow the store, so a change
//    made by anyone else is seen too.

#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <initializer_list>

#include "Platform/SettingsStore.h"

class StateObject : public QObject {
    Q_OBJECT
public:
    /// One setting a feature object publishes: its member, its key, type and default (as the
    /// settings tables declare them) and the signal that tells it changed.
    struct SettingDefinition {
        QString member;
        QString key;
        SettingsStore::Type type;
        QVariant defaultValue;
        QMetaMethod changed;
    };

    /// The settings store the object reads its settings from.
    SettingsStore& settingsStore() const { return m_settings; }

protected:
    explicit StateObject(SettingsStore& settings, QObject* parent = nullptr);

    /// Signals `changed` after each change of a setting of `table` in the store.
    void followSettings(const QList<SettingDefinition>& table);

    /// The row of `setting`, published as `member` and announced by `changed`.
    template <class T, class Owner>
    static SettingDefinition row(const char* member, const Setting<T>& setting, void (Owner::*changed)())
    {
        return {QString::fromLatin1(member), setting.key, SettingsStore::typeFor<T>(), QVariant::fromValue(setting.fallback),
                QMetaMethod::fromSignal(changed)};
    }

    /// The setter of a published property: assigns and signals when `value` differs.
    template <class T, class Owner>
    void assign(T& member, const T& value, void (Owner::*changed)())
    {
        if (member == value)
            return;
        member = value;
        emit(static_cast<Owner*>(this)->*changed)();
    }

    SettingsStore& m_settings;

private:
    QHash<QString, QMetaMethod> m_followed;
};

/// One `...Changed` signal of a state object, to follow together with others:
///     onChanges(view, {{status, &DictationStatus::isListeningChanged},
///                      {models, &ModelSelection::selectedSTTModelChanged}}, refresh);
struct StateChange {
    template <class Owner>
    StateChange(Owner& owner, void (Owner::*signal)())
        : connectTo([&owner, signal](QObject* context, std::function<void()> handler) {
              return QObject::connect(&owner, signal, context, std::move(handler));
          })
    {
    }
    std::function<QMetaObject::Connection(QObject* context, std::function<void()> handler)> connectTo;
};

/// Calls `handler` (in `context`'s thread, while it lives) after each of `changes`.
QList<QMetaObject::Connection> onChanges(QObject* context, std::initializer_list<StateChange> changes,
                                         const std::function<void()>& handler);
