// The save notice's flag: raised with the saved file, taken down 5 seconds after the newest save.
// Default names, auto-saved transcripts (one second apart or not) and the save dialog's request.

#include "Base/FileSaveManager.h"
#include "Platform/Clock.h"
#include "Platform/SharedRegistry.h"
#include "TestSupport.h"
#include "FakeClock.h"

#include <QFile>
#include <QFileInfo>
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

TEST(FileSaveManager, DefaultNamesAutoSavesAndTheSaveDialog)
{
    const QDateTime at(QDate(2025, 3, 3), QTime(14, 5, 9));
    FileSaveManager files(TestSupport::homeFolder() + "/Quorvel", [at] { return at; });
    // Default names: the source's name without its last extension, else the name, else "file".
    EXPECT_EQ(files.defaultFileName(std::nullopt, QString(), "txt"), "file_2025-03-03_14-05-09.txt");
    EXPECT_EQ(files.defaultFileName(QString("/media/Lecture 3.final.mp4"), "ignored", "srt"), "Lecture 3.final_2025-03-03_14-05-09.srt");
    EXPECT_EQ(files.directory(FileSaveManager::FileKind::voiceover), TestSupport::homeFolder() + "/Quorvel/Voiceovers");

    // Two auto-saves within one second keep both: the second gets a numbered name.
    const auto first = files.autoSaveTranscript("first words");
    const auto second = files.autoSaveTranscript("second words");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(QFileInfo(*first).fileName(), "file_2025-03-03_14-05-09.txt");
    EXPECT_EQ(QFileInfo(*second).fileName(), "file_2025-03-03_14-05-09_2.txt");
    QFile read(*first);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), "first words");
    EXPECT_FALSE(QFileInfo(*second).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)) << "the user's eyes only";
    EXPECT_EQ(files.lastSavedURL(), second);
    EXPECT_EQ(QFileInfo(*files.autoSaveTranscript("x", QString("/media/talk.m4a"))).fileName(), "talk_2025-03-03_14-05-09.txt");
    // A folder that cannot be made: nothing written, none returned.
    QFile blocker(TestSupport::homeFolder() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(files.autoSaveTranscript("y", std::nullopt, TestSupport::homeFolder() + "/blocker/inside"));

    // The save dialog opens in the kind's folder with the name and the extension's type.
    std::optional<FileSaveManager::SaveRequest> asked;
    std::optional<QString> answer = TestSupport::homeFolder() + "/chosen.srt";
    files.setSavePanel([&](const FileSaveManager::SaveRequest& r) {
        asked = r;
        return answer;
    });
    std::optional<std::optional<QString>> done;
    files.saveText("1\n00:00:00,000 --> 00:00:01,000\nHi\n", FileSaveManager::FileKind::subtitle, "talk", "srt", [&](auto path) { done = path; });
    ASSERT_TRUE(asked && done);
    EXPECT_EQ(asked->title, "Save File");
    EXPECT_EQ(asked->folder, TestSupport::homeFolder() + "/Quorvel/Subtitles");
    EXPECT_EQ(asked->proposedName, "talk.srt");
    EXPECT_TRUE(asked->filter.contains("*.srt")) << asked->filter.toStdString();
    EXPECT_EQ(*done, answer);
    EXPECT_EQ(files.lastSavedURL(), answer);
    EXPECT_FALSE(files.showSaveSuccess()) << "saving through the dialog raises no notice";
    // An extension of no known type is offered as plain text.
    EXPECT_TRUE(FileSaveManager::filterFor("qqqzzz").contains("*.txt"));
    // Cancelled: none, nothing changes.
    answer.reset();
    done.reset();
    files.saveText("x", FileSaveManager::FileKind::transcript, "dictation", "txt", [&](auto path) { done = path; });
    ASSERT_TRUE(done);
    EXPECT_FALSE(done->has_value());
    EXPECT_EQ(files.lastSavedURL(), std::optional<QString>(TestSupport::homeFolder() + "/chosen.srt"));
    // A path that cannot be written: none, logged, the last saved file stays.
    answer = TestSupport::homeFolder() + "/blocker/cannot.txt";
    files.saveText("x", FileSaveManager::FileKind::transcript, "dictation", "txt", [&](auto path) { done = path; });
    EXPECT_FALSE(done->has_value());
    EXPECT_EQ(files.lastSavedURL(), std::optional<QString>(TestSupport::homeFolder() + "/chosen.srt"));
}
