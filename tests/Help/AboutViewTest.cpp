// The About window and the credits table.

#include "HelpTestSupport.h"
#include "TestSupport.h"

#include "UI/Help/AboutView.h"
#include "UI/Help/OpenSourceCredits.h"
#include "UI/Help/ReportIssueView.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>

namespace {
BuildInfo fullInfo()
{
    return {"2.3.1", "87", "https://maker.example", "help@maker.example", "https://maker.example/app", "© 2026 Maker"};
}
}

TEST(AboutView, EditionsDecideNameBadgeNoticeAndVersionLine)
{
    struct Case {
        AppEdition edition;
        QString product, badge, versionEnd;
        bool notice;
    };
    const QList<Case> cases = {
        {AppEdition::test, "Quorvel Test", "TEST", "Test Channel", true},
        {AppEdition::appStore, "Quorvel", "MAS", "App Store", false},
        {AppEdition::direct, "Quorvel", "", "Linux", false}, // a build of this system: no disk image badge
    };
    ReportService reports;
    for (const Case& c : cases) {
        AboutView view(reports.service, fullInfo(), c.edition, {});
        EXPECT_EQ(view.productLabel()->text(), c.product);
        EXPECT_EQ(view.badgeLabel()->text(), c.badge);
        EXPECT_EQ(view.badgeLabel()->isVisibleTo(&view), !c.badge.isEmpty());
        EXPECT_EQ(view.versionLabel()->text(), "Version 2.3.1 (87) \u2022 " + c.versionEnd);
        EXPECT_EQ(view.testNotice() != nullptr, c.notice);
    }
    EXPECT_EQ(AboutView::versionLine(BuildInfo{}, AppEdition::direct), "Version 1.0.0 (1) \u2022 Linux");
    EXPECT_EQ(AppEditions::fromBundleIdentifier("com.ternwick.halcyra"), AppEdition::appStore);
    EXPECT_EQ(AppEditions::fromBundleIdentifier("com.halcyra.app.debug"), AppEdition::test);
    EXPECT_EQ(AppEditions::fromBundleIdentifier(""), AppEdition::direct);
    EXPECT_EQ(AppEditions::fromBundleIdentifier("org.example.other"), AppEdition::direct);
}

TEST(AboutView, LinksOfUnsetOrBrokenAddressesAreHidden)
{
    ReportService reports;
    {
        AboutView view(reports.service, fullInfo(), AppEdition::direct, {});
        for (const char* title : {"Website", "Privacy Policy", "Support", "Changelog"})
            EXPECT_NE(view.linkButton(title), nullptr) << title;
    }
    BuildInfo broken = fullInfo();
    broken.websiteURL = "not a site";
    broken.supportEmail = "";
    broken.copyright = "";
    AboutView view(reports.service, broken, AppEdition::direct, {});
    for (const char* title : {"Website", "Privacy Policy", "Support", "Changelog"})
        EXPECT_EQ(view.linkButton(title), nullptr) << title;
    EXPECT_EQ(fullInfo().websitePage("/mac-app/changelog").toString(), "https://maker.example/mac-app/changelog");
    EXPECT_EQ(fullInfo().supportMailURL().toString(), "mailto:help@maker.example");
}

TEST(AboutView, UpdateRowAndReportSheet)
{
    ReportService reports;
    int checks = 0;
    bool checking = false;
    AboutView::Updates updates{[] { return true; }, [&] { return checking; }, [] { return QStringLiteral("Never"); }, [&] { ++checks; }};
    AboutView view(reports.service, fullInfo(), AppEdition::direct, updates);
    view.show();
    EXPECT_EQ(view.updateStatus()->text(), "Never");
    QTest::mouseClick(view.updateButton(), Qt::LeftButton);
    QTest::mouseClick(view.updateButton(), Qt::LeftButton);
    EXPECT_EQ(checks, 2);
    EXPECT_TRUE(view.updateButton()->isEnabled());
    checking = true;
    view.refreshUpdateRow();
    EXPECT_FALSE(view.updateButton()->isEnabled());

    QTest::mouseClick(view.reportButton(), Qt::LeftButton);
    ASSERT_NE(view.reportSheet(), nullptr);
    EXPECT_TRUE(view.reportSheet()->isVisible());
    view.reportSheet()->reject();
    TestSupport::waitFor([&] { return view.reportSheet() == nullptr; });
    EXPECT_TRUE(view.isVisible()); // the About window stays open under the form
    EXPECT_EQ(view.productLabel()->text(), "Quorvel");
}

TEST(AboutView, WithoutAnUpdaterTheRowSaysWhereUpdatesComeFrom)
{
    ReportService reports;
    int checks = 0;
    bool canCheck = false;
    const AboutView::Updates withService{[&] { return canCheck; }, [] { return false; }, [] { return QStringLiteral("Never"); }, [&] { ++checks; }};
    for (const AboutView::Updates& updates : {AboutView::Updates{}, withService}) {
        AboutView view(reports.service, fullInfo(), AppEdition::direct, updates);
        view.show();
        EXPECT_FALSE(view.updateButton()->isEnabled());
        EXPECT_EQ(view.updateStatus()->text(), AboutView::updatesUnavailableStatus());
        EXPECT_EQ(view.updateButton()->toolTip(), AboutView::updatesUnavailableReason());
        QTest::mouseClick(view.updateButton(), Qt::LeftButton);
        EXPECT_EQ(checks, 0);
    }
}

TEST(OpenSourceCredits, EveryLinkedLibraryOfTheProgramHasARow)
{
    QProcess readelf;
    readelf.start("readelf", {"-d", QStringLiteral(QUORVEL_PROGRAM)});
    ASSERT_TRUE(readelf.waitForFinished(30000));
    const QString output = QString::fromUtf8(readelf.readAllStandardOutput());
    static const QRegularExpression needed(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
    static const QRegularExpression runtime(R"(^(libc|libm|libstdc\+\+|libgcc_s|ld-linux.*|libpthread|libdl|librt)\.so)");
    int checked = 0;
    for (const auto& match : needed.globalMatch(output)) {
        const QString library = match.captured(1);
        if (runtime.match(library).hasMatch())
            continue;
        ++checked;
        EXPECT_NE(OpenSourceCredits::creditFor(library), nullptr) << library.toStdString();
    }
    EXPECT_GT(checked, 10);
}

TEST(OpenSourceCredits, OneRowPerProjectEachLicenceExplained)
{
    QStringList names;
    for (const OpenSourceCredit& credit : OpenSourceCredits::all()) {
        EXPECT_FALSE(names.contains(credit.name)) << credit.name.toStdString();
        names << credit.name;
        EXPECT_TRUE(credit.url.startsWith("https://")) << credit.name.toStdString();
    }
    for (const QString& licence : OpenSourceCredits::licences())
        EXPECT_FALSE(OpenSourceCredits::licenceExplanation(licence).isEmpty()) << licence.toStdString();
    EXPECT_TRUE(OpenSourceCredits::licences().contains("GPL-3.0+")); // eSpeak NG: the list claims no GPL-free build
    EXPECT_EQ(OpenSourceCredits::creditFor("libpulse-simple.so.0")->name, "PulseAudio");
    EXPECT_EQ(OpenSourceCredits::creditFor("libXtst.so.6")->name, "X11 libraries");
    EXPECT_EQ(OpenSourceCredits::creditFor("libXfoo.so.1"), nullptr);
    EXPECT_EQ(OpenSourceCredits::creditFor("libicuuc.so.72")->name, "ICU");
}

TEST(OpenSourceCredits, GroupedUnderLicenceHeadings)
{
    const QList<CreditGroup> groups = OpenSourceCredits::groups();
    // Every credit once, under its own licence; permissive licences before LGPL before GPL.
    int credits = 0;
    int lastRank = 0;
    QStringList headings;
    for (const CreditGroup& group : groups) {
        EXPECT_FALSE(headings.contains(group.licence)) << group.licence.toStdString();
        headings << group.licence;
        const int rank = group.licence.startsWith("LGPL") ? 1 : group.licence.startsWith("GPL") ? 2 : 0;
        EXPECT_GE(rank, lastRank) << group.licence.toStdString();
        lastRank = rank;
        ASSERT_FALSE(group.credits.isEmpty());
        for (const OpenSourceCredit& credit : group.credits)
            EXPECT_EQ(credit.licence, group.licence) << credit.name.toStdString();
        credits += int(group.credits.size());
    }
    EXPECT_EQ(credits, OpenSourceCredits::all().size());
    EXPECT_EQ(headings.first(), "MIT");
    EXPECT_EQ(headings.last(), "GPL-3.0+");

    // The About list, the licences window and the documentation show the same headings, in order.
    const auto shownHeadings = [](const QWidget& widget) {
        QStringList out;
        for (const QLabel* label : widget.findChildren<QLabel*>("licenceHeading"))
            out << label->text();
        return out;
    };
    CreditsSection section;
    EXPECT_EQ(shownHeadings(section), headings);
    EXPECT_EQ(section.findChildren<QWidget*>("creditRow").size(), credits);
    LicensesWindow window;
    EXPECT_EQ(shownHeadings(window), headings);
    // Only an "MIT" chip is green.
    for (const QLabel* chip : section.findChildren<QLabel*>("licenceChip"))
        EXPECT_EQ(chip->styleSheet().contains("rgba(52,199,89"), chip->text() == "MIT") << chip->text().toStdString();
}

// The About window's page fits the window: nothing is wider than its view, which has no
// sideways scroll bar.
TEST(AboutView, ThePageFitsTheWindow)
{
    ReportService reports;
    AboutView view(reports.service, fullInfo(), AppEdition::direct, {});
    view.show();
    QCoreApplication::processEvents();
    auto* scroll = view.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QStringList wide;
    for (QWidget* w : scroll->widget()->findChildren<QWidget*>())
        if (w->isVisibleTo(&view) && w->minimumSizeHint().width() > scroll->viewport()->width() - 64)
            wide << QString::fromLatin1(w->metaObject()->className()) + " " + w->objectName() + " "
                    + (qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text() : QString());
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << wide.join(" | ").toStdString();
}
