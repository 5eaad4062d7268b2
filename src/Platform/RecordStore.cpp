#include "Platform/RecordStore.h"

#include "Platform/JsonCodec.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace {
const QString kPk = QStringLiteral("_pk");

Database::Failure unknownColumn(const RecordSchema& schema, const QString& name)
{
    return Database::Failure{Database::Error::Statement, 0,
                             QStringLiteral("%1 has no column \"%2\"").arg(schema.entity, name)};
}

QString sqlType(RecordSchema::ColumnType type)
{
    using T = RecordSchema::ColumnType;
    switch (type) {
    case T::Text: case T::StringList: return QStringLiteral("TEXT");
    case T::Integer: case T::Bool: return QStringLiteral("INTEGER");
    case T::Real: case T::Date: return QStringLiteral("REAL");
    case T::Data: return QStringLiteral("BLOB");
    }
    return QStringLiteral("BLOB");
}
}

// ---- RecordSchema ------------------------------------------------------------------------------

const RecordSchema::Column* RecordSchema::column(const QString& name) const
{
    for (const auto& c : columns)
        if (c.name == name)
            return &c;
    return nullptr;
}

QVariant RecordSchema::defaultFor(const Column& column) const
{
    if (column.optional)
        return QVariant();
    if (column.type == ColumnType::Date && !column.defaultValue.toDateTime().isValid())
        return QDateTime::currentDateTimeUtc();
    if (column.defaultValue.isValid())
        return column.defaultValue;
    switch (column.type) {
    case ColumnType::Text: return QString();
    case ColumnType::Integer: return qint64(0);
    case ColumnType::Real: return 0.0;
    case ColumnType::Bool: return false;
    case ColumnType::Date: return QDateTime::currentDateTimeUtc();
    case ColumnType::Data: return QByteArray();
    case ColumnType::StringList: return QStringList();
    }
    return QVariant();
}

// ---- Predicate -------------------------------------------------------------------------------------

struct Predicate::Node {
    enum class Kind { True, Compare, IsNull, IsNotNull, Contains, Identity, And, Or, Not } kind = Kind::True;
    Op op = Op::Equal;
    QString column;
    QVariant value;
    std::shared_ptr<const Node> left, right;
};

Predicate::Predicate() : m_node(std::make_shared<Node>()) {}

Predicate Predicate::compare(const QString& column, Op op, const QVariant& value)
{
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::Compare;
    n->op = op;
    n->column = column;
    n->value = value;
    return Predicate(n);
}

Predicate Predicate::isNull(const QString& column)
{
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::IsNull;
    n->column = column;
    return Predicate(n);
}

Predicate Predicate::isNotNull(const QString& column)
{
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::IsNotNull;
    n->column = column;
    return Predicate(n);
}

Predicate Predicate::containsText(const QString& column, const QString& text)
{
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::Contains;
    n->column = column;
    n->value = text;
    return Predicate(n);
}

Predicate Predicate::identity(qint64 persistentId)
{
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::Identity;
    n->value = persistentId;
    return Predicate(n);
}

Predicate Predicate::operator&&(const Predicate& other) const
{
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::And;
    n->left = m_node;
    n->right = other.m_node;
    return Predicate(n);
}

Predicate Predicate::operator||(const Predicate& other) const
{
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::Or;
    n->left = m_node;
    n->right = other.m_node;
    return Predicate(n);
}

Predicate Predicate::operator!() const
{
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::Not;
    n->left = m_node;
    return Predicate(n);
}

namespace {
// Converts a predicate value to the stored form of its column (booleans as 0/1, dates as
// seconds since 2001), so comparisons match what the store holds.
QVariant storedForm(const RecordSchema::Column& column, const QVariant& value)
{
    using T = RecordSchema::ColumnType;
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (column.type) {
    case T::Bool: return qint64(value.toBool() ? 1 : 0);
    case T::Date: return value.canConvert<QDateTime>() && value.toDateTime().isValid()
                             ? QVariant(JsonCodec::referenceSeconds(value.toDateTime())) : QVariant(value.toDouble());
    case T::Integer: return value.toLongLong();
    case T::Real: return value.toDouble();
    case T::Data: return value.toByteArray();
    case T::StringList: return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value.toStringList())).toJson(QJsonDocument::Compact));
    case T::Text: return value.toString();
    }
    return value;
}

Database::Result<QString> compileNode(const Predicate::Node& n, const RecordSchema& schema, QVariantList& values)
{
    using K = Predicate::Node::Kind;
    switch (n.kind) {
    case K::True: return QStringLiteral("1");
    case K::And:
    case K::Or: {
        auto l = compileNode(*n.left, schema, values);
        if (!l) return l;
        auto r = compileNode(*n.right, schema, values);
        if (!r) return r;
        return QStringLiteral("(%1 %2 %3)").arg(*l, n.kind == K::And ? QStringLiteral("AND") : QStringLiteral("OR"), *r);
    }
    case K::Not: {
        auto l = compileNode(*n.left, schema, values);
        if (!l) return l;
        return QStringLiteral("(NOT %1)").arg(*l);
    }
    case K::Identity:
        values << n.value.toLongLong();
        return Database::quoted(kPk) + QStringLiteral(" = ?");
    default: break;
    }
    const RecordSchema::Column* column = schema.column(n.column);
    if (!column)
        return std::unexpected(unknownColumn(schema, n.column));
    const QString name = Database::quoted(column->name);
    switch (n.kind) {
    case K::IsNull: return name + QStringLiteral(" IS NULL");
    case K::IsNotNull: return name + QStringLiteral(" IS NOT NULL");
    case K::Contains: {
        QString text = n.value.toString();
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('%'), QStringLiteral("\\%")).replace(QLatin1Char('_'), QStringLiteral("\\_"));
        values << (QLatin1Char('%') + text + QLatin1Char('%'));
        return name + QStringLiteral(" LIKE ? ESCAPE '\\'");
    }
    case K::Compare: {
        const QVariant v = storedForm(*column, n.value);
        if (v.isNull()) {
            if (n.op == Predicate::Op::Equal) return name + QStringLiteral(" IS NULL");
            if (n.op == Predicate::Op::NotEqual) return name + QStringLiteral(" IS NOT NULL");
            return QStringLiteral("0");
        }
        values << v;
        switch (n.op) {
        case Predicate::Op::Equal: return name + QStringLiteral(" = ?");
        case Predicate::Op::NotEqual: return QStringLiteral("(%1 IS NULL OR %1 <> ?)").arg(name);
        case Predicate::Op::Less: return name + QStringLiteral(" < ?");
        case Predicate::Op::LessOrEqual: return name + QStringLiteral(" <= ?");
        case Predicate::Op::Greater: return name + QStringLiteral(" > ?");
        case Predicate::Op::GreaterOrEqual: return name + QStringLiteral(" >= ?");
        }
        break;
    }
    default: break;
    }
    return QStringLiteral("1");
}
}

Database::Result<std::pair<QString, QVariantList>> Predicate::compile(const RecordSchema& schema) const
{
    QVariantList values;
    auto sql = compileNode(*m_node, schema, values);
    if (!sql)
        return std::unexpected(sql.error());
    return std::make_pair(*sql, values);
}

// ---- RecordStore -----------------------------------------------------------------------------------

RecordStore::RecordStore(Database& database, QObject* parent) : QObject(parent), m_db(database) {}

Database::Result<void> RecordStore::prepare(const RecordSchema& schema)
{
    QStringList definitions{Database::quoted(kPk) + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT")};
    for (const auto& c : schema.columns)
        definitions << Database::quoted(c.name) + QLatin1Char(' ') + sqlType(c.type);
    auto created = m_db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
                                    .arg(Database::quoted(schema.entity), definitions.join(QStringLiteral(", "))));
    if (!created)
        return created;
    // Columns a table made by an earlier build lacks are added (they read as their defaults).
    auto info = m_db.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {schema.entity});
    if (!info)
        return std::unexpected(info.error());
    QSet<QString> present;
    for (const auto& row : *info)
        present.insert(row.value(0).toString());
    for (const auto& c : schema.columns) {
        if (present.contains(c.name))
            continue;
        auto added = m_db.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                      .arg(Database::quoted(schema.entity), Database::quoted(c.name), sqlType(c.type)));
        if (!added)
            return added;
    }
    return {};
}

QVariant RecordStore::toStored(const RecordSchema::Column& column, const QVariant& value) const
{
    return storedForm(column, value);
}

QVariant RecordStore::fromStored(const RecordSchema& schema, const RecordSchema::Column& column, const QVariant& stored) const
{
    using T = RecordSchema::ColumnType;
    if (!stored.isValid() || stored.isNull())
        return schema.defaultFor(column);
    const int kind = stored.metaType().id();
    const bool isNumber = kind == QMetaType::LongLong || kind == QMetaType::Double;
    switch (column.type) {
    case T::Text:
        if (kind == QMetaType::QString) return stored;
        break;
    case T::Integer:
        if (kind == QMetaType::LongLong) return stored;
        if (kind == QMetaType::Double) return qint64(stored.toDouble());
        break;
    case T::Real:
        if (isNumber) return stored.toDouble();
        break;
    case T::Bool:
        if (isNumber) return stored.toLongLong() != 0;
        break;
    case T::Date:
        if (isNumber) return JsonCodec::dateFromReference(stored.toDouble());
        break;
    case T::Data:
        if (kind == QMetaType::QByteArray) return stored;
        if (kind == QMetaType::QString) return stored.toString().toUtf8();
        break;
    case T::StringList: {
        if (kind != QMetaType::QString) break;
        const auto doc = QJsonDocument::fromJson(stored.toString().toUtf8());
        if (!doc.isArray()) break;
        QStringList list;
        for (const auto& v : doc.array()) {
            if (!v.isString())
                return schema.defaultFor(column);
            list << v.toString();
        }
        return list;
    }
    }
    return schema.defaultFor(column);
}

Database::Result<void> RecordStore::checkColumns(const RecordSchema& schema, const QVariantMap& values) const
{
    for (auto it = values.begin(); it != values.end(); ++it)
        if (!schema.column(it.key()))
            return std::unexpected(unknownColumn(schema, it.key()));
    return {};
}

Database::Result<qint64> RecordStore::insertValues(const RecordSchema& schema, const QVariantMap& values)
{
    if (auto ok = checkColumns(schema, values); !ok)
        return std::unexpected(ok.error());
    QStringList names, marks;
    QVariantList bound;
    for (const auto& c : schema.columns) {
        names << Database::quoted(c.name);
        marks << QStringLiteral("?");
        bound << toStored(c, values.contains(c.name) ? values.value(c.name) : schema.defaultFor(c));
    }
    auto done = m_db.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(Database::quoted(schema.entity), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                             bound);
    if (!done)
        return std::unexpected(done.error());
    const qint64 id = m_db.lastInsertRowId();
    notify(schema.entity);
    return id;
}

Database::Result<void> RecordStore::updateValues(const RecordSchema& schema, qint64 persistentId, const QVariantMap& values)
{
    if (auto ok = checkColumns(schema, values); !ok)
        return ok;
    if (values.isEmpty())
        return {};
    QStringList sets;
    QVariantList bound;
    for (const auto& c : schema.columns) {
        if (!values.contains(c.name))
            continue;
        sets << Database::quoted(c.name) + QStringLiteral(" = ?");
        bound << toStored(c, values.value(c.name));
    }
    bound << persistentId;
    auto done = m_db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                 .arg(Database::quoted(schema.entity), sets.join(QStringLiteral(", ")), Database::quoted(kPk)),
                             bound);
    if (!done)
        return done;
    if (m_db.changes() == 0)
        return std::unexpected(Database::Failure{Database::Error::Statement, 0,
                                                 QStringLiteral("No %1 record with identity %2").arg(schema.entity).arg(persistentId)});
    notify(schema.entity);
    return {};
}

Database::Result<void> RecordStore::deleteRow(const RecordSchema& schema, qint64 persistentId)
{
    auto done = m_db.execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(Database::quoted(schema.entity), Database::quoted(kPk)),
                             {persistentId});
    if (!done)
        return done;
    notify(schema.entity);
    return {};
}

Database::Result<int> RecordStore::deleteWhere(const RecordSchema& schema, const Predicate& predicate)
{
    auto where = predicate.compile(schema);
    if (!where)
        return std::unexpected(where.error());
    auto done = m_db.execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(Database::quoted(schema.entity), where->first), where->second);
    if (!done)
        return std::unexpected(done.error());
    const int removed = m_db.changes();
    if (removed > 0)
        notify(schema.entity);
    return removed;
}

Database::Result<std::vector<std::pair<qint64, QVariantMap>>> RecordStore::fetchValues(const RecordSchema& schema, const FetchDescriptor& descriptor)
{
    auto where = descriptor.predicate.compile(schema);
    if (!where)
        return std::unexpected(where.error());
    QStringList names{Database::quoted(kPk)};
    for (const auto& c : schema.columns)
        names << Database::quoted(c.name);
    QStringList order;
    for (const auto& s : descriptor.sortBy) {
        if (!schema.column(s.column))
            return std::unexpected(unknownColumn(schema, s.column));
        order << Database::quoted(s.column) + (s.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    }
    order << Database::quoted(kPk) + QStringLiteral(" ASC");
    QVariantList bound = where->second;
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4")
                      .arg(names.join(QStringLiteral(", ")), Database::quoted(schema.entity), where->first, order.join(QStringLiteral(", ")));
    if (descriptor.limit >= 0 || descriptor.offset > 0) {
        sql += QStringLiteral(" LIMIT ? OFFSET ?");
        bound << qint64(descriptor.limit) << qint64(qMax(0, descriptor.offset));
    }
    auto rows = m_db.query(sql, bound);
    if (!rows)
        return std::unexpected(rows.error());
    std::vector<std::pair<qint64, QVariantMap>> result;
    result.reserve(rows->size());
    for (const auto& row : *rows) {
        QVariantMap values;
        for (int i = 0; i < schema.columns.size(); ++i)
            values.insert(schema.columns[i].name, fromStored(schema, schema.columns[i], row.value(i + 1)));
        result.emplace_back(row.value(0).toLongLong(), std::move(values));
    }
    return result;
}

Database::Result<qint64> RecordStore::count(const RecordSchema& schema, const Predicate& predicate)
{
    auto where = predicate.compile(schema);
    if (!where)
        return std::unexpected(where.error());
    auto n = m_db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(Database::quoted(schema.entity), where->first), where->second);
    if (!n)
        return std::unexpected(n.error());
    return n->toLongLong();
}

Database::Result<void> RecordStore::transaction(const std::function<Database::Result<void>()>& work)
{
    ++m_transactionDepth;
    auto result = m_db.transaction(work);
    --m_transactionDepth;
    QStringList pending;
    std::swap(pending, m_pendingNotifications);
    if (result)
        for (const auto& entity : pending)
            emit changed(entity);
    return result;
}

void RecordStore::notify(const QString& entity)
{
    if (m_transactionDepth > 0) {
        if (!m_pendingNotifications.contains(entity))
            m_pendingNotifications << entity;
        return;
    }
    emit changed(entity);
}

#include "moc_RecordStore.cpp"
