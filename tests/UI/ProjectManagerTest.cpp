// The project store on real files in the test's home: the file format (golden bytes, what reads
// back and what is skipped), loading order, saves, deletes and the link operations; then the
// subtitle project row's "Add to Project" menu, which links through the shared store.

#include "Base/DebugConsole.h"
#include "Platform/AppPaths.h"
#include "Platform/Clock.h"
#include "UI/Kit/ProjectManager.h"
#include "UI/Subtitles/SubtitleRows.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <gtest/gtest.h>

#include "StdoutCapture.h"
#include "TestSupport.h"
#include "FakeClock.h"

namespace {
const QUuid kA = QUuid::fromString(QStringLiteral("0A1B2C3D-4E5F-4061-8273-9485A6B7C8D9"));
const QUuid kB = QUuid::fromString(QStringLiteral("11111111-2222-4333-8444-555555555555"));
const QUuid kItem = QUuid::fromString(QStringLiteral("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"));

QDateTime at(double referenceSeconds) { return QDateTime::fromMSecsSinceEpoch(qint64((referenceSeconds + 978307200.0) * 1000), Qt::UTC); }

Project project(const QUuid& id, const QString& name, double updated)
{
    Project p;
    p.id = id;
    p.name = name;
    p.createdAt = at(700000000);
    p.updatedAt = at(updated);
    return p;
}

QString folder() { return QDir(TestSupport::homeFolder()).filePath(QStringLiteral("projects")); }

void writeFile(const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(folder());
    QFile f(QDir(folder()).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& name)
{
    QFile f(QDir(folder()).filePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList names(const ProjectManager& m)
{
    QStringList out;
    for (const Project& p : m.projects())
        out << p.name;
    return out;
}
}

TEST(ProjectFile, EncodesCompactInFieldOrderAndReadsBack)
{
    Project p = project(kA, QStringLiteral("Q3 \"Roadmap\" a/b"), 700000100.5);
    p.description = QStringLiteral("line\nnext");
    p.linkedSubtitles = {kItem, kB};
    p.linkedVoices = {kB};
    const QByteArray expected =
        R"({"id":"0A1B2C3D-4E5F-4061-8273-9485A6B7C8D9","name":"Q3 \"Roadmap\" a\/b","description":"line\nnext",)"
        R"("createdAt":700000000,"updatedAt":700000100.5,"linkedLibraryItems":[],"linkedMeetings":[],)"
        R"("linkedSubtitles":["AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE","11111111-2222-4333-8444-555555555555"],)"
        R"("linkedVoices":["11111111-2222-4333-8444-555555555555"]})";
    EXPECT_EQ(p.encode(), expected);
    EXPECT_EQ(p.fileName(), QStringLiteral("0A1B2C3D-4E5F-4061-8273-9485A6B7C8D9.json"));
    EXPECT_EQ(Project::decode(expected), p);
}

TEST(ProjectFile, DecodingNeedsAllNineKeysOfTheRightTypes)
{
    const QByteArray good = project(kA, "P", 1).encode();
    const auto with = [&](const QString& key, const QJsonValue& value) {
        QJsonObject o = QJsonDocument::fromJson(good).object();
        if (value.isUndefined())
            o.remove(key);
        else
            o.insert(key, value);
        return QJsonDocument(o).toJson();
    };
    const std::tuple<const char*, QByteArray, bool> cases[] = {
        {"as written", good, true},
        {"an unknown key", with("colour", "red"), true},
        {"lower-case ids", with("id", "0a1b2c3d-4e5f-4061-8273-9485a6b7c8d9"), true},
        {"no linkedVoices", with("linkedVoices", QJsonValue::Undefined), false},
        {"no description", with("description", QJsonValue::Undefined), false},
        {"a date as text", with("updatedAt", "2026-01-01T00:00:00Z"), false},
        {"an id that is no UUID", with("id", "project-1"), false},
        {"a braced id", with("id", "{0A1B2C3D-4E5F-4061-8273-9485A6B7C8D9}"), false},
        {"a bad id in a list", with("linkedMeetings", QJsonArray{"x"}), false},
        {"a name that is a number", with("name", 3), false},
        {"not JSON", "{\"id\":", false},
        {"a list", "[]", false},
    };
    for (const auto& [what, bytes, reads] : cases)
        EXPECT_EQ(Project::decode(bytes).has_value(), reads) << what;
    EXPECT_EQ(Project::decode(with("id", "0a1b2c3d-4e5f-4061-8273-9485a6b7c8d9"))->id, kA);
}

TEST(ProjectManager, AMissingFolderGivesNoProjectsAndIsMadeByTheFirstSave)
{
    FakeClock clock;
    ProjectManager m(folder(), &clock);
    EXPECT_TRUE(m.projects().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder()));
    m.saveProject(project(kA, "First", 1));
    EXPECT_EQ(Project::decode(readFile(kA.toString(QUuid::WithoutBraces).toUpper() + ".json"))->name, "First");
    EXPECT_EQ(QFileInfo(folder()).permissions() & 0x0077, 0) << "the folder is the user's only";
    EXPECT_EQ(QFile(QDir(folder()).filePath(project(kA, "", 0).fileName())).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

TEST(ProjectManager, LoadsOnlyLowerCaseJsonFilesThatDecodeNewestFirst)
{
    writeFile("older.json", project(kA, "Older", 100).encode());
    writeFile("newer.json", project(kB, "Newer", 200).encode());
    writeFile("broken.json", "{not json");
    writeFile("capital.JSON", project(QUuid::createUuid(), "Capital", 300).encode());
    writeFile(".hidden", project(QUuid::createUuid(), "Hidden", 400).encode());
    QJsonObject partial = QJsonDocument::fromJson(project(QUuid::createUuid(), "Partial", 500).encode()).object();
    partial.remove("linkedVoices");
    writeFile("partial.json", QJsonDocument(partial).toJson());
    FakeClock clock;
    ProjectManager m(folder(), &clock);
    EXPECT_EQ(names(m), QStringList({"Newer", "Older"}));
    EXPECT_EQ(readFile("broken.json"), "{not json") << "a file that does not read stays as it was";
    QStringList skipped;
    TestSupport::waitFor([&] {
        skipped.clear();
        for (const DebugConsole::LogEntry& e : DebugConsole::shared().logs())
            if (e.message.startsWith("Skipped the project file "))
                skipped << e.message;
        return skipped.size() >= 2;
    });
    skipped.sort();
    EXPECT_EQ(skipped, QStringList({"Skipped the project file broken.json: it could not be read",
                                    "Skipped the project file partial.json: it could not be read"}));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), 6);
}

TEST(ProjectManager, AFolderPathThatIsAFileIsReportedOnStandardOutput)
{
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FakeClock clock;
    StdoutCapture out;
    ProjectManager m(folder(), &clock);
    EXPECT_TRUE(out.text().startsWith("Failed to load projects: "));
    EXPECT_TRUE(m.projects().isEmpty());
}

TEST(ProjectManager, TwoFilesWithOneIdAreBothListedSavedFirstAndDeletedTogether)
{
    writeFile(project(kA, "", 0).fileName(), project(kA, "Named file", 200).encode());
    writeFile("copy.json", project(kA, "Copy", 100).encode());
    FakeClock clock;
    ProjectManager m(folder(), &clock);
    ASSERT_EQ(names(m), QStringList({"Named file", "Copy"}));
    m.saveProject(project(kA, "Renamed", 300));
    EXPECT_EQ(names(m), QStringList({"Renamed", "Copy"}));
    m.deleteProject(project(kA, "", 0));
    EXPECT_TRUE(m.projects().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QDir(folder()).filePath(project(kA, "", 0).fileName())));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder()).filePath("copy.json"))) << "the second file would bring the project back";
    EXPECT_TRUE(ProjectManager(folder(), &clock).projects().isEmpty());
    m.deleteProject(project(kB, "", 0)); // not there: nothing happens
}

TEST(ProjectManager, LinksKeepOneCopyAndUnlinksStampTheTime)
{
    FakeClock clock(at(900000000));
    ProjectManager m(folder(), &clock);
    m.saveProject(project(kA, "A", 100));
    m.saveProject(project(kB, "B", 200));
    const QString fileA = project(kA, "", 0).fileName();
    int changes = 0;
    QObject::connect(&m, &ProjectManager::projectsChanged, [&] { ++changes; });

    m.linkSubtitle(kItem, kA);
    EXPECT_EQ(m.projects()[0].linkedSubtitles, QList<QUuid>{kItem});
    EXPECT_EQ(m.projects()[0].updatedAt, at(900000000));
    EXPECT_EQ(names(m), QStringList({"A", "B"})) << "a link keeps the project's place";
    EXPECT_EQ(Project::decode(readFile(fileA))->linkedSubtitles, QList<QUuid>{kItem});
    EXPECT_EQ(changes, 1);

    // Linking again changes nothing and writes nothing.
    QFile::remove(QDir(folder()).filePath(fileA));
    clock.advanceSeconds(60);
    m.linkSubtitle(kItem, kA);
    EXPECT_EQ(m.projects()[0].updatedAt, at(900000000));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder()).filePath(fileA)));
    EXPECT_EQ(changes, 1);

    // Unlinking what is not there still stamps and rewrites.
    m.unlinkSubtitle(QUuid::createUuid(), kA);
    EXPECT_EQ(m.projects()[0].updatedAt, at(900000060));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder()).filePath(fileA)));

    // A list read with a duplicate loses both copies on one unlink; other lists stay.
    Project twice = m.projects()[1];
    twice.linkedSubtitles = {kItem, kA, kItem};
    twice.linkedMeetings = {kItem};
    m.saveProject(twice);
    m.unlinkSubtitle(kItem, kB);
    EXPECT_EQ(m.projects()[1].linkedSubtitles, QList<QUuid>{kA});
    EXPECT_EQ(m.projects()[1].linkedMeetings, QList<QUuid>{kItem});

    // An unknown project: nothing happens.
    const QList<Project> before = m.projects();
    m.linkSubtitle(kItem, QUuid::createUuid());
    m.unlinkSubtitle(kItem, QUuid::createUuid());
    EXPECT_EQ(m.projects(), before);

    // A new project goes last while the app runs; after a restart the newest change comes first.
    m.saveProject(project(QUuid::createUuid(), "C", 50));
    EXPECT_EQ(names(m), QStringList({"A", "B", "C"}));
    clock.advanceSeconds(60);
    m.linkMeeting(kItem, kA);
    ProjectManager again(folder(), &clock);
    EXPECT_EQ(names(again), QStringList({"A", "B", "C"}));
    clock.advanceSeconds(60);
    m.linkLibraryItem(kItem, kB);
    EXPECT_EQ(names(ProjectManager(folder(), &clock)), QStringList({"B", "A", "C"}));
}

TEST(SubtitleProjectRow, AddToProjectListsTheProjectsAndTogglesTheLink)
{
    SubtitleProject subtitle;
    SubtitleProjectRow row(subtitle);
    EXPECT_TRUE(row.contextMenu()->isEmpty()) << "no projects, no menu";

    ProjectManager& manager = ProjectManager::shared();
    manager.saveProject(project(kA, "Talks", 100));
    Project linked = project(kB, "Weekly", 200);
    linked.linkedSubtitles = {subtitle.id};
    manager.saveProject(linked);

    auto menu = row.contextMenu();
    ASSERT_EQ(menu->actions().size(), 1);
    QMenu* add = menu->actions()[0]->menu();
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(menu->actions()[0]->text(), "Add to Project");
    const QList<QAction*> entries = add->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), "Talks");
    EXPECT_FALSE(entries[0]->isChecked());
    EXPECT_EQ(entries[1]->text(), "Weekly");
    EXPECT_TRUE(entries[1]->isChecked());

    entries[1]->trigger();
    EXPECT_TRUE(manager.projects()[1].linkedSubtitles.isEmpty());
    entries[0]->trigger();
    EXPECT_EQ(manager.projects()[0].linkedSubtitles, QList<QUuid>{subtitle.id});

    // The next menu shows the new state, and the store's files hold it after a restart.
    const auto again = row.contextMenu();
    const QList<QAction*> next = again->actions()[0]->menu()->actions();
    EXPECT_TRUE(next[0]->isChecked());
    EXPECT_FALSE(next[1]->isChecked());
    const ProjectManager reread(AppPaths::dataSubfolder(QStringLiteral("Projects")));
    EXPECT_EQ(reread.projects().size(), 2);
    for (const Project& p : reread.projects())
        EXPECT_EQ(p.linkedSubtitles.contains(subtitle.id), p.id == kA) << p.name.toStdString();
}
