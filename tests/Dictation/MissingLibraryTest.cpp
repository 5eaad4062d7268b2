// A library loaded at run time that is not installed: the feature that needs it says what is
// missing and which package to install, the process goes on, and once the library is there (here:
// the test's pointer at a missing file taken away) the next attempt loads it. Each case runs in a
// process of its own, so no library is loaded before the case points it at a missing file.

#include <QImage>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

#include "Dictation/SystemSpeechRecognizer.h"
#include "Dictation/WhisperRuntime.h"
#include "Platform/AacFileWriter.h"
#include "Platform/TextRecognizer.h"

namespace {
/// The feature's answer: empty when it worked, else its text for the user.
using Feature = std::function<QString()>;

QString dictate()
{
    SystemSpeechRecognizer recognizer;
    const auto text = recognizer.recognize(std::vector<float>(8000, 0.0f));
    return text ? QString() : SystemSpeechRecognizer::description(text.error());
}

QString readScreenText()
{
    QImage image(96, 32, QImage::Format_RGB888);
    image.fill(Qt::white);
    const auto text = TextRecognizer::recognizeText(image);
    return text ? QString() : text.error();
}

QString recordMeeting()
{
    QTemporaryDir dir;
    const auto writer = AacFileWriter::create(dir.filePath(QStringLiteral("meeting.m4a")), 48000, 2);
    return writer ? QString() : writer.error();
}

/// The model is missing too: with the library there, the answer is about the model.
QString loadWhisperModel()
{
    const auto runtime = WhisperRuntime::load(QStringLiteral("/nonexistent/ggml-model.bin"));
    const QString text = runtime ? QString() : runtime.error();
    return text.startsWith(QStringLiteral("model file not found")) ? QString() : text;
}

struct Case {
    const char* soname;
    Feature feature;
    const char* says; ///< what the feature says while the library is missing
};

const Case kCases[] = {
    {"libpocketsphinx.so.3", dictate,
     "The system speech recognizer is not available: libpocketsphinx.so.3 is not installed. Install it with: sudo apt install libpocketsphinx3"},
    {"libsphinxbase.so.3", dictate, "libsphinxbase.so.3 is not installed. Install it with: sudo apt install libsphinxbase3"},
    {"libtesseract.so.5", readScreenText, "libtesseract.so.5 is not installed. Install it with: sudo apt install libtesseract5"},
    {"libavformat.so.59", recordMeeting, "libavformat.so.59 is not installed. Install it with: sudo apt install libavformat59"},
    {"libavcodec.so.59", recordMeeting, "libavcodec.so.59 is not installed. Install it with: sudo apt install libavcodec59"},
    {"libavutil.so.57", recordMeeting, "libavutil.so.57 is not installed. Install it with: sudo apt install libavutil57"},
    {"libswresample.so.4", recordMeeting, "libswresample.so.4 is not installed. Install it with: sudo apt install libswresample4"},
    {"libquorvel-whisper.so", loadWhisperModel,
     "libquorvel-whisper.so is missing from Quorvel's installation .*Reinstall Quorvel with: sudo apt install --reinstall quorvel"},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.soname; }

/// In the case's own process: the feature with the library missing, then installed. Prints what
/// the feature said and ends the process with 0 when it said something and then worked.
[[noreturn]] void runCase(const Case& c)
{
    qputenv("QUORVEL_LAZY_LIBRARY_PATH", QByteArray(c.soname) + "=/nonexistent/" + c.soname);
    const QString missing = c.feature();
    std::fprintf(stderr, "missing: %s\n", qPrintable(missing));
    qunsetenv("QUORVEL_LAZY_LIBRARY_PATH");
    const QString installed = c.feature();
    std::fprintf(stderr, "installed: %s\n", installed.isEmpty() ? "works" : qPrintable(installed));
    std::fflush(stderr);
    std::_Exit(!missing.isEmpty() && installed.isEmpty() ? 0 : 1);
}

class MissingLibrary : public testing::TestWithParam<Case> {};

TEST_P(MissingLibrary, TheFeatureSaysWhatToInstallAndLoadsItOnceThere)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Case& c = GetParam();
    EXPECT_EXIT(runCase(c), testing::ExitedWithCode(0), std::string("missing: [^\n]*") + c.says + "[^\n]*\ninstalled: works");
}

INSTANTIATE_TEST_SUITE_P(EachLazyLibrary, MissingLibrary, testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.soname; *p && *p != '.'; ++p)
        name += (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
    return name;
});
}
