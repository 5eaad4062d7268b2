// A selection longer than the read-aloud limit is refused by its size as it is read, from a real
// field over AT-SPI and from a real X11 PRIMARY selection that its owner sends in pieces (INCR),
// without this process ever holding it whole: the peak memory of the read does not grow with
// the selection. A selection within the limit is read exactly, and alone.

#include "AnotherAppProcess.h"
#include "Platform/AtSpiAccess.h"
#include "PeakMemory.h"
#include "Platform/ReadAloudLimits.h"
#include "StdoutCapture.h"
#include "System/TextAccessibilityHelper.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
using Helper = TextAccessibilityHelper;
constexpr qint64 megabyte = 1024 * 1024;

/// The text the helper's "fill" makes: lines of 79 letters.
QString filled(qsizetype count)
{
    QString text;
    text.reserve(count);
    while (text.size() < count)
        text += text.size() % 80 == 79 ? QLatin1Char('\n') : QLatin1Char('a' + text.size() % 26);
    return text;
}

using PeakMemory::statusBytes;

struct Read {
    ReadAloudLimits::Selection selection;
    qint64 peakBytes = 0; ///< above what the process held before the read
    QString lines;
};

/// The target's selection read within the read-aloud limit (the copy key only with
/// `allowCopyKey`), and the most memory the process took for it.
Read readWithinLimit(const Helper::TargetApp& target, bool allowCopyKey = false)
{
    Read read;
    const qint64 before = PeakMemory::restart();
    StdoutCapture output;
    bool done = false;
    Helper::getSelectedText(target, ReadAloudLimits::maxTextLength, [&](ReadAloudLimits::Selection s) {
        read.selection = std::move(s);
        done = true;
    }, allowCopyKey);
    EXPECT_TRUE(TestSupport::waitFor([&] { return done; }, std::chrono::seconds(30)));
    read.peakBytes = std::max<qint64>(0, statusBytes("VmHWM:") - before);
    read.lines = output.text();
    return read;
}

std::optional<Helper::TargetApp> started(AnotherAppProcess& app)
{
    if (!app.start()) {
        ADD_FAILURE() << app.error().toStdString();
        return std::nullopt;
    }
    return Helper::TargetApp{app.pid(), QStringLiteral("Another App"), QString()};
}
}

TEST(TextAccessibilityLongSelection, AFieldsSelectionPastTheLimitIsRefusedUnreadAndOneWithinIsReadAlone)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::AtSpi);
    AtSpiAccess::resetLearnedUnits();
    AnotherAppProcess app;
    const auto target = started(app);
    ASSERT_TRUE(target);
    // Four million characters: 8 MB as this process's text, 4 MB over the bus.
    constexpr qsizetype length = 4'000'000;
    app.command(QStringLiteral("fill plain %1").arg(length), 120000);
    app.command(QStringLiteral("focus plain"));
    app.command(QStringLiteral("select plain 160 12"));
    const Read warmUp = readWithinLimit(*target); // the first read sets up the bus and the threads
    EXPECT_EQ(warmUp.selection.text, filled(172).mid(160));

    struct Case {
        qsizetype start, length;
        bool refused;
    };
    const Case cases[] = {
        {0, length, true},                                       // the whole field
        {1000, ReadAloudLimits::maxTextLength + 1, true},        // one past the limit
        {160, 12, false},                                        // a few words of the long field
        {80, ReadAloudLimits::maxTextLength, false},             // exactly the limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        app.command(QStringLiteral("select plain %1 %2").arg(c.start).arg(c.length));
        const Read read = readWithinLimit(*target);
        EXPECT_EQ(read.selection.tooLong, c.refused) << read.lines.toStdString();
        if (c.refused) {
            EXPECT_FALSE(read.selection.text);
            EXPECT_LT(read.peakBytes, 2 * megabyte) << "the refused selection was copied";
            EXPECT_TRUE(read.lines.contains(QLatin1String("it is not read"))) << read.lines.toStdString();
        } else {
            EXPECT_EQ(read.selection.text, filled(c.start + c.length).mid(c.start));
            // The selection alone, never the whole field.
            EXPECT_LT(read.peakBytes, 2 * megabyte + c.length * 8);
        }
        EXPECT_FALSE(read.lines.contains(QLatin1String("abcdefghij"))) << "the text must not be logged";
    }
}

// Run without a session bus (its own ctest entry): the PRIMARY selection stands in. Qt sends a
// selection this large in pieces (INCR); the size it announces, and then the pieces as they
// come, stop the read past the limit.
TEST(TextWithoutAtSpiLongSelection, APrimarySelectionPastTheLimitIsStoppedAsItComes)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    ASSERT_FALSE(AtSpiAccess::busProblem().isEmpty());
    AnotherAppProcess app;
    const auto target = started(app);
    ASSERT_TRUE(target);
    app.command(QStringLiteral("primary-set warm"));
    EXPECT_EQ(readWithinLimit(*target).selection.text, QStringLiteral("warm"));

    struct Case {
        qsizetype length;
        bool refused;
        qint64 peakBelow;
    };
    const Case cases[] = {
        {16'000'000, true, 3 * megabyte},                            // 16 MB of UTF-8, in pieces
        {ReadAloudLimits::maxTextBytes + 1, true, 3 * megabyte},     // one byte past the bytes' limit
        {ReadAloudLimits::maxTextLength + 1, true, 8 * megabyte},    // within the bytes, past the length
        {ReadAloudLimits::maxTextLength, false, 8 * megabyte},       // exactly the limit, in pieces
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        app.command(QStringLiteral("primary-fill %1").arg(c.length), 60000);
        const Read read = readWithinLimit(*target);
        EXPECT_EQ(read.selection.tooLong, c.refused) << read.lines.toStdString();
        EXPECT_LT(read.peakBytes, c.peakBelow);
        if (c.refused)
            EXPECT_FALSE(read.selection.text);
        else
            EXPECT_EQ(read.selection.text, filled(c.length));
    }
    // The owner is not left stuck by a transfer stopped halfway: it gives the next one.
    app.command(QStringLiteral("primary-set after"));
    EXPECT_EQ(readWithinLimit(*target).selection.text, QStringLiteral("after"));
}

// Where neither accessibility nor PRIMARY has it, the copy key copies the selection: a copy past
// the limit is refused by the size its owner announces, unread, and the user's clipboard is put
// back all the same.
TEST(TextWithoutAtSpiLongSelection, ACopyPastTheLimitIsRefusedUnreadAndTheClipboardGoesBack)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    AnotherAppProcess app;
    const auto target = started(app);
    ASSERT_TRUE(target);
    app.command(QStringLiteral("fill plain 4000000"), 120000);
    app.command(QStringLiteral("focus plain"));
    app.command(QStringLiteral("select plain 0 4000000"));
    app.command(QStringLiteral("keys-clear"));
    QGuiApplication::clipboard()->setText(QString(), QClipboard::Selection); // PRIMARY empty
    QGuiApplication::clipboard()->setText(QStringLiteral("users clipboard"));
    const Read read = readWithinLimit(*target, true);
    EXPECT_TRUE(read.selection.tooLong) << read.lines.toStdString();
    EXPECT_FALSE(read.selection.text);
    EXPECT_TRUE(read.lines.contains(QLatin1String("The copy is larger than"))) << read.lines.toStdString();
    EXPECT_LT(read.peakBytes, 3 * megabyte) << "the refused copy was read";
    EXPECT_TRUE(TestSupport::waitFor([] { return QGuiApplication::clipboard()->text() == QLatin1String("users clipboard"); },
                                     std::chrono::seconds(5)));
}
