#include "State/StateObject.h"

StateObject::StateObject(SettingsStore& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
{
}

void StateObject::followSettings(const QList<SettingDefinition>& table)
{
    if (table.isEmpty())
        return;
    if (m_followed.isEmpty())
        connect(&m_settings, &SettingsStore::changed, this, [this](const QString& key) {
            if (const auto it = m_followed.constFind(key); it != m_followed.constEnd())
                it.value().invoke(this, Qt::DirectConnection);
        });
    for (const SettingDefinition& d : table)
        m_followed.insert(d.key, d.changed);
}

QList<QMetaObject::Connection> onChanges(QObject* context, std::initializer_list<StateChange> changes,
                                         const std::function<void()>& handler)
{
    QList<QMetaObject::Connection> connections;
    for (const StateChange& change : changes)
        connections << change.connectTo(context, handler);
    return connections;
}

#include "moc_StateObject.cpp"
