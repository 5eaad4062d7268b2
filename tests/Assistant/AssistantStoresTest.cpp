#include "Assistant/AssistantActivityLog.h"
#include "Assistant/AssistantFiles.h"
#include "Assistant/PendingActionStore.h"
#include "Platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
const QDateTime kStoresNow(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);

mode_t storedMode(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

PendingAction pendingEvent(const QString& id, const QDateTime& createdAt, PendingActionStatus status = PendingActionStatus::pending)
{
    PendingAction a;
    a.id = id;
    a.kind = PendingActionKind::event;
    a.title = "Standup";
    a.start = QDateTime(QDate(2026, 1, 2), QTime(10, 0), Qt::UTC);
    a.durationMinutes = 45;
    a.surface = "mcp";
    a.engine = "none";
    a.createdAt = createdAt;
    a.status = status;
    return a;
}

AssistantLogEntry entry(int n)
{
    AssistantLogEntry e;
    e.id = QString("E%1").arg(n);
    e.createdAt = e.updatedAt = kStoresNow.addSecs(n);
    e.actionID = "recall_memory";
    e.surface = "mac";
    e.engine = "none";
    e.status = AssistantLogStatus::completed;
    e.summary = QString("Ask memory: %1 results").arg(n);
    return e;
}

QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

class AssistantStores : public testing::Test {
protected:
    QString folder = AssistantFiles::assistantDirectoryURL();
    QString pendingFile = QDir(folder).filePath("PendingActions.json");
    QString logFile = QDir(folder).filePath("ActivityLog.json");
};
}

TEST_F(AssistantStores, EventProposalIsWrittenAsTheFileFormat)
{
    PendingActionStore store;
    EXPECT_FALSE(QFileInfo::exists(folder)); // created by the first save, not at start
    store.add(pendingEvent("ID1", kStoresNow));
    EXPECT_EQ(readAll(pendingFile),
              QByteArray(R"([{"createdAt":"2026-01-01T12:00:00Z","durationMinutes":45,"engine":"none","id":"ID1",)"
                         R"("kind":"event","sourceNoteIDs":[],"start":"2026-01-02T10:00:00Z","status":"pending",)"
                         R"("surface":"mcp","tainted":false,"title":"Standup"}])"));
    EXPECT_EQ(storedMode(folder), 0700u);
    EXPECT_EQ(storedMode(pendingFile), 0600u);
    EXPECT_EQ(storedMode(AppPaths::dataFolder()), 0700u); // a parent made on the way is private too

    PendingActionStore reread;
    ASSERT_EQ(reread.actions().size(), 1);
    EXPECT_EQ(reread.actions().first(), pendingEvent("ID1", kStoresNow));
}

TEST_F(AssistantStores, PendingListingPruningAndLookups)
{
    PendingActionStore store;
    store.add(pendingEvent("OLD", kStoresNow.addMSecs(-604800500)));                           // 604800.5 s
    store.add(pendingEvent("EDGE", kStoresNow.addSecs(-604800)));                              // exactly 7 days
    store.add(pendingEvent("FUTURE", kStoresNow.addSecs(60)));
    store.add(pendingEvent("DONE", kStoresNow.addSecs(-604801), PendingActionStatus::rejected));
    store.add(pendingEvent("DUP", kStoresNow));
    store.add(pendingEvent("DUP", kStoresNow, PendingActionStatus::committed)); // nearer the front

    QStringList listed;
    for (const auto& a : store.pendingActions(kStoresNow))
        listed << a.id;
    EXPECT_EQ(listed, QStringList({"DUP", "FUTURE", "EDGE"}));
    EXPECT_EQ(store.action("DUP")->status, PendingActionStatus::committed);
    EXPECT_EQ(store.update("DUP", [](PendingAction& a) { a.title = "front"; })->title, QString("front"));
    EXPECT_EQ(store.actions().first().title, QString("front"));
    EXPECT_FALSE(store.update("NONE", [](PendingAction&) {}));

    store.pruneResolved(kStoresNow);
    QStringList left;
    for (const auto& a : store.actions())
        left << a.id;
    EXPECT_EQ(left, QStringList({"DUP", "DUP", "FUTURE", "EDGE", "OLD"})); // an old pending one stays
    EXPECT_EQ(PendingActionStore(pendingFile).actions().size(), 5);

    // Nothing to remove: the file is not written again.
    QFile::remove(pendingFile);
    store.pruneResolved(kStoresNow);
    EXPECT_FALSE(QFileInfo::exists(pendingFile));
}

TEST_F(AssistantStores, OptionalFieldsAndWholeSeconds)
{
    PendingActionStore store;
    PendingAction a = pendingEvent("A", kStoresNow.addMSecs(400));
    store.add(a);
    const QByteArray json = readAll(pendingFile);
    EXPECT_FALSE(json.contains("\"body\""));
    EXPECT_FALSE(json.contains("recipientName"));
    const PendingAction back = PendingActionStore(pendingFile).actions().first();
    EXPECT_NE(back, a);
    EXPECT_EQ(back.createdAt, kStoresNow);

    writeAll(pendingFile, R"([{"body":null,"createdAt":"2026-01-01T12:00:00Z","engine":"none","id":"B","kind":"message",)"
                          R"("sourceNoteIDs":["n1"],"status":"handed_off","surface":"ui","tainted":true,"title":"T","extra":1}])");
    const PendingActionStore nulls(pendingFile);
    ASSERT_EQ(nulls.actions().size(), 1);
    EXPECT_FALSE(nulls.actions().first().body.has_value());
    EXPECT_EQ(nulls.actions().first().status, PendingActionStatus::handedOff);
}

TEST_F(AssistantStores, UndecodableFilesAreKeptAsideIntact)
{
    struct Case {
        const char* name;
        QByteArray content;
    };
    const QByteArray good = R"({"createdAt":"2026-01-01T12:00:00Z","engine":"none","id":"G","kind":"event","sourceNoteIDs":[],"status":"pending","surface":"ui","tainted":false,"title":"T"})";
    const Case cases[] = {
        {"unknown status", "[" + good + R"(,{"createdAt":"2026-01-01T12:00:00Z","engine":"none","id":"X","kind":"event","sourceNoteIDs":[],"status":"maybe","surface":"ui","tainted":false,"title":"T"}])"},
        {"fractional date", "[" + QByteArray(good).replace("12:00:00Z", "12:00:00.5Z") + "]"},
        {"no zone", "[" + QByteArray(good).replace("12:00:00Z", "12:00:00") + "]"},
        {"not a list", "{}"},
        {"broken JSON", "[{"},
    };
    for (const Case& c : cases) {
        QDir(folder).removeRecursively();
        writeAll(pendingFile, c.content);
        PendingActionStore store;
        EXPECT_TRUE(store.actions().isEmpty()) << c.name;
        store.add(pendingEvent("NEW", kStoresNow));
        const QStringList files = filesIn(folder);
        ASSERT_EQ(files.size(), 2) << c.name;
        EXPECT_EQ(files[0], QString("PendingActions.json"));
        EXPECT_TRUE(files[1].startsWith("PendingActions.json.unreadable-")) << c.name;
        EXPECT_EQ(readAll(QDir(folder).filePath(files[1])), c.content) << c.name;
    }
    // The same holds for the activity log.
    QDir(folder).removeRecursively();
    QJsonArray list;
    QJsonObject bad = entry(1).toJson();
    bad["status"] = "shelved";
    list << entry(2).toJson() << bad;
    const QByteArray content = QJsonDocument(list).toJson(QJsonDocument::Compact);
    writeAll(logFile, content);
    AssistantActivityLog log;
    EXPECT_TRUE(log.entries().isEmpty());
    log.add(entry(3));
    const QStringList files = filesIn(folder);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(readAll(QDir(folder).filePath(files[1])), content);
}

TEST_F(AssistantStores, FolderIsMadeAgainAndNarrowed)
{
    PendingActionStore store;
    store.add(pendingEvent("A", kStoresNow));
    QDir(folder).removeRecursively();
    store.add(pendingEvent("B", kStoresNow));
    EXPECT_EQ(storedMode(folder), 0700u);
    EXPECT_EQ(storedMode(pendingFile), 0600u);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther);
    ASSERT_EQ(storedMode(folder), 0754u);
    store.add(pendingEvent("C", kStoresNow));
    EXPECT_EQ(storedMode(folder), 0700u);
}

TEST_F(AssistantStores, ActivityLogCapsOnAddAndClearsUndoableAtLoad)
{
    QJsonArray list;
    for (int n = 600; n >= 1; --n) {
        AssistantLogEntry e = entry(n);
        e.undoable = n == 600;
        list.append(e.toJson());
    }
    writeAll(logFile, QJsonDocument(list).toJson(QJsonDocument::Compact));
    AssistantActivityLog log;
    ASSERT_EQ(log.entries().size(), 600); // loading does not trim
    EXPECT_FALSE(log.entries().first().undoable);
    log.add(entry(601));
    ASSERT_EQ(log.entries().size(), 500);
    EXPECT_EQ(log.entries().first().id, QString("E601"));
    EXPECT_EQ(log.entries().last().id, QString("E102")); // the 101 oldest are gone
    const AssistantActivityLog reread;
    EXPECT_EQ(reread.entries(), log.entries());
    EXPECT_EQ(storedMode(logFile), 0600u);

    // Changed in place: keeps its position; absent optionals are left out.
    log.update("E300", [](AssistantLogEntry& e) { e.status = AssistantLogStatus::handedOff; e.updatedAt = kStoresNow.addDays(9); });
    EXPECT_EQ(log.entries().indexOf(*log.entry("E300")), 301);
    const QByteArray json = readAll(logFile);
    EXPECT_TRUE(json.contains(R"("status":"handed_off")"));
    EXPECT_FALSE(json.contains("detail"));
    EXPECT_FALSE(json.contains("pendingID"));
    EXPECT_EQ(AssistantActivityLog().entry("E300")->status, AssistantLogStatus::handedOff);
}
