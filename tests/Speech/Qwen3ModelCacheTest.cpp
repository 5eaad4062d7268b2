// The Qwen3 model cache checks on folder fixtures, the download monitor's texts and the text
// preparation before synthesis.

#include "Models/HubTestServer.h"
#include "Speech/Qwen3TTSEngine.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
void touch(const QString& path, qsizetype bytes = 1)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
}
}

TEST(Qwen3ModelCache, CompletenessAndStaleFolders)
{
    const QString repo = *Qwen3TTSEngine::repositoryOf("base-1.7b");
    EXPECT_EQ(repo, "mlx-community/Qwen3-TTS-12Hz-1.7B-Base-bf16");
    const QString folder = Qwen3TTSEngine::modelCacheDirectory(repo);
    EXPECT_TRUE(folder.endsWith("/mlx-community_Qwen3-TTS-12Hz-1.7B-Base-bf16"));
    EXPECT_FALSE(Qwen3TTSEngine::isModelDownloaded("unknown"));
    EXPECT_FALSE(Qwen3TTSEngine::isModelDownloaded("base-1.7b"));
    touch(folder + "/config.json");
    EXPECT_FALSE(Qwen3TTSEngine::isModelDownloaded("base-1.7b")); // no weights
    touch(folder + "/model.safetensors", 20000);
    EXPECT_TRUE(Qwen3TTSEngine::isModelDownloaded("base-1.7b"));

    // Without speech_tokenizer/ the folder is stale and goes.
    EXPECT_EQ(Qwen3TTSEngine::verifySpeechTokenizer(repo), QString("Failed to load Qwen3 TTS model: Speech tokenizer not downloaded — incomplete cache"));
    EXPECT_TRUE(Qwen3TTSEngine::clearStaleCache(repo));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(Qwen3TTSEngine::clearStaleCache(repo)); // nothing there: nothing happens

    touch(folder + "/speech_tokenizer/readme.txt");
    EXPECT_EQ(Qwen3TTSEngine::verifySpeechTokenizer(repo), QString("Failed to load Qwen3 TTS model: Speech tokenizer weights missing — incomplete cache"));
    touch(folder + "/speech_tokenizer/model.safetensors", 30000);
    EXPECT_FALSE(Qwen3TTSEngine::verifySpeechTokenizer(repo).has_value());
    EXPECT_FALSE(Qwen3TTSEngine::clearStaleCache(repo));
    touch(folder + "/.hidden", 5000);
    EXPECT_EQ(Qwen3TTSEngine::directorySize(folder), 1 + 30000); // readme and weights; .hidden left out
}

TEST(Qwen3ModelCache, DownloadMonitorTexts)
{
    struct Case {
        qint64 size;
        QString status;
        double progress;
    };
    const qint64 expected = Qwen3TTSEngine::approximateModelSize("base-1.7b");
    const QList<Case> cases = {
        {0, "Downloading Qwen3 model (~1430 MB)...", 0.0},
        {9999, "Downloading Qwen3 model (~1430 MB)...", 9999.0 / expected},
        {750000000, "Downloading... 715/1430 MB", 0.5},
        {1400000000, "Loading model into memory...", 0.9},
    };
    for (const Case& c : cases) {
        const auto [status, progress] = Qwen3TTSEngine::downloadStatus(c.size, expected);
        EXPECT_EQ(status, c.status) << c.size;
        EXPECT_DOUBLE_EQ(progress, c.progress) << c.size;
    }
    EXPECT_EQ(Qwen3TTSEngine::approximateModelSize("base-0.6b") / 1048576, 619);
}

TEST(Qwen3ModelCache, TextPreparation)
{
    EXPECT_EQ(Qwen3TTSEngine::prepareText("## Title\n\nSee **[the guide](g.md)** now!\n\nNext <b>"), "Title. See the guide now. Next b");
    EXPECT_EQ(Qwen3TTSEngine::prepareText("a_b `code` ~x^"), "a_b code x");
}

TEST(Qwen3ModelCache, MergesFileIsFetchedOnlyWhenTheTokenizerIsMissing)
{
    HubTestServer hub;
    ASSERT_TRUE(hub.listen());
    const QString repo = *Qwen3TTSEngine::repositoryOf("voicedesign-1.7b");
    const QString folder = Qwen3TTSEngine::modelCacheDirectory(repo);
    auto ensure = [&] {
        std::optional<bool> added;
        Qwen3TTSEngine::ensureMergesFile(repo, [&](bool a) { added = a; }, hub.baseUrl());
        EXPECT_TRUE(TestSupport::waitFor([&] { return added.has_value(); }));
        return added.value_or(false);
    };
    EXPECT_FALSE(ensure()); // no cache folder: nothing to supplement
    EXPECT_EQ(hub.requestCount(), 0);

    QDir().mkpath(folder);
    EXPECT_FALSE(ensure()); // 404 from the hub
    EXPECT_EQ(hub.requestCount("/resolve/main/merges.txt"), 1);
    EXPECT_FALSE(QFile::exists(folder + "/merges.txt"));

    hub.addFile(repo, "merges.txt", QByteArray(4096, 'm'));
    EXPECT_TRUE(ensure());
    EXPECT_EQ(QFileInfo(folder + "/merges.txt").size(), 4096);
    EXPECT_FALSE(ensure()); // already there: no request
    EXPECT_EQ(hub.requestCount("/resolve/main/merges.txt"), 2);

    QFile::remove(folder + "/merges.txt");
    touch(folder + "/tokenizer.json");
    EXPECT_FALSE(ensure()); // tokenizer.json is enough
    EXPECT_EQ(hub.requestCount("/resolve/main/merges.txt"), 2);
}
