// The port and token files: where they are, what counts as a port or a token, the token in
// the request data, and the back-off of the port wait on a fake clock.

#include "RelayTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(RelayFiles, TheFolderFollowsTheAppsRule)
{
    // The same cases pin the app's side (tests/Server): both programs must find one folder.
    const EnvGuard home("QUORVEL_HOME"), dataHome("XDG_DATA_HOME");
    qputenv("QUORVEL_HOME", "/tmp/qh");
    EXPECT_EQ(RelayFiles::portFilePath(), "/tmp/qh/data/Halcyra/agent-websocket-port");
    EXPECT_EQ(RelayFiles::tokenFilePath(), "/tmp/qh/data/Halcyra/agent-websocket-token");
    qunsetenv("QUORVEL_HOME");
    qputenv("XDG_DATA_HOME", "/tmp/xdg-data");
    EXPECT_EQ(RelayFiles::dataFolder(), "/tmp/xdg-data/Halcyra");
    qputenv("XDG_DATA_HOME", "relative/path"); // not absolute: ignored
    EXPECT_EQ(RelayFiles::dataFolder(), QDir::homePath() + "/.local/share/Halcyra");
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(RelayFiles::dataFolder(), QDir::homePath() + "/.local/share/Halcyra");
}

TEST(RelayFiles, ParsePort)
{
    struct Case {
        const char* text;
        std::optional<quint16> port;
    };
    for (const Case& c : {Case{"52853", 52853}, Case{"52853\n", 52853}, Case{"  52853  ", 52853}, Case{"\t52853\r\n", 52853},
                          Case{"+8080", 8080}, Case{"-0", 0}, Case{"-1", std::nullopt}, Case{"00080", 80}, Case{"0", 0},
                          Case{"65535", 65535}, Case{"65536", std::nullopt}, Case{"999999999999", std::nullopt}, Case{"528 53", std::nullopt},
                          Case{"0x50", std::nullopt}, Case{"80.0", std::nullopt}, Case{"+", std::nullopt}, Case{"-", std::nullopt},
                          Case{"", std::nullopt}, Case{"   ", std::nullopt}, Case{"++80", std::nullopt}, Case{"+-0", std::nullopt},
                          Case{"80a", std::nullopt}})
        EXPECT_EQ(RelayFiles::parsePort(QString::fromUtf8(c.text)), c.port) << '"' << c.text << '"';
    // Digits of other scripts are not decimal digits here.
    EXPECT_EQ(RelayFiles::parsePort(QString::fromUtf8("٨٠")), std::nullopt);
}

TEST(RelayFiles, ParseToken)
{
    const QString token = QString("0123456789abcdef").repeated(4);
    EXPECT_EQ(RelayFiles::parseToken(token), token);
    EXPECT_EQ(RelayFiles::parseToken(token + "\n"), token);
    EXPECT_EQ(RelayFiles::parseToken("  " + token.toUpper() + " "), token.toUpper()); // case kept
    EXPECT_EQ(RelayFiles::parseToken(token.left(63)), std::nullopt);
    EXPECT_EQ(RelayFiles::parseToken(token + "a"), std::nullopt);
    EXPECT_EQ(RelayFiles::parseToken(token.left(63) + "g"), std::nullopt);
    EXPECT_EQ(RelayFiles::parseToken(token.left(32) + " " + token.left(31)), std::nullopt);
    EXPECT_EQ(RelayFiles::parseToken(""), std::nullopt);
}

TEST(RelayFiles, ReadTokenAndPortFromTheFiles)
{
    EXPECT_EQ(RelayFiles::readToken(), std::nullopt); // no file
    const QByteArray token = QByteArray("ABCDEF0123456789").repeated(4);
    writeAppFile(RelayFiles::tokenFileName, token + "\n");
    EXPECT_EQ(RelayFiles::readToken(), QString::fromLatin1(token));
    writeAppFile(RelayFiles::tokenFileName, "\xff\xfe" + token.left(62)); // not UTF-8
    EXPECT_EQ(RelayFiles::readToken(), std::nullopt);
}

TEST(RelayFiles, WithToken)
{
    const QJsonObject data{{"text", "hi"}, {"token", "theirs"}};
    EXPECT_EQ(RelayFiles::withToken(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(RelayFiles::withToken(data, std::nullopt), data);
    EXPECT_EQ(RelayFiles::withToken(std::nullopt, QString("t")), (QJsonObject{{"token", "t"}}));
    EXPECT_EQ(RelayFiles::withToken(data, QString("t")), (QJsonObject{{"text", "hi"}, {"token", "t"}}));
}

TEST(RelayFiles, ThePortWaitReadsAtOnceThenBacksOff)
{
    // A port file that appears 1 s after the start is taken at the read 1.3125 s after it.
    FakeTiming fake;
    QList<double> reads;
    fake.afterSleep = [&](double now) {
        if (now >= 1.0)
            writeAppFile(RelayFiles::portFileName, "52853\n");
    };
    const auto port = RelayFiles::readPortWithBackoff(8, 0.1, 0.5, fake.timing());
    ASSERT_TRUE(port.has_value());
    EXPECT_EQ(*port, 52853);
    expectDelays(fake.sleeps, {0.1, 0.15, 0.225, 0.3375, 0.5});
    EXPECT_DOUBLE_EQ(fake.now, 1.3125);

    // An existing file is read at once, without a sleep.
    FakeTiming again;
    EXPECT_EQ(RelayFiles::readPortWithBackoff(8, 0.1, 0.5, again.timing()), 52853);
    EXPECT_TRUE(again.sleeps.isEmpty());
}

TEST(RelayFiles, NoUsablePortFileBeforeTheDeadline)
{
    writeAppFile(RelayFiles::portFileName, "not a port");
    FakeTiming fake;
    const auto port = RelayFiles::readPortWithBackoff(3, 0.1, 0.5, fake.timing());
    ASSERT_FALSE(port.has_value());
    EXPECT_EQ(port.error().description(), "Quorvel's WebSocket port file was not found (app may not have started yet).");
    EXPECT_GE(fake.now, 3.0);
    EXPECT_LE(fake.now, 3.5); // at most one delay after the deadline

    FakeTiming none;
    EXPECT_FALSE(RelayFiles::readPortWithBackoff(0, 0.1, 0.5, none.timing()).has_value()); // no read at all
    EXPECT_TRUE(none.sleeps.isEmpty());
}
