#include "AppStateFixture.h"

#include "Platform/JsonCodec.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

namespace {
QString dataFolder() { return TestSupport::homeFolder() + "/data/Halcyra"; }

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

ClonedVoice clonedVoice(const QUuid& id, const QString& name)
{
    ClonedVoice v;
    v.id = id;
    v.name = name;
    v.createdAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    v.sampleRate = 24000;
    v.durationSeconds = 7.5;
    v.preferredEngine = VoiceCloneEngine::chatterboxFull;
    return v;
}

QString fileFor(const QString& folder, const QUuid& id) { return folder + "/" + JsonCodec::uuidText(id) + ".json"; }
}

TEST(VoiceStore, LoadingSkipsBadFilesAndKeepsTheGoodOnes)
{
    const QString voices = dataFolder() + "/Voices";
    const QString designed = dataFolder() + "/DesignedVoices";
    const QUuid goodId = QUuid::createUuid();
    const QUuid otherId = QUuid::createUuid();
    writeFile(fileFor(voices, goodId), JsonCodec::encode(clonedVoice(goodId, "Me").toJson()));
    writeFile(voices + "/broken.json", "{ not json");
    writeFile(voices + "/missing-rate.json", R"({"id":"6F1C0A52-57A8-4A4E-9D36-1F6F3CFB2A10","name":"x","createdAt":1,"durationSeconds":1,"isDefault":false,"preferredEngine":"chatterbox-turbo"})");
    writeFile(voices + "/bad-engine.json", R"({"id":"6F1C0A52-57A8-4A4E-9D36-1F6F3CFB2A10","name":"x","createdAt":1,"sampleRate":1,"durationSeconds":1,"isDefault":false,"preferredEngine":"xtts"})");
    writeFile(voices + "/" + JsonCodec::uuidText(otherId) + ".JSON", JsonCodec::encode(clonedVoice(otherId, "Upper").toJson()));
    writeFile(voices + "/" + JsonCodec::uuidText(otherId) + "_reference.wav", "RIFF");
    writeFile(voices + "/notes.txt", "hello");
    QDir().mkpath(voices + "/folder.json"); // a folder is no voice file
    // A designed voice written by hand in lower case with null extras still loads; the id keeps its form.
    const QUuid designedId("{a3bb189e-8bf9-3888-9912-ace4e6543002}");
    writeFile(designed + "/whatever.json",
              R"({"id":"a3bb189e-8bf9-3888-9912-ace4e6543002","name":"Deep","description":"A deep voice","createdAt":757382400.5,"extra":null})");
    writeFile(designed + "/empty.json", "");

    AppStateWorld world;
    AppState& s = world.make();
    ASSERT_EQ(s.voiceLibrary().clonedVoices().size(), 1);
    EXPECT_EQ(s.voiceLibrary().clonedVoices()[0].id, goodId);
    EXPECT_EQ(s.voiceLibrary().clonedVoices()[0].preferredEngine, VoiceCloneEngine::chatterboxFull);
    EXPECT_FALSE(s.voiceLibrary().clonedVoices()[0].referenceAudioPath.has_value());
    ASSERT_EQ(s.voiceLibrary().designedVoices().size(), 1);
    EXPECT_EQ(s.voiceLibrary().designedVoices()[0].id, designedId);
    EXPECT_EQ(JsonCodec::uuidText(s.voiceLibrary().designedVoices()[0].id), QString("A3BB189E-8BF9-3888-9912-ACE4E6543002"));
    EXPECT_EQ(s.voiceLibrary().designedVoices()[0].createdAt, JsonCodec::dateFromReference(757382400.5));
    // Nothing was rewritten or removed.
    EXPECT_TRUE(QFile::exists(voices + "/broken.json"));
}

TEST(VoiceStore, MissingFoldersLoadNothingAndCreateNothing)
{
    AppStateWorld world;
    AppState& s = world.make();
    EXPECT_TRUE(s.voiceLibrary().clonedVoices().isEmpty());
    EXPECT_TRUE(s.voiceLibrary().designedVoices().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(s.voiceLibrary().clonedVoicesFolder()));
    EXPECT_FALSE(QFileInfo::exists(s.voiceLibrary().designedVoicesFolder()));

    // The first save creates the folder; the file is named by the upper-case id.
    DesignedVoice v{QUuid::createUuid(), "Calm", "calm and slow", QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC)};
    s.voiceLibrary().saveDesignedVoice(v);
    QFile f(fileFor(s.voiceLibrary().designedVoicesFolder(), v.id));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject o = *JsonCodec::decodeObject(f.readAll());
    EXPECT_EQ(o.keys(), QStringList({"createdAt", "description", "id", "name"}));
    EXPECT_EQ(o.value("id").toString(), JsonCodec::uuidText(v.id));
    EXPECT_DOUBLE_EQ(o.value("createdAt").toDouble(), JsonCodec::referenceSeconds(v.createdAt));

    // Saved and loaded again, it keeps its id and its file name.
    AppStateWorld again;
    AppState& next = again.make();
    ASSERT_EQ(next.voiceLibrary().designedVoices().size(), 1);
    EXPECT_EQ(next.voiceLibrary().designedVoices()[0].id, v.id);
    EXPECT_EQ(next.voiceLibrary().designedVoices()[0].description, QString("calm and slow"));
}

TEST(VoiceStore, AFolderPathThatIsAFileIsReportedOnStdoutOnly)
{
    writeFile(dataFolder() + "/Voices", "a file where the folder should be");
    AppStateWorld world;
    StdoutCapture out;
    AppState& s = world.make();
    EXPECT_TRUE(out.text().contains("Failed to load cloned voices: "));
    EXPECT_TRUE(s.voiceLibrary().clonedVoices().isEmpty());
    EXPECT_TRUE(world.logs().isEmpty());
}

TEST(VoiceStore, UpdatingAndDeletingDesignedVoices)
{
    AppStateWorld world;
    AppState& s = world.make();
    DesignedVoice a{QUuid::createUuid(), "A", "first", QDateTime::currentDateTimeUtc()};
    DesignedVoice b{QUuid::createUuid(), "B", "second", QDateTime::currentDateTimeUtc()};
    s.voiceLibrary().setDesignedVoices({a, b});
    s.voiceLibrary().saveDesignedVoice(a);
    s.voiceLibrary().saveDesignedVoice(b);

    QSignalSpy spy(&s.voiceLibrary(), &VoiceLibrary::designedVoicesChanged);
    DesignedVoice renamed = a;
    renamed.name = "A, renamed";
    s.voiceLibrary().updateDesignedVoice(renamed);
    EXPECT_EQ(spy.size(), 1); // a change of a field of an equal-by-id voice is still published
    EXPECT_EQ(s.voiceLibrary().designedVoices()[0].name, QString("A, renamed"));
    QFile f(fileFor(s.voiceLibrary().designedVoicesFolder(), a.id));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(DesignedVoice::decode(f.readAll())->name, QString("A, renamed"));

    // A voice that is not in the list is not written.
    DesignedVoice stranger{QUuid::createUuid(), "C", "third", QDateTime::currentDateTimeUtc()};
    s.voiceLibrary().updateDesignedVoice(stranger);
    EXPECT_FALSE(QFile::exists(fileFor(s.voiceLibrary().designedVoicesFolder(), stranger.id)));
    EXPECT_EQ(s.voiceLibrary().designedVoices().size(), 2);

    s.voiceLibrary().deleteDesignedVoice(a);
    EXPECT_EQ(s.voiceLibrary().designedVoices().size(), 1);
    EXPECT_FALSE(QFile::exists(fileFor(s.voiceLibrary().designedVoicesFolder(), a.id)));
    EXPECT_TRUE(QFile::exists(fileFor(s.voiceLibrary().designedVoicesFolder(), b.id)));
}

TEST(VoiceStore, DeletingAClonedVoiceRemovesOnlyItsFilesInsideTheVoiceFolders)
{
    const QString voices = dataFolder() + "/Voices";
    const QUuid id = QUuid::createUuid();
    ClonedVoice voice = clonedVoice(id, "Me");
    voice.referenceAudioPath = voices + "/" + JsonCodec::uuidText(id) + "_reference.wav"; // already removed
    voice.embeddingPath = voices + "/" + JsonCodec::uuidText(id) + "_embedding.bin";
    writeFile(voice.embeddingPath.value(), "emb");
    writeFile(fileFor(voices, id), JsonCodec::encode(voice.toJson()));
    // The same voice copied in by hand under another name.
    writeFile(voices + "/copy.json", JsonCodec::encode(voice.toJson()));
    const QUuid otherId = QUuid::createUuid();
    writeFile(fileFor(voices, otherId), JsonCodec::encode(clonedVoice(otherId, "Other").toJson()));

    AppStateWorld world;
    AppState& s = world.make();
    ASSERT_EQ(s.voiceLibrary().clonedVoices().size(), 3);
    s.voiceLibrary().deleteClonedVoice(voice);
    ASSERT_EQ(s.voiceLibrary().clonedVoices().size(), 1);
    EXPECT_EQ(s.voiceLibrary().clonedVoices()[0].id, otherId);
    EXPECT_FALSE(QFile::exists(fileFor(voices, id)));
    EXPECT_FALSE(QFile::exists(voice.embeddingPath.value()));
    EXPECT_TRUE(QFile::exists(voices + "/copy.json")); // only the file named by the id goes
    EXPECT_TRUE(QFile::exists(fileFor(voices, otherId)));
}

TEST(VoiceStore, PathsOutsideTheVoiceFoldersAreNeverDeleted)
{
    const QString voices = dataFolder() + "/Voices";
    const QString home = TestSupport::homeFolder();
    writeFile(home + "/precious.txt", "keep me");
    writeFile(dataFolder() + "/settings-like.json", "keep me too");
    QDir().mkpath(voices);
    QFile::link(home, voices + "/escape"); // a link inside the folder pointing out of it

    const std::vector<QString> outside = {
        home + "/precious.txt",
        voices + "/../settings-like.json",
        voices + "/escape/precious.txt",
        "precious.txt", // relative
    };
    for (const QString& path : outside) {
        SCOPED_TRACE(path.toStdString());
        AppStateWorld world;
        AppState& s = world.make();
        ClonedVoice voice = clonedVoice(QUuid::createUuid(), "Evil");
        voice.referenceAudioPath = path;
        voice.embeddingPath = path;
        s.voiceLibrary().setClonedVoices({voice});
        StdoutCapture out;
        s.voiceLibrary().deleteClonedVoice(voice);
        EXPECT_TRUE(out.text().contains("Not deleting a voice file outside the voices folders"));
        EXPECT_TRUE(s.voiceLibrary().clonedVoices().isEmpty());
    }
    EXPECT_TRUE(QFile::exists(home + "/precious.txt"));
    EXPECT_TRUE(QFile::exists(dataFolder() + "/settings-like.json"));
}

TEST(VoiceTypes, JsonFormsAndIdentity)
{
    // ClonedVoice: optional keys left out when absent; null reads as none; a missing required key fails.
    ClonedVoice v = clonedVoice(QUuid("{6f1c0a52-57a8-4a4e-9d36-1f6f3cfb2a10}"), "Me");
    const QJsonObject o = v.toJson();
    EXPECT_FALSE(o.contains("referenceText"));
    EXPECT_FALSE(o.contains("embeddingPath"));
    EXPECT_EQ(o.value("id").toString(), QString("6F1C0A52-57A8-4A4E-9D36-1F6F3CFB2A10"));
    EXPECT_EQ(o.value("preferredEngine").toString(), QString("chatterbox-full"));
    QJsonObject withNull = o;
    withNull.insert("referenceText", QJsonValue::Null);
    EXPECT_FALSE(ClonedVoice::fromJson(withNull)->referenceText.has_value());
    QJsonObject wrongType = o;
    wrongType.insert("embeddingPath", 5);
    EXPECT_FALSE(ClonedVoice::fromJson(wrongType).has_value());
    QJsonObject noRate = o;
    noRate.remove("sampleRate");
    EXPECT_FALSE(ClonedVoice::fromJson(noRate).has_value());

    // VoiceOption: ids by prefix; equality by payload; user voices by id.
    ClonedVoice renamed = v;
    renamed.name = "Other name";
    EXPECT_EQ(VoiceOption::cloned(v), VoiceOption::cloned(renamed));
    EXPECT_EQ(qHash(VoiceOption::cloned(v)), qHash(VoiceOption::cloned(renamed)));
    EXPECT_NE(VoiceOption::system("en", "A"), VoiceOption::system("en", "B"));
    EXPECT_EQ(VoiceOption::system("en", "A").id(), VoiceOption::system("en", "B").id());
    DesignedVoice d{v.id, "D", "d", QDateTime::currentDateTimeUtc()};
    EXPECT_NE(VoiceOption::cloned(v), VoiceOption::designed(d));
    EXPECT_EQ(VoiceOption::designed(d).id(), QString("designed:6F1C0A52-57A8-4A4E-9D36-1F6F3CFB2A10"));
    EXPECT_EQ(VoiceOption::supertonic3("F1", "F1").id(), QString("supertonic3:F1"));
    EXPECT_EQ(VoiceOption::qwen3("ryan", "Ryan").engineName(), QString("Qwen3 AI"));
}
