// The meeting pipeline's start and stop without a working capture: a start whose sound does not
// open leaves no meeting stored and passes the recorder's error on unchanged; a stop without a
// current meeting fails before touching the recorder; a start whose file cannot be made says why.

#include "Meetings/MeetingProcessor.h"
#include "Meetings/MeetingStorage.h"
#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(MeetingProcessor, FailuresLeaveTheStoreAsItWas)
{
    MeetingRecorder::Dependencies c;
    c.outputFolder = TestSupport::homeFolder() + "/Recordings";
    c.sources.microphone = "no_such_source_for_this_test";
    c.sources.systemAudio = "no_such_monitor_for_this_test";
    c.appDetector = std::make_shared<MeetingAppDetector>([] { return QList<MeetingAppDetector::Process>(); },
                                                         [] { return std::optional<MeetingAppDetector::Frontmost>(); });
    MeetingRecorder recorder(c);
    MeetingStorage storage(TestSupport::homeFolder() + "/Data");
    MeetingProcessor processor(recorder, storage);

    const auto stopped = processor.stopMeeting();
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(MeetingProcessor::description(stopped.error()), "No active meeting");

    std::optional<std::pair<QUuid, MeetingProcessor::Failure>> failed;
    QObject::connect(&processor, &MeetingProcessor::meetingStartFailed,
                     [&](const QUuid& id, const MeetingProcessor::Failure& failure) { failed.emplace(id, failure); });
    const auto started = processor.startMeeting();
    ASSERT_TRUE(started.has_value()) << "the start waited for the sound server";
    ASSERT_TRUE(processor.currentMeeting().has_value());
    const QUuid id = processor.currentMeeting()->id;
    ASSERT_TRUE(TestSupport::waitFor([&] { return failed.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(failed->first, id);
    ASSERT_TRUE(std::holds_alternative<MeetingRecorder::Error>(failed->second));
    EXPECT_EQ(std::get<MeetingRecorder::Error>(failed->second), MeetingRecorder::Error::noScreenRecordingPermission);
    EXPECT_EQ(MeetingProcessor::description(failed->second), MeetingRecorder::description(MeetingRecorder::Error::noScreenRecordingPermission));
    EXPECT_TRUE(storage.meetings().isEmpty());
    EXPECT_FALSE(processor.currentMeeting().has_value());
    EXPECT_FALSE(recorder.isRecording());
}

TEST(MeetingProcessor, AStartThatCannotMakeItsFileSaysWhy)
{
    // The recordings' folder is a file: the recording file cannot be made there.
    const QString folder = TestSupport::homeFolder() + "/NotAFolder";
    QFile file(folder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    MeetingRecorder::Dependencies c;
    c.outputFolder = folder;
    c.appDetector = std::make_shared<MeetingAppDetector>([] { return QList<MeetingAppDetector::Process>(); },
                                                         [] { return std::optional<MeetingAppDetector::Frontmost>(); });
    MeetingRecorder recorder(c);
    MeetingStorage storage(TestSupport::homeFolder() + "/Data");
    MeetingProcessor processor(recorder, storage);

    const auto started = processor.startMeeting();
    ASSERT_FALSE(started.has_value());
    // The writer's reason (for a library that is not installed: which package to install), not
    // only that the file could not be made.
    const QString said = MeetingProcessor::description(started.error());
    const QString generic = MeetingRecorder::description(MeetingRecorder::Error::fileCreationFailed);
    EXPECT_TRUE(said.startsWith(generic + ": ")) << said.toStdString();
    EXPECT_GT(said.size(), generic.size() + 2) << said.toStdString();
    EXPECT_TRUE(storage.meetings().isEmpty());
    EXPECT_FALSE(processor.currentMeeting().has_value());
}
