// Agent conversions with the extensions' tools: spoken requests read as operations, jobs planned
// for the selected files (outputs next to the inputs under free names, arguments no tool reads
// as options or protocols, the line shown quoted exactly as it runs), the refusals that say
// what to do, and real runs: a WAV converted to MP3 by FFmpeg with its progress, a PDF
// compressed by Ghostscript, a run stopped halfway leaving no half-written file, all under the
// shell-command consent.

#include "Assistant/AgentService.h"
#include "Assistant/AgentToolRequests.h"
#include "Platform/AudioFile.h"
#include "Platform/MediaProbe.h"
#include "Platform/SettingsStore.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <cmath>

using Op = AgentToolRequests::Operation;
using Request = AgentToolRequests::Request;

TEST(AgentTools, SpokenRequestsBecomeOperations)
{
    const std::pair<const char*, std::optional<Request>> cases[] = {
        {"convert this to mp3", Request{Op::convert, "mp3", 0}},
        {"Convert this to m p three.", Request{Op::convert, "mp3", 0}},
        {"Compress this p. d. f.", Request{Op::compress, {}, 0}},
        {"please convert it into an M4A", Request{Op::convert, "m4a", 0}},
        {"turn the video into mp four", Request{Op::convert, "mp4", 0}},
        {"convert these files to wave", Request{Op::convert, "wav", 0}},
        {"save it as a jpeg", Request{Op::convert, "jpg", 0}},
        {"convert this pdf to text", Request{Op::convert, "txt", 0}},
        {"make a gif", Request{Op::makeGif, {}, 0}},
        {"make a g i f of this", Request{Op::makeGif, {}, 0}},
        {"compress this p d f", Request{Op::compress, {}, 0}},
        {"compress this video", Request{Op::compress, {}, 0}},
        {"extract the audio", Request{Op::extractAudio, {}, 0}},
        {"rotate this ninety degrees", Request{Op::rotate, {}, 90}},
        {"resize the image to 800", Request{Op::resize, {}, 800}},
        {"add a 10 px border", Request{Op::border, {}, 10}},
        {"extract page two", Request{Op::extractPage, {}, 2}},
        {"extract the text", Request{Op::extractText, {}, 0}},
        // not file operations
        {"convert 5 feet to centimeters", std::nullopt},
        {"convert this to klingon", std::nullopt},
        {"rotate this", std::nullopt},
        {"what is the weather", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(AgentToolRequests::parse(QString::fromUtf8(text)), expected) << text;
}

namespace {
QString touch(const QString& name, const QByteArray& bytes = "x")
{
    const QString path = TestSupport::homeFolder() + "/files/" + name;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}
std::optional<QString> fakeTool(const QString& id) { return QStringLiteral("/opt/tools/") + id; }
}

TEST(AgentTools, JobsNameFreeOutputsBesideTheInputsAndQuoteWhatRuns)
{
    const QString song = touch("My song's take.wav");
    touch("My song's take.mp3"); // taken: the next free name is used
    const QString clip = touch("clip.wav");

    const auto job = AgentToolRequests::plan({Op::convert, "mp3", 0}, {song, clip}, &fakeTool);
    ASSERT_TRUE(job) << job.error().message.toStdString();
    EXPECT_EQ(job->title, "Convert to MP3");
    ASSERT_EQ(job->runs.size(), 2);
    const AgentToolRun& first = job->runs[0];
    EXPECT_EQ(first.program, "/opt/tools/ffmpeg");
    EXPECT_EQ(first.output, TestSupport::homeFolder() + "/files/My song's take (2).mp3");
    EXPECT_EQ(job->runs[1].output, TestSupport::homeFolder() + "/files/clip.mp3");
    // Inputs and outputs as files, whatever their names hold; never overwriting.
    EXPECT_TRUE(first.arguments.contains("file:" + song));
    EXPECT_EQ(first.arguments.last(), "file:" + first.output);
    EXPECT_TRUE(first.arguments.contains("-n"));
    EXPECT_TRUE(first.reportsProgress);
    // The shown line reads back as exactly these words.
    EXPECT_EQ(first.displayLine().left(first.displayLine().indexOf(' ')), "/opt/tools/ffmpeg");
    EXPECT_TRUE(first.displayLine().contains("'file:" + TestSupport::homeFolder() + "/files/My song'\\''s take.wav'"))
        << first.displayLine().toStdString();
    EXPECT_EQ(AgentToolRequests::shellQuoted("plain-name_1.txt"), "plain-name_1.txt");
    EXPECT_EQ(AgentToolRequests::shellQuoted("a b;rm -rf ~"), "'a b;rm -rf ~'");
    EXPECT_EQ(ShellCommandSafety::rate(first.displayLine()), ShellCommandSafety::Level::moderate) << "a tool that writes a file waits for Run";

    // Ghostscript reads "%" in the output name as a page pattern: it is doubled there.
    const QString report = touch("100% done.pdf");
    const auto pdf = AgentToolRequests::plan({Op::compress, {}, 0}, {report}, &fakeTool);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->runs[0].extensionId, "ghostscript");
    EXPECT_EQ(pdf->runs[0].output, TestSupport::homeFolder() + "/files/100% done (compressed).pdf");
    EXPECT_TRUE(pdf->runs[0].arguments.contains("-sOutputFile=" + TestSupport::homeFolder() + "/files/100%% done (compressed).pdf"));
    EXPECT_TRUE(pdf->runs[0].arguments.contains("-dSAFER"));

    // What stops a job says what to do.
    struct Refused {
        Request request;
        QStringList files;
        AgentToolRequests::FindTool tools;
        const char* title;
        const char* mentions;
    };
    const AgentToolRequests::FindTool none = [](const QString&) { return std::optional<QString>(); };
    for (const Refused& r : {Refused{{Op::convert, "mp3", 0}, {}, &fakeTool, "No File Selected", "file manager"},
                             Refused{{Op::convert, "mp3", 0}, {song}, none, "Extension Needed", "FFmpeg extension"},
                             Refused{{Op::convert, "mp4", 0}, {song}, &fakeTool, "Can't Do That With This File", "audio file"},
                             Refused{{Op::rotate, {}, 90}, {report}, &fakeTool, "Can't Do That With This File", "PDF"},
                             Refused{{Op::compress, {}, 0}, {TestSupport::homeFolder() + "/files/gone.pdf"}, &fakeTool, "File Not Found", "gone.pdf"}}) {
        const auto refused = AgentToolRequests::plan(r.request, r.files, r.tools, [](const QString& id) {
            return std::optional(AgentToolRequests::ExtensionInfo{id == "ffmpeg" ? "FFmpeg" : id, "ffmpeg"});
        });
        ASSERT_FALSE(refused) << r.title;
        EXPECT_EQ(refused.error().title, r.title);
        EXPECT_TRUE(refused.error().message.contains(r.mentions)) << refused.error().message.toStdString();
    }
}

namespace {
struct ToolWorld {
    std::unique_ptr<AgentService> agent;
    QList<QUrl> selected;
    QStringList titles;
    QList<double> progress;

    explicit ToolWorld(bool shellOn = true)
    {
        SettingsStore::shared().setBool("agentEnableShellCommands", shellOn);
        AgentService::Dependencies env;
        env.localModelID = [] { return std::nullopt; };
        env.isSystemCommand = [](const QString&) { return false; };
        env.utility.selectedFiles = [this] { return selected; };
        env.extensionTool = [](const QString& id) -> std::optional<QString> {
            const QString tool = id == "ffmpeg" ? "ffmpeg" : id == "ghostscript" ? "gs" : QString();
            const QString found = tool.isEmpty() ? QString() : QStandardPaths::findExecutable(tool);
            return found.isEmpty() ? std::nullopt : std::optional(found);
        };
        agent = std::make_unique<AgentService>(env);
        QObject::connect(agent.get(), &AgentService::resultCardRequested,
                         [this](const QString& title, const QString&, const auto&, const QString&) { titles << title; });
        QObject::connect(agent.get(), &AgentService::toolProgressChanged, [this] {
            if (agent->toolProgress())
                progress << agent->toolProgress()->fraction;
        });
    }
    void ask(const QString& text)
    {
        bool handled = false;
        agent->handleAgentMode(text, [&](bool h) { handled = h; });
        EXPECT_TRUE(handled) << text.toStdString();
    }
    /// Presses Run on the waiting job and waits for its end; the exit code.
    int run(std::chrono::seconds limit = std::chrono::seconds(120))
    {
        QSignalSpy finished(agent.get(), &AgentService::commandFinished);
        EXPECT_TRUE(agent->pendingCommand() && agent->pendingCommand()->job);
        if (!agent->pendingCommand())
            return -2;
        EXPECT_TRUE(agent->runPendingCommand(agent->pendingCommand()->id));
        EXPECT_TRUE(TestSupport::waitFor([&] { return finished.count() > 0; }, limit));
        return finished.isEmpty() ? -2 : finished.first().first().toInt();
    }
};

QString tone(const QString& name, double seconds)
{
    std::vector<float> samples(size_t(seconds * 16000));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * float(std::sin(2 * M_PI * 440 * double(i) / 16000));
    const QString path = TestSupport::homeFolder() + "/files/" + name;
    QDir().mkpath(QFileInfo(path).path());
    EXPECT_TRUE(AudioFile::writePcm16Wav(path, samples, 16000));
    return path;
}
}

TEST(AgentToolRuns, AWavBecomesAnMp3NextToItAfterRun)
{
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed (scripts/packages/assistant.txt installs it)";
    const QString wav = tone("greeting.wav", 3);
    ToolWorld w;
    w.selected = {QUrl::fromLocalFile(wav)};
    w.ask("convert this to m p three");
    ASSERT_TRUE(w.agent->pendingCommand());
    EXPECT_EQ(w.titles.last(), "Convert to MP3?");
    EXPECT_FALSE(QFileInfo::exists(TestSupport::homeFolder() + "/files/greeting.mp3")) << "nothing runs before Run";
    EXPECT_EQ(w.run(), 0);
    const QString mp3 = TestSupport::homeFolder() + "/files/greeting.mp3";
    ASSERT_TRUE(QFileInfo::exists(mp3)) << w.titles.join(" | ").toStdString();
    const auto probed = MediaProbe::probe(mp3);
    ASSERT_TRUE(probed) << probed.error().toStdString();
    EXPECT_NEAR(probed->duration, 3.0, 0.2);
    EXPECT_EQ(w.titles.last(), "Converted to MP3");
    EXPECT_FALSE(w.agent->toolProgress().has_value());
    EXPECT_FALSE(w.progress.isEmpty());
    EXPECT_TRUE(std::is_sorted(w.progress.begin(), w.progress.end()));

    // Asked again: the MP3 there is kept and the new one takes the next free name.
    w.ask("convert this to mp3");
    EXPECT_EQ(w.run(), 0);
    EXPECT_TRUE(QFileInfo::exists(TestSupport::homeFolder() + "/files/greeting (2).mp3"));

    // Shell commands off: the tool never runs.
    ToolWorld off(false);
    off.selected = {QUrl::fromLocalFile(wav)};
    off.ask("convert this to m4a");
    EXPECT_FALSE(off.agent->pendingCommand());
    EXPECT_EQ(off.titles.last(), "Shell Commands Are Off");
    TestSupport::pump(std::chrono::milliseconds(300));
    EXPECT_FALSE(QFileInfo::exists(TestSupport::homeFolder() + "/files/greeting.m4a"));
}

TEST(AgentToolRuns, APdfIsCompressedAndAStoppedRunLeavesNothingBehind)
{
    if (QStandardPaths::findExecutable("gs").isEmpty() || QStandardPaths::findExecutable("ffmpeg").isEmpty())
        GTEST_SKIP() << "ghostscript or ffmpeg is not installed (scripts/packages/assistant.txt installs them)";
    // A PDF holding a large photo-like image, which the ebook setting shrinks.
    const QString pdf = TestSupport::homeFolder() + "/files/scan.pdf";
    QDir().mkpath(TestSupport::homeFolder() + "/files");
    {
        QImage photo(1600, 1200, QImage::Format_RGB32);
        auto* random = QRandomGenerator::global();
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixel(x, y, qRgb((x / 4 + int(random->bounded(30))) % 256, (y / 4) % 256, int(random->bounded(256))));
        QPdfWriter writer(pdf);
        writer.setResolution(300);
        QPainter painter(&writer);
        painter.drawImage(QRect(0, 0, writer.width(), writer.height() / 2), photo);
        painter.drawText(QPoint(100, writer.height() * 3 / 4), "Quarterly report");
    }
    const qint64 before = QFileInfo(pdf).size();
    ToolWorld w;
    w.selected = {QUrl::fromLocalFile(pdf)};
    w.ask("compress this p d f");
    EXPECT_EQ(w.titles.last(), "Compress?");
    EXPECT_EQ(w.run(), 0) << w.titles.join(" | ").toStdString();
    const QString compressed = TestSupport::homeFolder() + "/files/scan (compressed).pdf";
    ASSERT_TRUE(QFileInfo::exists(compressed));
    QFile out(compressed);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_TRUE(out.read(5).startsWith("%PDF-"));
    EXPECT_LT(QFileInfo(compressed).size(), before);
    EXPECT_TRUE(QFileInfo::exists(pdf)) << "the original stays";

    // A long conversion stopped halfway: its progress moved, no half-written file is left, and
    // the card says so.
    const QString video = TestSupport::homeFolder() + "/files/talk.mp4";
    QProcess make;
    make.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=duration=40:size=1280x720:rate=30", "-c:v",
                          "mpeg4", "-q:v", "5", video});
    ASSERT_TRUE(make.waitForFinished(120000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    w.selected = {QUrl::fromLocalFile(video)};
    w.progress.clear();
    w.ask("compress this video");
    QSignalSpy finished(w.agent.get(), &AgentService::commandFinished);
    ASSERT_TRUE(w.agent->pendingCommand());
    w.agent->runPendingCommand(w.agent->pendingCommand()->id);
    const QString output = TestSupport::homeFolder() + "/files/talk (compressed).mp4";
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return finished.count() > 0 || (QFileInfo::exists(output) && !w.progress.isEmpty() && w.progress.last() > 0);
    }, std::chrono::seconds(60)));
    ASSERT_EQ(finished.count(), 0) << "the compression ended before it could be stopped";
    EXPECT_LT(w.progress.last(), 1.0);
    w.agent->stopTool();
    ASSERT_TRUE(TestSupport::waitFor([&] { return finished.count() > 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(w.titles.last(), "Compress Stopped");
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_FALSE(w.agent->toolProgress().has_value());
}
