// Rule-based utility requests: the documented phrases and their neighbours as a table, and the
// file questions on small real files offered as the clipboard's text/uri-list.

#include "Assistant/UtilityCommandService.h"

#include "TestSupport.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <gtest/gtest.h>

TEST(UtilityCommands, PhrasesAnswerLocally)
{
    const std::pair<const char*, const char*> cases[] = {
        {"what is 15% of 85", "15% of 85 = 12.75"},
        {"What is fifteen percent of eighty five?", "15% of 85 = 12.75"},
        {"what's 15 percent of 85.", "15% of 85 = 12.75"},
        {"convert 5 feet to centimeters", "5 feet = 152.4 centimeters"},
        {"convert 100 fahrenheit to celsius", "100 fahrenheit = 37.78 celsius"},
        {"2 km in miles", "2 kilometers = 1.2427 miles"},
        {"square root of 144", "Square root of 144 = 12"},
        {"what is the square root of 2", "Square root of 2 = 1.414214"},
        {"cube root of 27", "Cube root of 27 = 3"},
        {"how many seconds in a day", "1 days = 86400 seconds"},
        {"how many minutes in 3 hours", "3 hours = 180 minutes"},
        {"what is 12 times 7", "12 times 7 = 84"},
        {"calculate (2 + 3) * 4", "(2 + 3) * 4 = 20"},
        {"one hundred and five divided by five", "105 divided by 5 = 21"},
        {"2 to the power of 10", "2 to the power of 10 = 1024"},
    };
    UtilityCommandService service;
    for (const auto& [request, answer] : cases) {
        const auto result = service.handle(QString::fromUtf8(request));
        ASSERT_TRUE(result) << request;
        EXPECT_EQ(result->content.toStdString(), answer) << request;
        EXPECT_EQ(result->title, "Calculator");
    }
}

TEST(UtilityCommands, OtherRequestsAreLeftAlone)
{
    const char* const cases[] = {"open firefox", "summarize this", "1 divided by 0", "convert 5 feet to kilograms",
                                 "what is the weather", "run ls", "volume up", "", "how many apples in a box"};
    UtilityCommandService service({[] { return QList<QUrl>{}; }, {}});
    for (const char* request : cases)
        EXPECT_FALSE(service.handle(QString::fromUtf8(request))) << request;
}

TEST(UtilityCommands, ConversionsAreLeftToTheToolsAndReadingQuestionsSaySo)
{
    UtilityCommandService service({[] { return QList<QUrl>{}; }, {}});
    // Conversions and edits go on to the extensions' tools.
    for (const char* request : {"convert to mp4", "make a gif from this video", "rotate 90 degrees", "compress this pdf"})
        EXPECT_FALSE(service.handle(QString::fromUtf8(request))) << request;
    for (const char* request : {"get video bitrate", "who is the author"}) {
        const auto result = service.handle(QString::fromUtf8(request));
        ASSERT_TRUE(result) << request;
        EXPECT_EQ(result->kind, "unsupported") << request;
    }
}

TEST(UtilityCommands, NumberWordsBecomeDigits)
{
    EXPECT_EQ(UtilityCommandService::digitsForNumberWords("fifteen percent of eighty five"), "15 percent of 85");
    EXPECT_EQ(UtilityCommandService::digitsForNumberWords("two thousand five"), "2005");
    EXPECT_EQ(UtilityCommandService::digitsForNumberWords("five five"), "5 5");
    EXPECT_EQ(UtilityCommandService::digitsForNumberWords("twenty-one apples"), "21 apples");
}

namespace {
struct FileFixtures {
    QString folder = TestSupport::homeFolder() + "/files";
    QString text = folder + "/notes.txt";
    QString zip = folder + "/bundle.zip";
    FileFixtures()
    {
        QDir().mkpath(folder + "/inner");
        QFile t(text);
        EXPECT_TRUE(t.open(QIODevice::WriteOnly));
        t.write(QByteArray(1500, 'a'));
        t.close();
        QFile a(folder + "/inner/a.txt");
        EXPECT_TRUE(a.open(QIODevice::WriteOnly));
        a.write("alpha");
        a.close();
        // A real zip made by Python's zipfile (no zip tool needed).
        QProcess python;
        python.setWorkingDirectory(folder);
        python.start("python3", {"-c", "import zipfile\nz=zipfile.ZipFile('bundle.zip','w')\nz.write('notes.txt')\nz.write('inner/a.txt')\nz.close()"});
        EXPECT_TRUE(python.waitForFinished(10000));
        EXPECT_EQ(python.exitCode(), 0);
    }
};
}

TEST(UtilityCommands, FileQuestionsReadTheCopiedFiles)
{
    FileFixtures files;
    QList<QUrl> selected{QUrl::fromLocalFile(files.text)};
    UtilityCommandService service({[&] { return selected; }, {}});

    auto ask = [&](const char* q) { return service.handle(QString::fromUtf8(q)).value_or(UtilityCommandService::Result{}); };
    EXPECT_EQ(ask("what type of file is this").content, "notes.txt: plain text document (text/plain)");
    EXPECT_EQ(ask("how big is this file").content, "notes.txt: 1.5 KB (1,500 bytes)");
    EXPECT_TRUE(ask("when was this created").content.startsWith("notes.txt: created ")) << ask("when was this created").content.toStdString();

    selected = {QUrl::fromLocalFile(files.zip)};
    const auto zip = ask("list what's inside this zip");
    EXPECT_EQ(zip.title, "Zip Contents");
    EXPECT_EQ(zip.content, "bundle.zip (2 items):\nnotes.txt\ninner/a.txt");
    selected = {QUrl::fromLocalFile(files.text)};
    EXPECT_EQ(ask("list what's inside this zip").content, "notes.txt: not a zip archive");

    selected = {};
    EXPECT_EQ(ask("how big is this file").title, "No File Selected");
}

TEST(UtilityCommands, CopiedFilesComeFromTheClipboardUriList)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        GTEST_SKIP() << "needs a GUI application";
    FileFixtures files;
    auto* data = new QMimeData;
    data->setData("text/uri-list", QUrl::fromLocalFile(files.text).toEncoded() + "\r\n");
    QGuiApplication::clipboard()->setMimeData(data);
    UtilityCommandService service;
    const auto result = service.handle("how big is this file");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->content, "notes.txt: 1.5 KB (1,500 bytes)");
}
