// The program the matrix runs in each terminal, on a pty of the test's own: every byte typed
// reaches its file as it is, also when the terminal writes back the line-editing modes it read
// before the program took raw mode, as VTE does when it sets the pty's UTF-8 flag once its spawn
// is done. Before, the program was `stty raw -echo && exec cat`, and a loaded run then either
// had its keys held in the line buffer (the row read back empty) or its `stty` failed the check
// of what it set and the terminal closed ("did not run its program").

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "TestSupport.h"

using namespace std::chrono_literals;

namespace {

struct ModesCase {
    const char* name;
    bool putBack; ///< the terminal writes back the modes it read before the program started
};

void PrintTo(const ModesCase& modes, std::ostream* os) { *os << modes.name; }

class TerminalProgram : public ::testing::TestWithParam<ModesCase> {};

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_P(TerminalProgram, EveryByteTypedReachesTheFileAsItIs)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const QByteArray slave = ptsname(master);
    const int slaveFd = open(slave.constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slaveFd, 0);
    termios lineEditing {};
    ASSERT_EQ(tcgetattr(slaveFd, &lineEditing), 0);
    ASSERT_TRUE(lineEditing.c_lflag & ICANON) << "a new pty edits lines";

    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("received"));
    QProcess program;
    program.setStandardInputFile(QString::fromLocal8Bit(slave));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUORVEL_DELIVERY_MATRIX_DIR "/raw_input.py"), out});
    ASSERT_TRUE(program.waitForStarted(10000));
    // The file is there once the program took raw mode.
    ASSERT_TRUE(TestSupport::waitFor([&] { return QFile::exists(out) || program.state() == QProcess::NotRunning; }, 60s) && QFile::exists(out));
    if (GetParam().putBack)
        ASSERT_EQ(tcsetattr(master, TCSANOW, &lineEditing), 0);

    // A lone letter: line editing would hold it until a Return.
    ASSERT_EQ(write(master, "q", 1), 1);
    ASSERT_TRUE(TestSupport::waitFor([&] { return contents(out) == "q"; }, 60s)) << "received \"" << contents(out).toPercentEncoding().constData() << '"';
    // Return as CR, Ctrl+V, Ctrl+C and Escape as their bytes, and UTF-8 as it is.
    const QByteArray typed("a\rb\x16\x03\x1b" "c\xc3\xa9");
    ASSERT_EQ(write(master, typed.constData(), typed.size()), typed.size());
    EXPECT_TRUE(TestSupport::waitFor([&] { return contents(out) == "q" + typed; }, 60s)) << "received \"" << contents(out).toPercentEncoding().constData() << '"';
    EXPECT_EQ(program.state(), QProcess::Running) << "no key ends the program";

    program.kill();
    program.waitForFinished(10000);
    close(slaveFd);
    close(master);
}

INSTANTIATE_TEST_SUITE_P(Modes, TerminalProgram,
                         ::testing::Values(ModesCase{"KeptByTheTerminal", false}, ModesCase{"PutBackByTheTerminal", true}),
                         [](const ::testing::TestParamInfo<ModesCase>& info) { return std::string(info.param.name); });

} // namespace
