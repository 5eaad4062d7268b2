#include "Study/AnkiPackageBuilder.h"

#include "Platform/AppPaths.h"
#include "Platform/Clock.h"
#include "Platform/JsonCodec.h"
#include "Platform/PrivateFile.h"
#include "Platform/TextUnits.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <QtEndian>
#include <array>
#include <cstdio>
#include <sqlite3.h>

using Flashcard = TranscriptionFlashcards::Flashcard;
using BuilderError = AnkiPackageBuilder::BuilderError;

QString BuilderError::description() const
{
    switch (kind) {
    case Kind::sqliteOpenFailed: return QStringLiteral("SQLite open failed (code %1).").arg(code);
    case Kind::sqliteExecFailed: return QStringLiteral("SQLite error: %1.").arg(message);
    case Kind::writeFailed: return QStringLiteral("Couldn't write Anki package: %1.").arg(message);
    case Kind::fileFailed: return message;
    }
    return {};
}

QString AnkiPackageBuilder::defaultFolder() { return QDir(AppPaths::cacheFolder()).filePath(QStringLiteral("Anki")); }

// ---- names and texts --------------------------------------------------------------------------

QString AnkiPackageBuilder::safeFileName(const QString& deckName)
{
    QString out;
    for (char32_t scalar : deckName.toUcs4()) {
        const QChar::Category category = QChar::category(scalar);
        const bool keep = (category >= QChar::Mark_NonSpacing && category <= QChar::Mark_Enclosing)
            || (category >= QChar::Number_DecimalDigit && category <= QChar::Number_Other)
            || (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other) || scalar == U' ' || scalar == U'-' || scalar == U'_';
        out += keep ? QString::fromUcs4(&scalar, 1) : QStringLiteral("-");
    }
    while (out.startsWith(QLatin1Char(' ')))
        out.remove(0, 1);
    while (out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return TextUnits::prefixGraphemes(out, maxStemLength).trimmed();
}

QString AnkiPackageBuilder::escapedDeckName(const QString& deckName)
{
    const QByteArray array = QJsonDocument(QJsonArray{deckName}).toJson(QJsonDocument::Compact); // ["..."]
    return QString::fromUtf8(array.mid(2, array.size() - 4));
}

QString AnkiPackageBuilder::htmlEscaped(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return out;
}

QString AnkiPackageBuilder::modelsJSON(qint64 nowSeconds)
{
    const QString model = QString::number(modelId), deck = QString::number(deckId);
    return QStringLiteral("{\"") + model + QStringLiteral("\":{\n  \"id\":") + model + QStringLiteral(",\"name\":\"Basic\",\"type\":0,\"mod\":")
        + QString::number(nowSeconds) + QStringLiteral(",\"usn\":0,\n  \"sortf\":0,\"did\":") + deck
        + QStringLiteral(R"(,"tmpls":[{"name":"Card 1","ord":0,"qfmt":"{{Front}}","afmt":"{{FrontSide}}<hr id=\"answer\">{{Back}}","did":null,"bqfmt":"","bafmt":"","bsize":0}],)"
                         "\n  "
                         R"("flds":[{"name":"Front","ord":0,"sticky":false,"rtl":false,"font":"Arial","size":20,"media":[]},{"name":"Back","ord":1,"sticky":false,"rtl":false,"font":"Arial","size":20,"media":[]}],)"
                         "\n  "
                         R"("css":".card{font-family:arial;font-size:20px;text-align:center;color:black;background-color:white}",)"
                         "\n  "
                         R"("latexPre":"","latexPost":"","latexsvg":false,"req":[[0,"any",[0]]],"tags":[],"vers":[])"
                         "\n}}");
}

QString AnkiPackageBuilder::decksJSON(const QString& deckName, qint64 nowSeconds)
{
    const QString now = QString::number(nowSeconds), deck = QString::number(deckId);
    const QString counters = QStringLiteral(R"(,"usn":0,"newToday":[0,0],"revToday":[0,0],"lrnToday":[0,0],"timeToday":[0,0],"collapsed":false,"browserCollapsed":false,"conf":1,"extendNew":10,"extendRev":50,"dyn":0})");
    return QStringLiteral(R"({"1":{"id":1,"name":"Default","desc":"","mod":)") + now + counters + QStringLiteral(",\n\"") + deck
        + QStringLiteral("\":{\"id\":") + deck + QStringLiteral(",\"name\":\"") + escapedDeckName(deckName)
        + QStringLiteral(R"(","desc":"Imported from Quorvel","mod":)") + now + counters + QLatin1Char('}');
}

// ---- hashes -----------------------------------------------------------------------------------

QByteArray AnkiPackageBuilder::sha1(const QByteArray& data)
{
    std::array<quint32, 5> h{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    QByteArray message = data;
    const quint64 bits = quint64(data.size()) * 8;
    message.append(char(0x80));
    while (message.size() % 64 != 56)
        message.append(char(0));
    for (int i = 7; i >= 0; --i)
        message.append(char((bits >> (8 * i)) & 0xFF));
    auto rotl = [](quint32 x, int n) { return (x << n) | (x >> (32 - n)); };
    for (qsizetype block = 0; block < message.size(); block += 64) {
        std::array<quint32, 80> w{};
        for (int t = 0; t < 16; ++t)
            w[t] = qFromBigEndian<quint32>(message.constData() + block + 4 * t);
        for (int t = 16; t < 80; ++t)
            w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
        quint32 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int t = 0; t < 80; ++t) {
            quint32 f, k;
            if (t < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999u;
            } else if (t < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1u;
            } else if (t < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDCu;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6u;
            }
            const quint32 temp = rotl(a, 5) + f + e + k + w[t];
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = temp;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    QByteArray digest;
    for (quint32 word : h)
        for (int i = 3; i >= 0; --i)
            digest.append(char((word >> (8 * i)) & 0xFF));
    return digest;
}

qint64 AnkiPackageBuilder::fieldChecksum(const QString& text)
{
    const QByteArray digest = sha1(text.toUtf8());
    return qint64(qFromBigEndian<quint32>(digest.constData()));
}

quint32 AnkiPackageBuilder::crc32(const QByteArray& data)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// ---- the collection ---------------------------------------------------------------------------

namespace {
const char* const kSchema =
    "CREATE TABLE col (id INTEGER PRIMARY KEY, crt INTEGER NOT NULL, mod INTEGER NOT NULL, scm INTEGER NOT NULL, ver INTEGER NOT NULL, "
    "dty INTEGER NOT NULL, usn INTEGER NOT NULL, ls INTEGER NOT NULL, conf TEXT NOT NULL, models TEXT NOT NULL, decks TEXT NOT NULL, "
    "dconf TEXT NOT NULL, tags TEXT NOT NULL);\n"
    "CREATE TABLE notes (id INTEGER PRIMARY KEY, guid TEXT NOT NULL, mid INTEGER NOT NULL, mod INTEGER NOT NULL, usn INTEGER NOT NULL, "
    "tags TEXT NOT NULL, flds TEXT NOT NULL, sfld TEXT NOT NULL, csum INTEGER NOT NULL, flags INTEGER NOT NULL, data TEXT NOT NULL);\n"
    "CREATE TABLE cards (id INTEGER PRIMARY KEY, nid INTEGER NOT NULL, did INTEGER NOT NULL, ord INTEGER NOT NULL, mod INTEGER NOT NULL, "
    "usn INTEGER NOT NULL, type INTEGER NOT NULL, queue INTEGER NOT NULL, due INTEGER NOT NULL, ivl INTEGER NOT NULL, factor INTEGER NOT NULL, "
    "reps INTEGER NOT NULL, lapses INTEGER NOT NULL, left INTEGER NOT NULL, odue INTEGER NOT NULL, odid INTEGER NOT NULL, flags INTEGER NOT NULL, "
    "data TEXT NOT NULL);\n"
    "CREATE TABLE revlog (id INTEGER PRIMARY KEY, cid INTEGER NOT NULL, usn INTEGER NOT NULL, ease INTEGER NOT NULL, ivl INTEGER NOT NULL, "
    "lastIvl INTEGER NOT NULL, factor INTEGER NOT NULL, time INTEGER NOT NULL, type INTEGER NOT NULL);\n"
    "CREATE TABLE graves (usn INTEGER NOT NULL, oid INTEGER NOT NULL, type INTEGER NOT NULL);\n"
    "CREATE INDEX ix_notes_usn ON notes (usn);\n"
    "CREATE INDEX ix_cards_usn ON cards (usn);\n"
    "CREATE INDEX ix_revlog_usn ON revlog (usn);\n"
    "CREATE INDEX ix_cards_nid ON cards (nid);\n"
    "CREATE INDEX ix_cards_sched ON cards (did, queue, due);\n"
    "CREATE INDEX ix_revlog_cid ON revlog (cid);\n"
    "CREATE INDEX ix_notes_csum ON notes (csum);\n";

const char* const kOptionsGroup =
    R"({"1":{"id":1,"name":"Default","replayq":true,"lapse":{"leechFails":8,"minInt":1,"delays":[10],"leechAction":0,"mult":0},"rev":{"perDay":200,"fuzz":0.05,"ivlFct":1,"maxIvl":36500,"ease4":1.3,"bury":true,"minSpace":1},"timer":0,"maxTaken":60,"usn":0,"new":{"perDay":20,"delays":[1,10],"separate":true,"ints":[1,4,7],"initialFactor":2500,"bury":true,"order":1},"mod":0,"autoplay":true}})";

using Value = std::variant<qint64, QString>;

BuilderError execFailed(const QString& message) { return {BuilderError::Kind::sqliteExecFailed, 0, message}; }

/// One statement with its values bound in order, stepped once to its end.
std::expected<void, BuilderError> run(sqlite3* db, const QString& sql, const QList<Value>& values)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK || !statement)
        return std::unexpected(execFailed(QString::fromUtf8(sqlite3_errmsg(db))));
    for (int i = 0; i < values.size(); ++i) {
        if (const qint64* number = std::get_if<qint64>(&values[i])) {
            sqlite3_bind_int64(statement, i + 1, *number);
        } else {
            const QByteArray text = std::get<QString>(values[i]).toUtf8();
            sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
    }
    const int stepped = sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (stepped != SQLITE_DONE)
        return std::unexpected(execFailed(QString::fromUtf8(sqlite3_errmsg(db))));
    return {};
}

std::expected<void, BuilderError> execute(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return {};
    const QString message = error ? QString::fromUtf8(error) : QStringLiteral("unknown");
    sqlite3_free(error);
    return std::unexpected(execFailed(message));
}

BuilderError fileFailed(const QString& message) { return {BuilderError::Kind::fileFailed, 0, message}; }
}

std::expected<void, BuilderError> AnkiPackageBuilder::writeCollection(const QString& databasePath, const QString& deckName,
                                                                     const QList<Flashcard>& cards, qint64 nowSeconds)
{
    if (auto prepared = PrivateFile::prepare(databasePath); !prepared)
        return std::unexpected(fileFailed(prepared.error()));
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK || !db) {
        if (db)
            sqlite3_close(db);
        return std::unexpected(BuilderError{BuilderError::Kind::sqliteOpenFailed, opened, {}});
    }
    const qint64 nowMillis = nowSeconds * 1000;
    const QString deck = QString::number(deckId);
    auto steps = [&]() -> std::expected<void, BuilderError> {
        if (auto made = execute(db, kSchema); !made)
            return made;
        const QString colRow = QStringLiteral("INSERT INTO col VALUES (\n    1, ") + QString::number(nowSeconds) + QStringLiteral(", ")
            + QString::number(nowMillis) + QStringLiteral(", ") + QString::number(nowMillis)
            + QStringLiteral(R"(, 11, 0, 0, 0,
    '{"nextPos":1,"estTimes":true,"activeDecks":[)") + deck
            + QStringLiteral(R"(],"sortType":"noteFld","timeLim":0,"sortBackwards":false,"addToCur":true,"curDeck":)") + deck
            + QStringLiteral(R"(,"newBury":true,"newSpread":0,"dueCounts":true,"curModel":)") + QString::number(modelId)
            + QStringLiteral(",\"collapseTime\":1200}',\n    ?, ?,\n    '") + QString::fromLatin1(kOptionsGroup) + QStringLiteral("',\n    '{}'\n);");
        if (auto row = run(db, colRow, {modelsJSON(nowSeconds), decksJSON(deckName, nowSeconds)}); !row)
            return row;
        for (qsizetype i = 0; i < cards.size(); ++i) {
            const QString front = htmlEscaped(cards[i].front), back = htmlEscaped(cards[i].back);
            const qint64 noteId = nowMillis + i;
            auto note = run(db,
                            QStringLiteral("INSERT INTO notes (id, guid, mid, mod, usn, tags, flds, sfld, csum, flags, data)\n"
                                           "VALUES (?, ?, ?, ?, 0, '', ?, ?, ?, 0, '');"),
                            {noteId, JsonCodec::uuidText(QUuid::createUuid()), modelId, nowSeconds, front + QChar(0x1F) + back, front,
                             fieldChecksum(front)});
            if (!note)
                return note;
            auto card = run(db,
                            QStringLiteral("INSERT INTO cards (id, nid, did, ord, mod, usn, type, queue, due, ivl, factor, reps, lapses, "
                                           "left, odue, odid, flags, data)\n"
                                           "VALUES (?, ?, ?, 0, ?, 0, 0, 0, ?, 0, 2500, 0, 0, 0, 0, 0, 0, '');"),
                            {noteId + 1, noteId, deckId, nowSeconds, qint64(i + 1)});
            if (!card)
                return card;
        }
        return {};
    };
    const auto written = steps();
    sqlite3_close(db);
    return written;
}

// ---- the archive ------------------------------------------------------------------------------

namespace {
void put16(QByteArray& out, quint32 value)
{
    char bytes[2];
    qToLittleEndian<quint16>(quint16(value), bytes);
    out.append(bytes, 2);
}
void put32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian<quint32>(value, bytes);
    out.append(bytes, 4);
}
}

std::expected<QByteArray, BuilderError> AnkiPackageBuilder::zipArchive(const QList<std::pair<QString, QByteArray>>& members)
{
    struct Entry {
        QByteArray name;
        quint32 crc, size, localHeaderOffset;
    };
    QByteArray out;
    QList<Entry> entries;
    constexpr qint64 limit = 0xFFFFFFFFLL;
    for (const auto& [name, contents] : members) {
        const QByteArray utf8 = name.toUtf8();
        if (utf8.size() > 0xFFFF || qint64(out.size()) + 30 + utf8.size() + contents.size() > limit)
            return std::unexpected(BuilderError{BuilderError::Kind::writeFailed, 0, QStringLiteral("the package would be larger than 4 GiB")});
        const Entry entry{utf8, crc32(contents), quint32(contents.size()), quint32(out.size())};
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put32(out, entry.crc);
        put32(out, entry.size);
        put32(out, entry.size);
        put16(out, quint32(utf8.size()));
        put16(out, 0);
        out.append(utf8);
        out.append(contents);
        entries << entry;
    }
    const quint32 directoryOffset = quint32(out.size());
    QByteArray directory;
    for (const Entry& e : entries) {
        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        for (int i = 0; i < 4; ++i) // flags, method, time, date
            put16(directory, 0);
        put32(directory, e.crc);
        put32(directory, e.size);
        put32(directory, e.size);
        put16(directory, quint32(e.name.size()));
        for (int i = 0; i < 4; ++i) // extra field, comment, disk, internal attributes
            put16(directory, 0);
        put32(directory, 0);
        put32(directory, e.localHeaderOffset);
        directory.append(e.name);
    }
    if (qint64(out.size()) + directory.size() + 22 > limit)
        return std::unexpected(BuilderError{BuilderError::Kind::writeFailed, 0, QStringLiteral("the package would be larger than 4 GiB")});
    out.append(directory);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint32(entries.size()));
    put16(out, quint32(entries.size()));
    put32(out, quint32(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

// ---- the package ------------------------------------------------------------------------------

std::expected<QString, BuilderError> AnkiPackageBuilder::build(const QString& deckName, const QList<Flashcard>& cards, const Options& options)
{
    const QString base = options.folder.isEmpty() ? defaultFolder() : options.folder;
    const auto folder = AppPaths::ensurePrivateFolder(base);
    if (!folder)
        return std::unexpected(fileFailed(folder.error()));
    const auto work = AppPaths::ensurePrivateFolder(QDir(*folder).filePath(QStringLiteral("apkg-build-") + JsonCodec::uuidText(QUuid::createUuid())));
    if (!work)
        return std::unexpected(fileFailed(work.error()));
    const qint64 nowSeconds = options.nowSeconds ? options.nowSeconds() : Clock::shared().now().toSecsSinceEpoch();
    auto result = [&]() -> std::expected<QString, BuilderError> {
        const QString collection = QDir(*work).filePath(QStringLiteral("collection.anki2"));
        if (auto written = writeCollection(collection, deckName, cards, nowSeconds); !written)
            return std::unexpected(written.error());
        QFile file(collection);
        if (!file.open(QIODevice::ReadOnly))
            return std::unexpected(fileFailed(QStringLiteral("Couldn't read the collection: %1").arg(file.errorString())));
        const auto archive = zipArchive({{QStringLiteral("collection.anki2"), file.readAll()}, {QStringLiteral("media"), QByteArrayLiteral("{}")}});
        if (!archive)
            return std::unexpected(archive.error());
        QString stem = safeFileName(deckName);
        if (stem.isEmpty())
            stem = QStringLiteral("Quorvel-flashcards");
        const QString package = QDir(*folder).filePath(stem + QStringLiteral(".apkg"));
        if (auto written = PrivateFile::write(package, *archive); !written)
            return std::unexpected(BuilderError{BuilderError::Kind::writeFailed, 0, written.error()});
        return package;
    }();
    QDir(*work).removeRecursively();
    return result;
}
