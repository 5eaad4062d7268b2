#pragma once
// The typed record layer over a `Database`: each record type declares its schema (entity name,
// columns with types and defaults), and the store inserts, fetches (with a predicate, sort
// order and limit), saves and deletes records of that type. Statement texts are built only
// from the declared schema's identifiers; every value (of a record or of a predicate) is bound.
//
// A record type T provides:
//   qint64 persistentId = 0;                        // the store's identity, 0 before insert
//   static const RecordSchema& recordSchema();
//   QVariantMap recordValues() const;               // column name -> value (see ColumnType)
//   static T fromRecordValues(const QVariantMap&);  // every column present, defaults applied
//
// Values in record form: Text QString, Integer qint64, Real double, Bool bool, Date QDateTime
// (stored as seconds since 2001-01-01 UTC), Data QByteArray, StringList QStringList (stored as
// a JSON array); a null QVariant is "none" for optional columns. A stored NULL or a value of
// the wrong kind in a non-optional column reads as the column's default.

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <vector>

#include "Platform/Database.h"

class RecordSchema {
public:
    enum class ColumnType { Text, Integer, Real, Bool, Date, Data, StringList };
    struct Column {
        QString name;
        ColumnType type = ColumnType::Text;
        QVariant defaultValue;  ///< for a non-optional Date, an invalid date means "the time of reading"
        bool optional = false;
    };

    QString entity;
    QList<Column> columns;

    const Column* column(const QString& name) const;
    /// The column's default in record form (the current time for a Date without one).
    QVariant defaultFor(const Column& column) const;
};

/// A condition on a record's columns. Values are bound when the fetch runs.
class Predicate {
public:
    enum class Op { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };

    Predicate(); ///< matches every record
    static Predicate all() { return Predicate(); }
    static Predicate compare(const QString& column, Op op, const QVariant& value);
    static Predicate equals(const QString& column, const QVariant& value) { return compare(column, Op::Equal, value); }
    static Predicate notEquals(const QString& column, const QVariant& value) { return compare(column, Op::NotEqual, value); }
    static Predicate isNull(const QString& column);
    static Predicate isNotNull(const QString& column);
    /// Case-insensitive substring match on a Text column (ASCII letters fold; wildcards in
    /// `text` match themselves).
    static Predicate containsText(const QString& column, const QString& text);
    /// The one record whose persistent id is `persistentId`.
    static Predicate identity(qint64 persistentId);

    Predicate operator&&(const Predicate& other) const;
    Predicate operator||(const Predicate& other) const;
    Predicate operator!() const;

    struct Node;
    /// The WHERE clause and its values for `schema`; fails for a column the schema lacks.
    Database::Result<std::pair<QString, QVariantList>> compile(const RecordSchema& schema) const;

private:
    explicit Predicate(std::shared_ptr<const Node> node) : m_node(std::move(node)) {}
    std::shared_ptr<const Node> m_node;
};

struct SortDescriptor {
    QString column;
    bool ascending = true;
};

struct FetchDescriptor {
    Predicate predicate;
    QList<SortDescriptor> sortBy; ///< empty: insertion order
    int limit = -1;               ///< -1: no limit
    int offset = 0;
};

class RecordStore : public QObject {
    Q_OBJECT
public:
    /// `database` must outlive the store.
    explicit RecordStore(Database& database, QObject* parent = nullptr);

    Database& database() { return m_db; }

    /// Creates the entity's table, or adds the columns an older table lacks.
    Database::Result<void> prepare(const RecordSchema& schema);

    Database::Result<qint64> insertValues(const RecordSchema& schema, const QVariantMap& values);
    Database::Result<void> updateValues(const RecordSchema& schema, qint64 persistentId, const QVariantMap& values);
    Database::Result<void> deleteRow(const RecordSchema& schema, qint64 persistentId);
    Database::Result<int> deleteWhere(const RecordSchema& schema, const Predicate& predicate);
    /// Each result: the persistent id and the record values (all columns, defaults applied).
    Database::Result<std::vector<std::pair<qint64, QVariantMap>>> fetchValues(const RecordSchema& schema, const FetchDescriptor& descriptor);
    Database::Result<qint64> count(const RecordSchema& schema, const Predicate& predicate);

    template <class T>
    Database::Result<void> insert(T& record)
    {
        auto id = insertValues(T::recordSchema(), record.recordValues());
        if (!id)
            return std::unexpected(id.error());
        record.persistentId = *id;
        return {};
    }

    /// Writes the record's values; a record not yet inserted is inserted.
    template <class T>
    Database::Result<void> save(T& record)
    {
        if (record.persistentId == 0)
            return insert(record);
        return updateValues(T::recordSchema(), record.persistentId, record.recordValues());
    }

    template <class T>
    Database::Result<void> remove(const T& record)
    {
        return deleteRow(T::recordSchema(), record.persistentId);
    }

    template <class T>
    Database::Result<std::vector<T>> fetch(const FetchDescriptor& descriptor = {})
    {
        auto rows = fetchValues(T::recordSchema(), descriptor);
        if (!rows)
            return std::unexpected(rows.error());
        std::vector<T> records;
        records.reserve(rows->size());
        for (auto& [pk, values] : *rows) {
            T record = T::fromRecordValues(values);
            record.persistentId = pk;
            records.push_back(std::move(record));
        }
        return records;
    }

    template <class T>
    Database::Result<qint64> fetchCount(const Predicate& predicate = {})
    {
        return count(T::recordSchema(), predicate);
    }

    /// Runs `work` as one transaction (all of its writes or none).
    Database::Result<void> transaction(const std::function<Database::Result<void>()>& work);

signals:
    /// After records of `entity` were inserted, saved or deleted.
    void changed(const QString& entity);

private:
    QVariant toStored(const RecordSchema::Column& column, const QVariant& value) const;
    QVariant fromStored(const RecordSchema& schema, const RecordSchema::Column& column, const QVariant& stored) const;
    Database::Result<void> checkColumns(const RecordSchema& schema, const QVariantMap& values) const;
    void notify(const QString& entity);

    Database& m_db;
    int m_transactionDepth = 0;
    QStringList m_pendingNotifications;
};
