// The plain rules of the meeting screens, as tables: the clock, the percentage and the meters,
// the status marks, the recent strip, the routing of "Ask AI" requests and the display of a
// model's answer, the speaker-count clamps, the proposed file names and the import refusals.

#include "UI/Meetings/MeetingScreenRules.h"

#include <gtest/gtest.h>

namespace R = MeetingScreenRules;

TEST(MeetingScreenRules, ClockPercentageAndMeters)
{
    const std::pair<double, const char*> clock[] = {{0, "00:00:00"}, {59.9, "00:00:59"}, {3725.9, "01:02:05"}, {360000, "100:00:00"},
                                                    {-3, "00:00:00"}, {std::nan(""), "00:00:00"}};
    for (const auto& [seconds, text] : clock)
        EXPECT_EQ(R::formatElapsedTime(seconds), text) << seconds;
    const std::pair<double, const char*> percent[] = {{0.426, "42%"}, {0.999, "99%"}, {1.0, "100%"}, {0, "0%"}, {0.29, "28%"}};
    for (const auto& [progress, text] : percent)
        EXPECT_EQ(R::percentText(progress), text) << progress;
    EXPECT_FALSE(R::meterIsHot(0.7f));
    EXPECT_TRUE(R::meterIsHot(0.71f));
    EXPECT_FALSE(R::meterIsHot(0));
}

TEST(MeetingScreenRules, StatusMarks)
{
    using S = MeetingRecording::ProcessingState;
    using M = R::StatusMark;
    DiarizedTranscript transcript;
    MeetingSummary summary;
    struct Case {
        const char* name;
        S state;
        bool transcript, summary, edited;
        M mark;
    };
    const Case cases[] = {
        {"being recorded", S::recording, false, false, false, M::recording},
        {"failed, even with a transcript", S::failed, true, false, false, M::failed},
        {"processing without a transcript", S::processing, false, false, false, M::spinner},
        {"processing again with a transcript", S::processing, true, true, false, M::done},
        {"idle without a transcript", S::idle, false, false, false, M::none},
        {"idle with a transcript", S::idle, true, false, false, M::done},
        {"completed", S::completed, true, true, false, M::done},
        {"edited after its summary", S::completed, true, true, true, M::stale},
        {"edited without a summary", S::completed, true, false, true, M::done},
    };
    for (const Case& c : cases) {
        MeetingRecording m;
        m.processingState = c.state;
        if (c.transcript)
            m.transcript = transcript;
        if (c.summary)
            m.summary = summary;
        m.transcriptEditedSinceLastSummary = c.edited;
        EXPECT_EQ(R::statusMark(m), c.mark) << c.name;
    }
}

TEST(MeetingScreenRules, RecentStripSpeakersAndDurations)
{
    QList<MeetingRecording> seven;
    for (int i = 0; i < 7; ++i) {
        MeetingRecording m;
        m.title = QString::number(i);
        seven << m;
    }
    const auto recent = R::recentMeetings(seven);
    ASSERT_EQ(recent.size(), 5);
    EXPECT_EQ(recent.first().title, "0");
    EXPECT_EQ(recent.last().title, "4");
    EXPECT_EQ(R::recentMeetings(seven.mid(0, 5)).size(), 5);
    EXPECT_TRUE(R::recentMeetings({}).isEmpty());

    MeetingRecording m;
    EXPECT_EQ(R::speakersText(m), "");
    m.transcript = DiarizedTranscript{};
    EXPECT_EQ(R::speakersText(m), "") << "no speakers: no label";
    m.transcript->speakers << Speaker("speaker_0", std::nullopt, 0);
    EXPECT_EQ(R::speakersText(m), "1 speaker");
    m.transcript->speakers << Speaker("speaker_1", std::nullopt, 1);
    EXPECT_EQ(R::speakersText(m), "2 speakers");
    const std::pair<double, const char*> durations[] = {{59, "59 sec"}, {3599, "59 min"}, {3600, "1h"}, {5400, "1h 30m"}, {7260, "2h 1m"}};
    for (const auto& [seconds, text] : durations) {
        m.duration = seconds;
        EXPECT_EQ(m.shortDuration(), text) << seconds;
    }
}

TEST(MeetingScreenRules, AskRoutingAndTheDisplayOfAnswers)
{
    const std::pair<const char*, bool> routing[] = {
        {"Regenerate with more detail", true},
        {"please REWRITE it", true},
        {"What were the main concerns discussed?", false},
        {"Should we focus on hiring?", true},
        {"focus only", true}, // it holds "focus on"
        {"Provide a brief executive summary (2-3 sentences max)", false},
        {"Focus on extracting all action items with deadlines and assignees", true},
        {"   ", false},
    };
    for (const auto& [request, instruction] : routing)
        EXPECT_EQ(R::isSummaryInstruction(request), instruction) << request;

    const std::pair<const char*, const char*> answers[] = {
        {"  plain words \n", "plain words"},
        {R"({"answer":"Yes, on Friday."})", "Yes, on Friday."},
        {R"({"overview":"We met","keyPoints":["budget"]})", "We met\n\nKey Points:\n  \u2022 budget"},
        {R"(Sure! {"summary":"S","decisions":["ship"]} Hope that helps)", "S\n\nDecisions:\n  \u2713 ship"},
        {R"({"keyPoints":[],"key_points":["from the other key"]})", "Key Points:\n  \u2022 from the other key"},
        {R"({"action_items":[{"assignee":"null","task":"Call"},{"assignee":"Ana","task":"Write"},{"assignee":null,"task":"Plan"},{"who":"x"}]})",
         "Action Items:\n  \u2610 Call\n  \u2610 [Ana] Write\n  \u2610 Plan"},
        {R"({"unknown":1,"keyPoints":[]})", R"({"unknown":1,"keyPoints":[]})"},
        {"} backwards {", "} backwards {"},
        {"{not json}", "{not json}"},
        {R"({"overview":"O","actionItems":[{"who":"x"}]})", "O\n\nAction Items:"},
    };
    for (const auto& [answer, shown] : answers)
        EXPECT_EQ(R::formatAIResponse(answer), QString::fromUtf8(shown)) << answer;
    EXPECT_EQ(R::formatAIResponse("Summary regenerated with your instructions."), "Summary regenerated with your instructions.");
}

TEST(MeetingScreenRules, SpeakerCountsNamesAndImports)
{
    const std::pair<int, int> opening[] = {{0, 2}, {1, 2}, {2, 2}, {4, 4}, {25, 25}};
    for (const auto& [detected, count] : opening)
        EXPECT_EQ(R::initialSpeakerCount(detected), count) << detected;
    EXPECT_EQ(R::decreased(2), 2);
    EXPECT_EQ(R::decreased(25), 24);
    EXPECT_EQ(R::increased(20), 20);
    EXPECT_EQ(R::increased(19), 20);
    EXPECT_EQ(R::quickPicks(), (QList<int>{2, 3, 5, 8, 12}));

    EXPECT_EQ(R::proposedFileName("Q3: plan/review", " \u2014 Summary.md"), "Q3: plan-review \u2014 Summary.md");
    EXPECT_EQ(R::proposedFileName("", ".m4a"), ".m4a");

    EXPECT_TRUE(R::droppableAudioExtensions().contains("mkv"));
    EXPECT_FALSE(R::droppableAudioExtensions().contains("aif"));
    const QString filter = R::importFilters().first();
    for (const char* pattern : {"*.mp3", "*.wav", "*.aif", "*.m4a", "*.mp4", "*.mov", "*.mkv", "*.avi"})
        EXPECT_TRUE(filter.contains(pattern)) << pattern;
    EXPECT_TRUE(R::importBlockedReason(false, false).isEmpty());
    EXPECT_TRUE(R::importBlockedReason(true, false).contains("recorded"));
    EXPECT_TRUE(R::importBlockedReason(false, true).contains("processed"));
}
