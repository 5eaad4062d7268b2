// The sync monitor on the file-backed key-value store: another process rewriting the sync file
// is an import, a write of ours an export; only good ones move their times; the check reads the
// file.

#include "Platform/CloudKeyValueStore.h"
#include "UI/Settings/CloudSyncMonitor.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include "SettingsWorld.h"
#include "FakeClock.h"

namespace {
struct SyncWorld {
    SettingsStore settings;
    FakeClock clock;
    QString path = TestSupport::homeFolder() + "/CloudKV/store.json";
    CloudKeyValueStore store{path};
    CloudSyncMonitor monitor{settings, clock, &store};

    /// Another process replaces the file whole, as the store itself does.
    void rewriteFromAnotherProcess(const QByteArray& json)
    {
        QProcess sh;
        sh.start("sh", {"-c", "printf '%s' \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"", "sh", QString::fromUtf8(json), path});
        ASSERT_TRUE(sh.waitForFinished(10000));
        ASSERT_EQ(sh.exitCode(), 0);
    }
};
}

TEST(CloudSyncMonitor, StoredTimesAreReadAtStartAndNothingElse)
{
    SettingsStore settings;
    FakeClock clock;
    {
        CloudSyncMonitor fresh(settings, clock, nullptr);
        EXPECT_FALSE(fresh.lastImportDate());
        EXPECT_FALSE(fresh.lastExportDate());
        EXPECT_FALSE(fresh.lastEventError());
        EXPECT_FALSE(fresh.probeResult());
    }
    settings.setDouble("cloudSyncLastImport", 1700000000);
    settings.setString("cloudSyncLastExport", "yesterday");
    CloudSyncMonitor monitor(settings, clock, nullptr);
    EXPECT_EQ(monitor.lastImportDate(), QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC));
    EXPECT_FALSE(monitor.lastExportDate());
}

TEST(CloudSyncMonitor, AnotherProcessRewritingTheFileIsAnImportAndOurWriteAnExport)
{
    SyncWorld w;
    w.store.setString("userName", "Ada");
    EXPECT_EQ(w.monitor.lastExportDate(), w.clock.now());
    EXPECT_EQ(w.settings.doubleValue("cloudSyncLastExport"), w.clock.now().toMSecsSinceEpoch() / 1000.0);
    EXPECT_FALSE(w.monitor.lastImportDate());
    w.clock.advance(std::chrono::minutes(5));
    w.rewriteFromAnotherProcess(R"({"userName":"Ada","SyncedSnippets_v1":"[]"})");
    ASSERT_TRUE(TestSupport::waitFor([&] { return w.monitor.lastImportDate().has_value(); }, std::chrono::seconds(20)));
    EXPECT_EQ(w.monitor.lastImportDate(), w.clock.now());
    EXPECT_FALSE(w.monitor.lastEventError());
}

TEST(CloudSyncMonitor, AFailedWriteOrReadShowsItsErrorAndMovesNoTime)
{
    SettingsStore settings;
    FakeClock clock;
    // A folder that is a regular file: the sync file can't be written below it.
    const QString blocker = TestSupport::homeFolder() + "/not-a-folder";
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    CloudKeyValueStore store(blocker + "/store.json");
    CloudSyncMonitor monitor(settings, clock, &store);
    store.setString("userName", "Ada");
    EXPECT_FALSE(monitor.lastExportDate());
    EXPECT_FALSE(settings.contains("cloudSyncLastExport"));
    ASSERT_TRUE(monitor.lastEventError());
    EXPECT_FALSE(monitor.lastEventError()->isEmpty());

    SyncWorld w;
    w.store.setString("userName", "Ada");
    const auto exported = w.monitor.lastExportDate();
    w.clock.advance(std::chrono::minutes(1));
    w.rewriteFromAnotherProcess("{broken");
    ASSERT_TRUE(TestSupport::waitFor([&] { return w.monitor.lastEventError().has_value(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(w.monitor.lastImportDate());
    EXPECT_EQ(w.monitor.lastExportDate(), exported);
    // The next good event clears the error.
    w.store.setString("userName", "Grace");
    EXPECT_FALSE(w.monitor.lastEventError());
    EXPECT_EQ(w.monitor.lastExportDate(), w.clock.now());
}

TEST(CloudSyncMonitor, TheCheckReadsTheSyncFile)
{
    SyncWorld w;
    w.monitor.checkSyncNow();
    EXPECT_FALSE(w.monitor.isChecking());
    EXPECT_FALSE(w.monitor.probeOK());
    EXPECT_TRUE(w.monitor.probeResult()->startsWith("No sync file yet")) << w.monitor.probeResult()->toStdString();

    w.store.setString("someOtherApp.key", "x");
    w.monitor.checkSyncNow();
    EXPECT_FALSE(w.monitor.probeOK());
    EXPECT_TRUE(w.monitor.probeResult()->contains("no Quorvel data")) << w.monitor.probeResult()->toStdString();

    w.store.setString("SyncedDictionary_v1", "[]");
    w.monitor.checkSyncNow();
    EXPECT_TRUE(w.monitor.probeOK());
    EXPECT_TRUE(w.monitor.probeResult()->startsWith("Connected")) << w.monitor.probeResult()->toStdString();
    EXPECT_EQ(w.monitor.containerID(), w.path);

    CloudSyncMonitor off(w.settings, w.clock, nullptr);
    off.checkSyncNow();
    EXPECT_FALSE(off.probeOK());
    EXPECT_TRUE(off.containerID().isEmpty());
}
