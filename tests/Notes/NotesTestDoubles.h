#pragma once
// Stand-ins for the notes' collaborators where the real one cannot run in a unit test: a
// microphone whose frames the test pushes, a recognizer and a summarizer that answer as told,
// and the app's pending dictation.

#include "Notes/NoteRecorder.h"
#include "Notes/NoteSummaries.h"
#include "Notes/NoteTranscriber.h"
#include "Notes/NotesAppPort.h"

#include <QList>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

/// A source whose frames the test pushes.
class PushSource : public NoteRecorder::AudioSource {
public:
    Format format_{48000, 2};
    std::optional<QString> formatError;
    Frames frames;
    int starts = 0;
    std::expected<Format, QString> format() override
    {
        if (formatError)
            return std::unexpected(*formatError);
        return format_;
    }
    std::expected<void, QString> start(const Format&, Frames f) override
    {
        ++starts;
        frames = std::move(f);
        return {};
    }
    void stop() override { frames = nullptr; }
    void push(const std::vector<float>& interleaved, int channels)
    {
        if (frames)
            frames(interleaved.data(), interleaved.size() / size_t(channels), channels);
    }
};

/// A source that answers its opening only when the test says so (as the microphone does once the
/// sound server has answered).
class LaterSource : public PushSource {
public:
    Opened pending;
    void open(Frames f, Opened opened) override
    {
        frames = std::move(f);
        pending = std::move(opened);
    }
    void stop() override
    {
        PushSource::stop();
        pending = nullptr;
    }
    void answer(std::expected<Format, QString> outcome)
    {
        if (auto opened = std::exchange(pending, nullptr))
            opened(outcome);
    }
};

/// A recognizer whose answers the test sets; with `hold`, it answers only when told.
struct FakeRecognizer {
    using WordTimings = NoteTranscriber::Recognizer::WordTimings;
    bool loaded = false;
    bool loadSucceeds = true;
    std::optional<QString> loadError;
    std::optional<std::expected<WordTimings, QString>> timed;
    std::optional<std::expected<QString, QString>> plain;
    int plainCalls = 0;
    bool hold = false;
    std::function<void()> release;

    NoteTranscriber::Recognizer make()
    {
        NoteTranscriber::Recognizer r;
        r.name = QStringLiteral("Parakeet");
        r.isLoaded = [this] { return loaded; };
        r.load = [this](std::function<void(std::optional<QString>)> done) {
            loaded = loadSucceeds;
            done(loadError);
        };
        r.withWordTimings = [this](const QString&, std::function<void(std::expected<WordTimings, QString>)> done) {
            auto answer = [this, done] { done(timed.value_or(std::unexpected(QStringLiteral("no answer")))); };
            if (hold)
                release = answer;
            else
                answer();
        };
        r.plainText = [this](const QString&, std::function<void(std::expected<QString, QString>)> done) {
            ++plainCalls;
            done(plain.value_or(std::unexpected(QStringLiteral("no answer"))));
        };
        return r;
    }
};

/// A summarizer that answers when the test calls `done` of a recorded call.
struct FakeSummarizer {
    struct Call {
        DiarizedTranscript transcript;
        std::optional<QString> instructions;
        std::function<void(std::expected<MeetingSummary, QString>)> done;
    };
    QList<Call> calls;
    NoteSummaryGenerator::Summarize function()
    {
        return [this](const DiarizedTranscript& t, const std::optional<QString>& i, std::function<void(std::expected<MeetingSummary, QString>)> d) {
            calls << Call{t, i, std::move(d)};
        };
    }
};

/// The app's pending in-app dictation.
class FakePendingDictation : public PendingDictation {
public:
    std::optional<QString> text;
    void set(const std::optional<QString>& value)
    {
        text = value;
        emit changed();
    }
    std::optional<QString> take() override
    {
        if (!text || text->isEmpty())
            return std::nullopt;
        return std::exchange(text, std::nullopt);
    }
};
