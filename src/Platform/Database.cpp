#include "Platform/Database.h"

#include "Platform/PrivateFile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace {
struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

int bindValue(sqlite3_stmt* stmt, int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(stmt, index);
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return sqlite3_bind_int64(stmt, index, value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return sqlite3_bind_int64(stmt, index, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, index, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        return sqlite3_bind_text64(stmt, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
}

QVariant columnValue(sqlite3_stmt* stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)));
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(stmt, column)));
    }
    default: return QVariant();
    }
}
}

QString Database::description(Error error)
{
    switch (error) {
    case Error::CannotOpen: return QStringLiteral("The database file could not be opened.");
    case Error::NotADatabase: return QStringLiteral("The file is not a database.");
    case Error::Corrupt: return QStringLiteral("The database file is damaged.");
    case Error::NewerSchema: return QStringLiteral("The database was written by an incompatible schema version.");
    case Error::ReadOnly: return QStringLiteral("The database cannot be written.");
    case Error::Busy: return QStringLiteral("The database is locked by another connection.");
    case Error::Constraint: return QStringLiteral("A database constraint was violated.");
    case Error::Full: return QStringLiteral("The disk is full.");
    case Error::Statement: return QStringLiteral("A database statement failed.");
    case Error::Unavailable: return QStringLiteral("This store configuration is not available.");
    case Error::Other: return QStringLiteral("The database reported an error.");
    }
    return {};
}

QString Database::Failure::text() const
{
    if (detail.isEmpty())
        return description(error);
    return description(error) + QLatin1Char(' ') + detail;
}

Database::Failure Database::failureFromCode(int code, const QString& detail)
{
    Error error = Error::Other;
    switch (code & 0xff) {
    case SQLITE_CANTOPEN: case SQLITE_PERM: case SQLITE_AUTH: error = Error::CannotOpen; break;
    case SQLITE_NOTADB: error = Error::NotADatabase; break;
    case SQLITE_CORRUPT: error = Error::Corrupt; break;
    case SQLITE_READONLY: error = Error::ReadOnly; break;
    case SQLITE_BUSY: case SQLITE_LOCKED: error = Error::Busy; break;
    case SQLITE_CONSTRAINT: error = Error::Constraint; break;
    case SQLITE_FULL: error = Error::Full; break;
    case SQLITE_ERROR: case SQLITE_RANGE: case SQLITE_MISMATCH: error = Error::Statement; break;
    default: break;
    }
    return Failure{error, code, detail};
}

QString Database::quoted(const QString& identifier)
{
    QString escaped = identifier;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

Database::Database(sqlite3* db, QString path) : m_db(db), m_path(std::move(path)) {}

Database::~Database()
{
    if (m_db)
        sqlite3_close_v2(m_db);
}

Database::Failure Database::lastFailure(int code) const
{
    const int extended = m_db ? sqlite3_extended_errcode(m_db) : code;
    const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(code));
    return failureFromCode(extended ? extended : code, message);
}

Database::Result<std::unique_ptr<Database>> Database::open(const QString& path)
{
    // The store holds the user's meetings and notes: 0600 before SQLite writes a byte, which
    // its "-wal" and "-shm" companions then take over. A missing folder is left to fail below.
    if (QFileInfo(QFileInfo(path).absolutePath()).isDir()) {
        (void)PrivateFile::prepare(path);
        for (const char* companion : {"-wal", "-shm", "-journal"})
            if (QFileInfo::exists(path + QLatin1String(companion)))
                QFile::setPermissions(path + QLatin1String(companion), PrivateFile::ownerReadWrite);
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int extended = db ? sqlite3_extended_errcode(db) : rc;
        if (db)
            sqlite3_close_v2(db);
        return std::unexpected(failureFromCode(extended, message + QStringLiteral(" (") + path + QLatin1Char(')')));
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 2000);
    // Until the caller has checked the file, closing does not fold the write-ahead log into it:
    // a store that turns out to be unusable keeps its "-wal" companion as it was.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return std::unique_ptr<Database>(new Database(db, path));
}

Database::Result<std::unique_ptr<Database>> Database::openInMemory()
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errstr(rc));
        if (db)
            sqlite3_close_v2(db);
        return std::unexpected(failureFromCode(rc, message));
    }
    sqlite3_extended_result_codes(db, 1);
    return std::unique_ptr<Database>(new Database(db, QString()));
}

Database::Result<std::vector<Database::Row>> Database::query(const QString& sql, const QVariantList& values)
{
    sqlite3_stmt* raw = nullptr;
    const QByteArray text = sql.toUtf8();
    int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &raw, nullptr);
    Statement stmt(raw);
    if (rc != SQLITE_OK)
        return std::unexpected(lastFailure(rc));
    if (sqlite3_bind_parameter_count(raw) != values.size())
        return std::unexpected(Failure{Error::Statement, SQLITE_RANGE,
                                       QStringLiteral("%1 values for %2 placeholders").arg(values.size()).arg(sqlite3_bind_parameter_count(raw))});
    for (int i = 0; i < values.size(); ++i) {
        rc = bindValue(raw, i + 1, values[i]);
        if (rc != SQLITE_OK)
            return std::unexpected(lastFailure(rc));
    }
    std::vector<Row> rows;
    const int columns = sqlite3_column_count(raw);
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        Row row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(columnValue(raw, c));
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        return std::unexpected(lastFailure(rc));
    return rows;
}

Database::Result<void> Database::execute(const QString& sql, const QVariantList& values)
{
    auto rows = query(sql, values);
    if (!rows)
        return std::unexpected(rows.error());
    return {};
}

Database::Result<QVariant> Database::scalar(const QString& sql, const QVariantList& values)
{
    auto rows = query(sql, values);
    if (!rows)
        return std::unexpected(rows.error());
    if (rows->empty() || rows->front().isEmpty())
        return QVariant();
    return rows->front().front();
}

void Database::setCheckpointOnClose(bool enabled)
{
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, enabled ? 0 : 1, nullptr);
}

qint64 Database::lastInsertRowId() const { return sqlite3_last_insert_rowid(m_db); }
int Database::changes() const { return sqlite3_changes(m_db); }

Database::Result<void> Database::transaction(const std::function<Result<void>()>& work)
{
    if (auto begun = execute(QStringLiteral("BEGIN IMMEDIATE")); !begun)
        return begun;
    auto result = work();
    if (!result) {
        (void)execute(QStringLiteral("ROLLBACK"));
        return result;
    }
    if (auto committed = execute(QStringLiteral("COMMIT")); !committed) {
        (void)execute(QStringLiteral("ROLLBACK"));
        return committed;
    }
    return {};
}

Database::Result<qint64> Database::userVersion()
{
    auto value = scalar(QStringLiteral("PRAGMA user_version"));
    if (!value)
        return std::unexpected(value.error());
    return value->toLongLong();
}

Database::Result<void> Database::setUserVersion(qint64 version)
{
    // PRAGMA takes no bound parameters; the number is formatted from an integer, never from text.
    return execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

Database::Result<void> Database::enableWriteAheadLog()
{
    auto mode = scalar(QStringLiteral("PRAGMA journal_mode = WAL"));
    if (!mode)
        return std::unexpected(mode.error());
    return {};
}
