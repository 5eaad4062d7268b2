#pragma once
// The people, organizations, places, e-mail addresses and dates learned from the user's own
// text, per app key (a bundle id, or "__global__"). Kept in "EntityProfile.json" in the app's
// data folder, written whole 5 s after the last change and when the app quits. A record's
// relevance is its count halved every 30 days without a new sighting; weak records are dropped
// when their app learns again. A file that cannot be read is kept aside, never overwritten.
// Main thread only.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <optional>

#include "Platform/ClockFwd.h"

class NameTagger;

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

    /// Names by kind, in the order people, organizations, places, emails, dates.
    struct EntityLists {
        QStringList people;
        QStringList organizations;
        QStringList places;
        QStringList emails;
        QStringList dates;
        bool isEmpty() const
        {
            return people.isEmpty() && organizations.isEmpty() && places.isEmpty() && emails.isEmpty() && dates.isEmpty();
        }
        bool operator==(const EntityLists&) const = default;
    };

    static constexpr const char* fileName = "EntityProfile.json";
    static constexpr const char* globalKey = "__global__";
    static constexpr int saveDelayMs = 5000;

    /// The profile of the file in the app's data folder.
    explicit UserEntityProfile(QObject* parent = nullptr);
    /// The profile of `storeURL`; loads it now.
    explicit UserEntityProfile(const QString& storeURL, QObject* parent = nullptr);
    UserEntityProfile(const QString& storeURL, Clock& clock, QObject* parent = nullptr);
    ~UserEntityProfile() override;
    static UserEntityProfile& shared();

    const Bundles& bundles() const { return m_bundles; }
    /// Replaces every bundle ("Forget all" sets none); the caller schedules the save.
    void setBundles(const Bundles& bundles);
    QString storeURL() const { return m_storeURL; }

    /// count x 2^(-days/30) since last seen (a future sighting counts as now).
    static double relevance(const EntityRecord& record, const QDateTime& now);
    void learnEntities(const EntityLists& lists, const std::optional<QString>& bundleId);
    EntityLists entities(const std::optional<QString>& bundleId, int limit) const;
    static QString promptSection(const EntityLists& lists);

    // Extraction: names by the tagger (our own NameTagger when none is given), e-mail
    // addresses, dates and greeting names by patterns. Pure; any thread.
    static EntityLists extractEntities(const QStringList& texts, int limit, const NameTagger* tagger = nullptr);
    static bool isPlausibleEntity(const QString& text);
    static QString trimTrailingCalendarWords(const QString& name);
    static QStringList mergePersonNames(const QStringList& names);
    int totalRecordCount() const;
    void scheduleSave();
    void flush();
    bool isDirty() const { return m_dirty; }

signals:
    void bundlesChanged();

private:
    void load();
    QString m_storeURL;
    Clock& m_clock;
    Bundles m_bundles;
    bool m_dirty = false;
    ClockTimerId m_flushTask = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
