// Subtitle projects: their JSON form (all or nothing), derived texts and default titles; the
// store's order, updates, search and what it does with a file that does not decode; the exports
// against the golden "Demo" files, with times rounded to whole milliseconds.

#include "Platform/PrettyJson.h"
#include "Subtitles/SubtitleExport.h"
#include "Subtitles/SubtitleProject.h"
#include "Subtitles/SubtitleStorage.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
SubtitleProject project(const QString& title, SubtitleSourceType type = SubtitleSourceType::file,
                        std::optional<QString> url = std::nullopt, QList<TranscriptionSegment> segments = {})
{
    return SubtitleProject::make(QUuid::createUuid(), title, QDateTime(QDate(2025, 3, 4), QTime(15, 6, 7, 800), Qt::UTC), url, 75.9,
                                 segments, QString(), type, SubtitleProject::ProcessingState::completed, 1.0, QString());
}

SubtitleProject demo()
{
    SubtitleProject p = project(QStringLiteral("Demo"));
    p.segments = {{QUuid(QStringLiteral("11111111-2222-3333-4444-555555555555")), QStringLiteral("Hello there"), 1.5, 3.25, 1.0},
                  {QUuid(QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE")), QStringLiteral("Second line"), 3723.456, 3725.0, 1.0}};
    return p;
}

QString readFixture(const QString& name)
{
    QFile f(TestSupport::fixture(QStringLiteral("subtitles/") + name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(f.readAll());
}

QString storeFolder(const char* name) { return QDir(TestSupport::homeFolder()).filePath(QString::fromLatin1(name)); }

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
}

TEST(SubtitleProject, JsonRoundTripAndAllOrNothingDecoding)
{
    SubtitleProject p = project(QStringLiteral("Weekly talk"), SubtitleSourceType::file, QStringLiteral("file:///home/u/Talk.final.mov"),
                                {{QUuid::createUuid(), QStringLiteral("Hi"), 1.04, 3.88, 1.0}});
    const QJsonObject json = p.toJson();
    EXPECT_EQ(json.value("id").toString(), p.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(json.value("createdAt").toString(), QStringLiteral("2025-03-04T15:06:07Z"));
    const auto back = SubtitleProject::fromJson(json);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->title, p.title);
    EXPECT_EQ(back->segments, p.segments);
    EXPECT_EQ(back->sourceURL, p.sourceURL);
    EXPECT_EQ(back->createdAt, QDateTime(QDate(2025, 3, 4), QTime(15, 6, 7), Qt::UTC)); // whole seconds

    SubtitleProject live = project(QStringLiteral("Live"), SubtitleSourceType::live);
    EXPECT_FALSE(live.toJson().contains("sourceURL"));
    QJsonObject nullUrl = live.toJson();
    nullUrl.insert("sourceURL", QJsonValue::Null);
    EXPECT_FALSE(SubtitleProject::fromJson(nullUrl)->sourceURL.has_value());

    struct Broken {
        const char* what;
        std::function<void(QJsonObject&)> change;
    };
    const std::vector<Broken> broken = {
        {"no notes", [](QJsonObject& o) { o.remove("notes"); }},
        {"state done", [](QJsonObject& o) { o["processingState"] = "done"; }},
        {"state Completed", [](QJsonObject& o) { o["processingState"] = "Completed"; }},
        {"source stream", [](QJsonObject& o) { o["sourceType"] = "stream"; }},
        {"bad id", [](QJsonObject& o) { o["id"] = "not-a-uuid"; }},
        {"bad date", [](QJsonObject& o) { o["createdAt"] = "yesterday"; }},
        {"duration as text", [](QJsonObject& o) { o["sourceDuration"] = "75.9"; }},
        {"segment without confidence", [](QJsonObject& o) {
             QJsonArray segs = o["segments"].toArray();
             QJsonObject s = segs[0].toObject();
             s.remove("confidence");
             segs[0] = s;
             o["segments"] = segs;
         }},
    };
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.what);
        QJsonObject o = json;
        b.change(o);
        EXPECT_FALSE(SubtitleProject::fromJson(o).has_value());
    }
}

TEST(SubtitleProject, DerivedTextsTitlesAndFormats)
{
    struct Case {
        double seconds;
        const char* compact;
        const char* formatted;
    };
    for (const Case& c : {Case{0, "0:00", "0:00"}, Case{59.9, "0:59", "0:59"}, Case{3599.99, "59:59", "59:59"}, Case{3600, "60:00", "1:00:00"},
                          Case{3725, "62:05", "1:02:05"}, Case{36000, "600:00", "10:00:00"}}) {
        SubtitleProject p = project("x");
        p.sourceDuration = c.seconds;
        EXPECT_EQ(p.compactDuration(), QString::fromLatin1(c.compact)) << c.seconds;
        EXPECT_EQ(p.formattedDuration(), QString::fromLatin1(c.formatted)) << c.seconds;
    }
    EXPECT_EQ(project("x", SubtitleSourceType::file, QStringLiteral("file:///m/Talk.final.mov")).sourceName(), QStringLiteral("Talk.final.mov"));
    EXPECT_EQ(project("x").sourceName(), QStringLiteral("Unknown"));
    EXPECT_EQ(project("x", SubtitleSourceType::live, QStringLiteral("file:///m/a.mov")).sourceName(), QStringLiteral("System Audio"));

    const QDateTime at(QDate(2025, 3, 4), QTime(15, 6), Qt::LocalTime);
    EXPECT_EQ(SubtitleProject::defaultTitle(SubtitleSourceType::live, at), QStringLiteral("Live - Mar 4, 3:06 PM"));
    EXPECT_EQ(SubtitleProject::defaultTitle(SubtitleSourceType::file, at), QStringLiteral("Subtitles - Mar 4, 3:06 PM"));
    EXPECT_TRUE(project(QString(), SubtitleSourceType::live).title.startsWith(QStringLiteral("Live - ")));
    EXPECT_EQ(project(QStringLiteral(" ")).title, QStringLiteral(" "));

    SubtitleProject a = project("A"), b = a;
    b.title = "B";
    EXPECT_TRUE(a == b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_FALSE(project("A") == project("A"));

    EXPECT_EQ(SubtitleFormats::all(), (QList<SubtitleFormat>{SubtitleFormat::srt, SubtitleFormat::vtt, SubtitleFormat::ass, SubtitleFormat::json}));
    EXPECT_EQ(SubtitleFormats::fromRawValue("VTT"), SubtitleFormat::vtt);
    EXPECT_FALSE(SubtitleFormats::fromRawValue("vtt").has_value());
}

TEST(SubtitleStorage, KeepsNewestFirstAcrossRestartsAndSearches)
{
    const QString folder = storeFolder("store-order");
    SubtitleProject a = project(QStringLiteral("Weekly talk"), SubtitleSourceType::file, QStringLiteral("file:///m/interview.mp4"),
                                {{QUuid::createUuid(), QStringLiteral("the budget"), 0, 1, 1}, {QUuid::createUuid(), QStringLiteral("meeting"), 1, 2, 1}});
    SubtitleProject b = project(QStringLiteral("Evening"), SubtitleSourceType::live);
    {
        SubtitleStorage store(folder);
        EXPECT_TRUE(store.projects().isEmpty());
        EXPECT_TRUE(QFileInfo(folder).isDir());
        store.add(a);
        store.add(b);
        SubtitleProject renamed = a;
        renamed.title = QStringLiteral("Weekly talk, edited");
        store.update(renamed);
        store.update(project("not stored")); // nothing happens
    }
    QFile file(QDir(folder).filePath("subtitles.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("\"sourceURL\" : \"file:\\/\\/\\/m\\/interview.mp4\"")) << bytes.constData();
    EXPECT_TRUE(bytes.startsWith("[\n  {\n    \"createdAt\" : \"2025-03-04T15:06:07Z\",\n    \"id\" : "));

    SubtitleStorage store(folder);
    ASSERT_EQ(store.projects().size(), 2);
    EXPECT_EQ(store.projects()[0].id, b.id);
    EXPECT_EQ(store.projects()[1].title, QStringLiteral("Weekly talk, edited"));
    EXPECT_EQ(store.projects()[1].sourceURL, a.sourceURL); // the escaped slashes read back plain

    EXPECT_EQ(store.search(QString()).size(), 2);
    EXPECT_EQ(store.search(QStringLiteral("TALK")).size(), 1);
    EXPECT_EQ(store.search(QStringLiteral("system audio"))[0].id, b.id);
    EXPECT_EQ(store.search(QStringLiteral("interview")).size(), 1);
    EXPECT_EQ(store.search(QStringLiteral("budget")).size(), 1);
    EXPECT_TRUE(store.search(QStringLiteral("budget meeting")).isEmpty()); // not across segments
    EXPECT_TRUE(store.search(QStringLiteral(" evening")).isEmpty());       // the space is searched

    store.remove(b);
    EXPECT_EQ(store.projects().size(), 1);
    EXPECT_FALSE(store.project(b.id).has_value());
}

TEST(SubtitleStorage, AFileThatDoesNotDecodeIsSetAsideAndTheGoodProjectsStay)
{
    const QString folder = storeFolder("store-bad");
    const QString path = QDir(folder).filePath("subtitles.json");
    QJsonObject good = project(QStringLiteral("Good")).toJson();
    QJsonObject bad = project(QStringLiteral("Bad")).toJson();
    bad.remove("notes");
    const QByteArray original = QJsonDocument(QJsonArray{good, bad}).toJson();
    writeFile(path, original);

    SubtitleStorage store(folder);
    ASSERT_EQ(store.projects().size(), 1);
    EXPECT_EQ(store.projects()[0].title, QStringLiteral("Good"));
    ASSERT_TRUE(store.setAsidePath().has_value());
    QFile aside(*store.setAsidePath());
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), original); // kept byte for byte

    store.add(project(QStringLiteral("New")));
    SubtitleStorage reopened(folder);
    EXPECT_EQ(reopened.projects().size(), 2);
    EXPECT_FALSE(reopened.setAsidePath().has_value());

    // Not JSON at all: set aside too; the store starts empty.
    const QString other = storeFolder("store-garbage");
    writeFile(QDir(other).filePath("subtitles.json"), "{{{ not json");
    SubtitleStorage garbage(other);
    EXPECT_TRUE(garbage.projects().isEmpty());
    EXPECT_TRUE(garbage.setAsidePath().has_value());
}

// Earlier versions wrote the URL of a file whose name has a space with the space raw. Such a
// file loads whole (only the unreadable record is left out, and kept with the file set aside),
// and what is saved from then on is the encoded form, which loads again.
TEST(SubtitleStorage, ProjectsOfFilesWithSpacesInTheirNamesLoadAndStay)
{
    const QString folder = storeFolder("store-raw-urls");
    QFile fixture(TestSupport::fixture(QStringLiteral("subtitles/earlier-raw-urls.json")));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    writeFile(QDir(folder).filePath("subtitles.json"), fixture.readAll());
    {
        SubtitleStorage store(folder);
        ASSERT_EQ(store.projects().size(), 2);
        EXPECT_EQ(store.projects()[0].sourcePath(), QStringLiteral("/home/u/Videos/Weekly talk.mp4"));
        EXPECT_EQ(store.projects()[0].sourceName(), QStringLiteral("Weekly talk.mp4"));
        EXPECT_EQ(store.projects()[1].sourcePath(), QStringLiteral("/home/u/Music/Ünïcode & more (take 2).wav"));
        EXPECT_TRUE(store.setAsidePath().has_value()) << "the unreadable record is kept";
        store.add(project(QStringLiteral("New"), SubtitleSourceType::file, QUrl::fromLocalFile(QStringLiteral("/m/My Talk #1.mov")).toString(QUrl::FullyEncoded)));
    }
    QFile saved(QDir(folder).filePath("subtitles.json"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    EXPECT_TRUE(bytes.contains("Weekly%20talk.mp4")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("Weekly talk.mp4")) << bytes.constData();
    SubtitleStorage reopened(folder);
    ASSERT_EQ(reopened.projects().size(), 3);
    EXPECT_FALSE(reopened.setAsidePath().has_value());
    EXPECT_EQ(reopened.projects()[0].sourcePath(), QStringLiteral("/m/My Talk #1.mov"));
    EXPECT_EQ(reopened.projects()[1].sourceName(), QStringLiteral("Weekly talk.mp4"));
}

TEST(SubtitleExport, TheDemoProjectMatchesTheGoldenFiles)
{
    const SubtitleProject p = demo();
    EXPECT_EQ(SubtitleExport::srtText(p), readFixture("Demo.srt"));
    EXPECT_EQ(SubtitleExport::vttText(p), readFixture("Demo.vtt"));
    EXPECT_EQ(SubtitleExport::assText(p), readFixture("Demo.ass"));
    EXPECT_EQ(SubtitleExport::jsonText(p), readFixture("Demo.json"));

    SubtitleProject empty = project("Empty");
    EXPECT_EQ(SubtitleExport::srtText(empty), QString());
    EXPECT_EQ(SubtitleExport::vttText(empty), QStringLiteral("WEBVTT\n\n"));
    EXPECT_TRUE(SubtitleExport::assText(empty).endsWith(QStringLiteral("Effect, Text\n")));
    EXPECT_EQ(SubtitleExport::jsonText(empty), QStringLiteral("[\n\n]"));

    SubtitleProject odd = project("Odd");
    odd.segments = {{QUuid::createUuid(), QStringLiteral("one, two\nthree"), 5, 4, 1}};
    EXPECT_TRUE(SubtitleExport::assText(odd).endsWith(QStringLiteral("Dialogue: 0,0:00:05.00,0:00:04.00,Default,,0,0,0,,one, two\nthree\n")));
    EXPECT_TRUE(SubtitleExport::srtText(odd).contains(QStringLiteral("00:00:05,000 --> 00:00:04,000\none, two\nthree\n\n")));
    odd.segments[0].startTime = std::nan("");
    EXPECT_EQ(SubtitleExport::jsonText(odd), QStringLiteral("[]"));
}

TEST(SubtitleExport, TimesAreRoundedToWholeMillisecondsBeforeTheyAreCut)
{
    struct Case {
        double t;
        const char* vtt;
        const char* ass;
        const char* timeText;
    };
    for (const Case& c : {Case{2.57, "00:00:02.570", "0:00:02.57", "00:02.57"}, Case{0.5, "00:00:00.500", "0:00:00.50", "00:00.50"},
                          Case{3723.456, "01:02:03.456", "1:02:03.45", "62:03.45"}, Case{36000, "10:00:00.000", "10:00:00.00", "600:00.00"},
                          Case{59.999, "00:00:59.999", "0:00:59.99", "00:59.99"}, Case{7384.5, "02:03:04.500", "2:03:04.50", "123:04.50"},
                          Case{0.0004, "00:00:00.000", "0:00:00.00", "00:00.00"}}) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(SubtitleExport::vttTimestamp(c.t), QString::fromLatin1(c.vtt));
        QString srt = QString::fromLatin1(c.vtt);
        srt[srt.size() - 4] = QLatin1Char(',');
        EXPECT_EQ(SubtitleExport::srtTimestamp(c.t), srt);
        EXPECT_EQ(SubtitleExport::assTimestamp(c.t), QString::fromLatin1(c.ass));
        EXPECT_EQ(SubtitleExport::timeText(c.t), QString::fromLatin1(c.timeText));
    }
}

TEST(SubtitleExport, ProposesANameSavesWholeAndReveals)
{
    SubtitleProject file = project("T", SubtitleSourceType::file, QStringLiteral("file:///m/Talk.final.mov"));
    EXPECT_EQ(SubtitleExport::proposedFileName(file, SubtitleFormat::srt), QStringLiteral("Talk.final.srt"));
    EXPECT_EQ(SubtitleExport::proposedFileName(file, SubtitleFormat::json), QStringLiteral("Talk.final.json"));
    SubtitleProject live = project(QStringLiteral("Live - Mar 4, 3:06 PM"), SubtitleSourceType::live);
    EXPECT_EQ(SubtitleExport::proposedFileName(live, SubtitleFormat::ass), QStringLiteral("Live - Mar 4, 3:06 PM.ass"));
    live.title = QStringLiteral("A/B talk");
    EXPECT_EQ(SubtitleExport::proposedFileName(live, SubtitleFormat::vtt), QStringLiteral("A-B talk.vtt"));

    QString proposed, revealed;
    const QString target = QDir(TestSupport::homeFolder()).filePath("export/Demo.srt");
    QDir().mkpath(QFileInfo(target).path());
    const auto saved = SubtitleExport::exportProject(demo(), SubtitleFormat::srt, [&](const QString& p) -> std::optional<QString> {
        proposed = p;
        return target;
    }, [&](const QString& p) { revealed = p; });
    EXPECT_TRUE(proposed.endsWith(QStringLiteral("/Subtitles/Demo.srt"))) << proposed.toStdString();
    EXPECT_EQ(saved, std::optional<QString>(target));
    EXPECT_EQ(revealed, target);
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), readFixture("Demo.srt"));

    revealed.clear();
    EXPECT_FALSE(SubtitleExport::exportProject(demo(), SubtitleFormat::srt, [](const QString&) { return std::nullopt; },
                                               [&](const QString& p) { revealed = p; }).has_value());
    EXPECT_TRUE(revealed.isEmpty());
}

TEST(PrettyJson, WritesTheStoreLayout)
{
    const QJsonObject o{{"b", 1.5}, {"a", QJsonArray{}}, {"c", "x/y"}, {"d", QJsonObject{}}};
    EXPECT_EQ(QString::fromUtf8(PrettyJson::write(o)),
              QStringLiteral("{\n  \"a\" : [\n\n  ],\n  \"b\" : 1.5,\n  \"c\" : \"x\\/y\",\n  \"d\" : {\n\n  }\n}"));
    EXPECT_EQ(PrettyJson::number(3723.456), QStringLiteral("3723.456"));
    EXPECT_EQ(PrettyJson::number(2.0), QStringLiteral("2"));
}
