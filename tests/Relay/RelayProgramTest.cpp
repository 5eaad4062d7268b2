// The relay program as a whole process: until it serves, it says so and fails.

#include <QProcess>
#include <gtest/gtest.h>

#include "TestSupport.h"

TEST(RelayProgram, SaysItIsNotAvailableYetAndFails)
{
    QProcess relay;
    relay.start(TestSupport::binary("quorvel-mcp-server"), {});
    ASSERT_TRUE(relay.waitForStarted(10000)) << relay.errorString().toStdString();
    relay.closeWriteChannel(); // a client that hangs up at once
    ASSERT_TRUE(relay.waitForFinished(10000));
    EXPECT_EQ(relay.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(relay.exitCode(), 0);
    EXPECT_TRUE(relay.readAllStandardError().contains("not available yet"));
    EXPECT_TRUE(relay.readAllStandardOutput().isEmpty()); // nothing an MCP client would read as a message
}
