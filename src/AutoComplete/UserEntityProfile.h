#pragma once
// The people, organizations, places, e-mail addresses and dates learned from the user's own
// text, per app key (a bundle id, or "__global__"). Kept in "EntityProfile.json" in the app's
// data folder. This is the read side: the profile loads the file once and publishes `bundles`;
// learning and saving build on it. Main thread only.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <optional>

class UserEntityProfile : public QObject {
    Q_OBJECT
public:
    struct EntityRecord {
        enum class Kind { person, organization, place, email, date };
        QString value;
        Kind kind = Kind::person;
        QDateTime firstSeen;
        QDateTime lastSeen;
        qint64 count = 1;
        bool operator==(const EntityRecord&) const = default;

        static QString rawValue(Kind kind);
        static std::optional<Kind> kindFromRaw(const QString& raw);
        static QList<Kind> allKinds();
    };
    struct AppEntityBundle {
        QString bundleId;
        QList<EntityRecord> records;
        bool operator==(const AppEntityBundle&) const = default;
    };
    using Bundles = QHash<QString, AppEntityBundle>;

    static constexpr const char* fileName = "EntityProfile.json";

    /// The profile of the file in the app's data folder.
    explicit UserEntityProfile(QObject* parent = nullptr);
    /// The profile of `storeURL`; loads it now.
    explicit UserEntityProfile(const QString& storeURL, QObject* parent = nullptr);
    static UserEntityProfile& shared();

    const Bundles& bundles() const { return m_bundles; }
    void setBundles(const Bundles& bundles);
    QString storeURL() const { return m_storeURL; }

signals:
    void bundlesChanged();

private:
    void load();
    QString m_storeURL;
    Bundles m_bundles;
};
