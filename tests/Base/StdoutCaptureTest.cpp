// The test support's stdout capture: a check that fails while output is captured must still
// reach the test's own output, or a failing test says nothing about why.

#include "StdoutCapture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// Run only by the test below, in a child of this test binary.
TEST(StdoutCaptureChild, DISABLED_AssertFailsWhileCapturing)
{
    StdoutCapture output;
    std::printf("captured line\n");
    ASSERT_EQ(1, 2) << "the assert's own words";
}

TEST(StdoutCaptureChild, DISABLED_ExpectFailsBeforeTheTextIsTaken)
{
    StdoutCapture output(StdoutCapture::Streams::standardOutputAndError);
    EXPECT_TRUE(false) << "the expectation's own words";
    (void)output.text();
}

TEST(StdoutCapture, FailureWhileCapturingReachesTheTestOutput)
{
    const struct {
        const char* test;
        const char* words;
    } cases[] = {
        {"DISABLED_AssertFailsWhileCapturing", "the assert's own words"},
        {"DISABLED_ExpectFailsBeforeTheTextIsTaken", "the expectation's own words"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.test);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("GTEST_OUTPUT"));
        env.remove(QStringLiteral("XML_OUTPUT_FILE"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_also_run_disabled_tests"),
                QStringLiteral("--gtest_filter=StdoutCaptureChild.%1").arg(QLatin1String(c.test))});
        ASSERT_TRUE(child.waitForFinished(120000)) << child.errorString().toStdString();
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        EXPECT_NE(child.exitCode(), 0);
        EXPECT_TRUE(out.contains(QLatin1String(c.words))) << out.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String("StdoutCaptureTest.cpp:"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String("[  FAILED  ] StdoutCaptureChild."))) << out.toStdString();
    }
}

} // namespace
