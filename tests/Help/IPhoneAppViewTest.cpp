// The phone app page: its links, QR codes read back by a real decoder, and the sidebar card.

#include "HelpTestSupport.h"
#include "TestSupport.h"

#include "UI/Help/IPhoneAppView.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kBase = QStringLiteral("https://go.maker.example/quorvel-phone");

QString decode(const QImage& image)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("code.png");
    EXPECT_TRUE(image.save(path));
    QProcess zbar;
    zbar.start("zbarimg", {"--quiet", "--raw", path});
    EXPECT_TRUE(zbar.waitForFinished(30000));
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}
}

TEST(IPhoneApp, LinksCarryTheirPlacementAndEveryCodeReadsAsItsLink)
{
    if (QStandardPaths::findExecutable("zbarimg").isEmpty())
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    IPhoneAppView page(kBase);
    IPhoneAppStorageSection section(kBase);
    EXPECT_EQ(page.link().toString(), kBase + "?pid=mac_app&c=iphone_tab");
    EXPECT_EQ(section.link().toString(), kBase + "?pid=mac_app&c=settings_storage");
    for (IPhoneAppQRCode* code : {page.qrCode(), section.qrCode()}) {
        ASSERT_FALSE(code->image().isNull());
        EXPECT_EQ(code->image().width(), code->image().height());
        EXPECT_EQ(code->image().width() % 10, 0); // whole 10-pixel modules
    }
    EXPECT_EQ(decode(page.qrCode()->image()), page.link().toString());
    EXPECT_EQ(decode(section.qrCode()->image()), section.link().toString());
    EXPECT_EQ(page.qrCode()->sizeHint(), QSize(166, 166));
    EXPECT_EQ(section.qrCode()->sizeHint(), QSize(104, 104));
}

TEST(IPhoneApp, WithoutAStoreLinkThePageAndTheStorageSectionSaySoInPlaceOfTheCode)
{
    auto says = [](const QWidget& w) {
        const auto* none = w.findChild<QLabel*>("noStoreLink");
        return none && none->isVisibleTo(&w) && none->text() == IPhoneAppLink::noStoreLinkText();
    };
    auto shows = [](const QWidget& w, const QString& text) {
        for (const QLabel* l : w.findChildren<QLabel*>())
            if (l->isVisibleTo(&w) && l->text().contains(text))
                return true;
        return false;
    };
    for (const QString& base : {QString(), QStringLiteral("http://insecure.example/x"), QStringLiteral("not a link")}) {
        SCOPED_TRACE(base.toStdString());
        IPhoneAppView page(base);
        EXPECT_FALSE(page.link().isValid());
        EXPECT_TRUE(page.qrCode()->image().isNull());
        EXPECT_FALSE(page.qrCode()->isVisibleTo(&page)) << "an empty white box where the code would be";
        EXPECT_FALSE(shows(page, "Scan with your iPhone camera"));
        EXPECT_EQ(page.openButton(), nullptr);
        EXPECT_TRUE(says(page));
        IPhoneAppStorageSection section(base);
        EXPECT_FALSE(section.qrCode()->isVisibleTo(&section));
        EXPECT_FALSE(shows(section, "Scan the code"));
        EXPECT_TRUE(says(section));
    }
    // With a link: the code, no such sentence.
    IPhoneAppView page(kBase);
    EXPECT_TRUE(page.qrCode()->isVisibleTo(&page));
    EXPECT_FALSE(says(page));
}

TEST(IPhoneApp, AClosedCardStaysClosedAfterARestart)
{
    const QString file = TestSupport::homeFolder() + "/settings.json";
    int learnMore = 0;
    {
        SettingsStore settings(file);
        IPhoneAppSidebarCard card(settings, [&] { ++learnMore; });
        card.show();
        EXPECT_TRUE(card.isVisible());
        QTest::mouseClick(card.cardButton(), Qt::LeftButton);
        EXPECT_EQ(learnMore, 1);
        QTest::mouseClick(card.closeButton(), Qt::LeftButton);
        EXPECT_FALSE(card.isVisible());
        EXPECT_EQ(learnMore, 1); // closing is not a click on the card
    }
    SettingsStore reloaded(file); // a new run reads the stored choice
    IPhoneAppSidebarCard card(reloaded, [] {});
    card.show();
    EXPECT_FALSE(card.isVisible());
}
