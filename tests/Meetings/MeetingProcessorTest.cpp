// The meeting pipeline's start and stop without a working capture: a failed start stores no
// meeting and passes the recorder's error on unchanged; a stop without a current meeting
// fails before touching the recorder.

#include "Meetings/MeetingProcessor.h"
#include "Meetings/MeetingStorage.h"
#include "TestSupport.h"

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

    const auto started = processor.startMeeting();
    ASSERT_FALSE(started.has_value());
    ASSERT_TRUE(std::holds_alternative<MeetingRecorder::Error>(started.error()));
    EXPECT_EQ(MeetingProcessor::description(started.error()), MeetingRecorder::description(std::get<MeetingRecorder::Error>(started.error())));
    EXPECT_TRUE(storage.meetings().isEmpty());
    EXPECT_FALSE(processor.currentMeeting().has_value());
    EXPECT_FALSE(recorder.isRecording());
}
