// The save notice's flag: raised with the saved file, taken down 5 seconds after the newest save.

#include "Base/FileSaveManager.h"
#include "Platform/Clock.h"
#include "Platform/SharedRegistry.h"
#include "TestSupport.h"
#include "FakeClock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(FileSaveManager, TheSaveNoticeShowsForFiveSecondsAfterTheNewestSave)
{
    auto owned = std::make_unique<FakeClock>();
    FakeClock& clock = *owned;
    SharedRegistry::install<Clock>(std::move(owned));
    FileSaveManager files(TestSupport::homeFolder() + "/Quorvel");
    int changes = 0;
    QObject::connect(&files, &FileSaveManager::showSaveSuccessChanged, [&] { ++changes; });
    EXPECT_FALSE(files.showSaveSuccess());

    files.announceSaved("/saved/first.txt");
    EXPECT_TRUE(files.showSaveSuccess());
    EXPECT_EQ(files.lastSavedURL(), std::optional<QString>("/saved/first.txt"));
    clock.advance(4s);
    files.announceSaved("/saved/second.txt"); // the notice stays up, now for the second file
    EXPECT_EQ(files.lastSavedURL(), std::optional<QString>("/saved/second.txt"));
    clock.advance(2s); // the first save's 5 seconds are over, the second's are not
    EXPECT_TRUE(files.showSaveSuccess());
    clock.advance(3s + 100ms);
    EXPECT_FALSE(files.showSaveSuccess());
    EXPECT_EQ(changes, 2); // raised once, lowered once
}
