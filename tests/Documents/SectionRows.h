#pragma once
// Expected sections as table rows (type, level, title, content, start), compared in order.

#include "Documents/Model/DocumentModel.h"

#include <gtest/gtest.h>

struct SectionRow {
    SectionType type;
    qint64 level;
    std::optional<QString> title;
    QString content;
    std::optional<qint64> start = std::nullopt;
};

inline std::string describe(const DocumentSection& s)
{
    return QStringLiteral("(%1, %2, %3, \"%4\", %5)")
        .arg(DocumentEnums::rawValue(s.type))
        .arg(s.level)
        .arg(s.title ? QStringLiteral("\"") + *s.title + QStringLiteral("\"") : QStringLiteral("none"))
        .arg(s.content)
        .arg(s.startIndex ? QString::number(*s.startIndex) : QStringLiteral("none"))
        .toStdString();
}

inline void expectSections(const QList<DocumentSection>& actual, const QList<SectionRow>& expected, bool checkStart = true)
{
    std::string all;
    for (const DocumentSection& s : actual)
        all += describe(s) + "\n";
    ASSERT_EQ(actual.size(), expected.size()) << all;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const DocumentSection& s = actual[i];
        const SectionRow& e = expected[i];
        EXPECT_EQ(s.type, e.type) << "row " << i << "\n" << all;
        EXPECT_EQ(s.level, e.level) << "row " << i << "\n" << all;
        EXPECT_EQ(s.title, e.title) << "row " << i << "\n" << all;
        EXPECT_EQ(s.content, e.content) << "row " << i << "\n" << all;
        if (checkStart)
            EXPECT_EQ(s.startIndex, e.start) << "row " << i << "\n" << all;
    }
}
