// The release notes sheet.

#include "UI/Help/WhatsNewView.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(WhatsNewView, VersionsFallbacksAndTheChangelogButton)
{
    const auto notes = WhatsNewView::releaseNotes("2.3");
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes[0].version, "2.3");
    EXPECT_TRUE(notes[0].isLatest);
    EXPECT_EQ(notes[0].date, "January 2026");
    EXPECT_EQ(notes[1].version, "1.0");
    EXPECT_FALSE(notes[1].isLatest);
    EXPECT_EQ(notes[0].features.size() + notes[1].features.size(), 7);
    for (const auto& section : notes)
        for (const auto& feature : section.features)
            EXPECT_FALSE(feature.description.contains("Mac")) << feature.title.toStdString();
    // What is coming names nothing the app already has and no other platform's app.
    EXPECT_EQ(WhatsNewView::roadmap(), (QStringList{"Document summarization", "Custom voice training"}));

    WhatsNewView unset(BuildInfo{});
    EXPECT_EQ(unset.versionLabel()->text(), "Version 1.0.0");
    EXPECT_EQ(unset.changelogButton(), nullptr);
    BuildInfo info;
    info.version = "2.3";
    info.websiteURL = "https://maker.example";
    WhatsNewView view(info);
    EXPECT_EQ(view.versionLabel()->text(), "Version 2.3");
    EXPECT_NE(view.changelogButton(), nullptr);
}
