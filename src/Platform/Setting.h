#pragma once
// One key of the settings file as its table declares it: the stored name, the value's type and
// the value a reader gets while the key is absent or holds another type.
//
// Every key is declared once, in the `SettingsTable.h` of the lowest folder whose code reads it
// (`Platform/SettingsTable.h`, `Models/SettingsTable.h`, ... `UI/Kit/SettingsTable.h`), inside
// `namespace Settings`. Code reads and writes through those declarations:
//     m_settings.value(Settings::autoCompleteDelay)          // the stored double, or 0.1
//     m_settings.set(Settings::autoCompleteDelay, 0.3);
// and no file outside the tables spells a key (the LayerIncludes check refuses one).
//
// A reader with a default of its own (as some readers have) uses a second declaration made next
// to the key with `withDefault`, so every default of a key is written down in one place.

#include <QString>
#include <utility>

template <class T>
struct Setting {
    QString key;  ///< as stored in the file
    T fallback;   ///< what a reader gets while the key is absent or of another type

    Setting(const char* name, T defaultValue) : key(QString::fromLatin1(name)), fallback(std::move(defaultValue)) {}
    Setting(QString name, T defaultValue) : key(std::move(name)), fallback(std::move(defaultValue)) {}

    /// The same key, for a reader whose default differs.
    Setting withDefault(T other) const { return Setting(key, std::move(other)); }
    /// The same key read as another type (the form an earlier build stored).
    template <class U>
    Setting<U> withType(U defaultValue) const { return Setting<U>(key, std::move(defaultValue)); }
    /// A key of its own next to this one: key + `suffix` (a copy kept aside, ...).
    Setting sibling(const char* suffix, T defaultValue) const { return Setting(key + QLatin1String(suffix), std::move(defaultValue)); }
};

/// Keys made of a fixed prefix and a name (one key per app, per integration, ...).
template <class T>
struct SettingFamily {
    QString prefix;
    T fallback;

    SettingFamily(const char* keyPrefix, T defaultValue) : prefix(QString::fromLatin1(keyPrefix)), fallback(std::move(defaultValue)) {}

    /// The key of `name`: prefix + name.
    Setting<T> operator()(const QString& name) const { return Setting<T>(prefix + name, fallback); }
    /// Whether `key` belongs to the family; `name` receives the part after the prefix.
    bool owns(const QString& key, QString* name = nullptr) const
    {
        if (!key.startsWith(prefix))
            return false;
        if (name)
            *name = key.mid(prefix.size());
        return true;
    }
};
