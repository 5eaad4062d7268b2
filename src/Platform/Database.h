#pragma once
// One SQLite connection. Statements are fixed texts written by the code; every value reaches
// SQLite as a bound parameter, never as part of the statement text. Values map as:
// null QVariant -> NULL, bool and integers -> INTEGER, double -> REAL, QString -> TEXT,
// QByteArray -> BLOB. Rows come back as QVariants of the same kinds (NULL as a null QVariant).
//
// A connection belongs to the thread that uses it; it is not shared between threads.

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <expected>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;

class Database {
public:
    enum class Error {
        CannotOpen,   ///< the file or its folder cannot be opened or created
        NotADatabase, ///< the file is not an SQLite database
        Corrupt,      ///< the database image is malformed
        NewerSchema,  ///< written by a newer (or unknown) schema version
        ReadOnly,     ///< the database cannot be written
        Busy,         ///< another connection holds a lock
        Constraint,   ///< a constraint was violated
        Full,         ///< the disk is full
        Statement,    ///< a statement is not valid for this database
        Unavailable,  ///< this kind of store cannot be used here
        Other,
    };
    static QString description(Error error);

    /// An error with what SQLite said about it.
    struct Failure {
        Error error = Error::Other;
        int sqliteCode = 0;   ///< the extended result code, 0 when not from SQLite
        QString detail;       ///< SQLite's message or our own
        QString text() const; ///< description plus detail, for logs and settings
    };

    template <class T>
    using Result = std::expected<T, Failure>;
    using Row = QVariantList;

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// Opens (creating when missing) the database file at `path`.
    static Result<std::unique_ptr<Database>> open(const QString& path);
    /// A database held in memory only.
    static Result<std::unique_ptr<Database>> openInMemory();

    QString path() const { return m_path; } ///< empty for an in-memory database
    bool isInMemory() const { return m_path.isEmpty(); }

    /// Runs one statement with its values bound to `?` placeholders in order.
    Result<void> execute(const QString& sql, const QVariantList& values = {});
    /// Runs one query and returns every row.
    Result<std::vector<Row>> query(const QString& sql, const QVariantList& values = {});
    /// The first column of the first row, or a null QVariant when there is no row.
    Result<QVariant> scalar(const QString& sql, const QVariantList& values = {});

    /// Whether closing folds the write-ahead log into the file. Off after `open` until the
    /// caller has checked the file; turn it on for a store in use.
    void setCheckpointOnClose(bool enabled);

    qint64 lastInsertRowId() const;
    int changes() const;

    /// Runs `work` inside one transaction; rolls back when it fails.
    Result<void> transaction(const std::function<Result<void>()>& work);

    Result<qint64> userVersion();
    Result<void> setUserVersion(qint64 version);
    /// Switches to write-ahead logging (a no-op in memory). Also the first read of the file,
    /// so a file that is not a database fails here.
    Result<void> enableWriteAheadLog();

    static Failure failureFromCode(int code, const QString& detail);
    /// Quotes an identifier ("name") for statement text; identifiers come from the code only.
    static QString quoted(const QString& identifier);

private:
    explicit Database(sqlite3* db, QString path);
    Failure lastFailure(int code) const;

    sqlite3* m_db = nullptr;
    QString m_path;
};
