// The accessibility inspector's report: a golden report from a scripted element, the failure
// report, the error names and the file.

#include <gtest/gtest.h>

#include "AutoComplete/AXInspector.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

TEST(AXInspector, GoldenReport)
{
    AXInspector::FocusedElement e;
    e.role = QStringLiteral("entry");
    e.roleDescription = QStringLiteral("text");
    e.editable = true;
    e.hasSelectedTextRange = true;
    e.hasNumberOfChars = true;
    e.position = QPointF(10.7, 20.2);
    e.size = QSizeF(300, 24);
    e.selectedRange = std::pair(4, 0);
    e.boundsForRange = QRectF(50, 22, 0, 18);
    e.textMarkerProbe = {QStringLiteral("AXSelectedTextMarkerRange: attributeUnsupported")};
    e.selectedText = QString(250, QLatin1Char('x'));
    e.attributes = QStringList{QStringLiteral("state:focused"), QStringLiteral("interface:Text")};
    e.parameterizedAttributes = QStringList{};
    const AXInspector::Snapshot s{QStringLiteral("Another App"), QStringLiteral("org.example.App"), 42, QStringLiteral("Main"), e, 0};
    const QString expected = QStringLiteral(
        "# Quorvel AX Inspector Dump\n\nGenerated: 2026-01-31T09:05:00Z\nApp:       Another App (org.example.App)\nPID:       42\n\n"
        "Window:    Main\n\n## Focused element\n\n| Attribute | Value |\n|---|---|\n| Role | entry |\n| Subrole | \u2014 |\n"
        "| Description | text |\n| Identifier | \u2014 |\n| Editable (kAXEditableAttribute) | true |\n| Has selected text range | true |\n"
        "| Has number of chars | true |\n\n**Position (AX top-left coords):** (10, 20)\n**Size:** 300 \u00d7 24\n\n"
        "## Strategy A \u2014 kAXSelectedTextRange + kAXBoundsForRange\n\n- AXSelectedTextRange: loc=4 len=0\n"
        "- AXBoundsForRange \u2192 (50, 22) 0\u00d718\n- **STRATEGY A works.** Inline ghost text is feasible via this path.\n\n"
        "## Strategy B \u2014 AXTextMarker / AXTextMarkerRange (WebKit & Chromium)\n\n- AXSelectedTextMarkerRange: attributeUnsupported\n\n"
        "## Selected text snippet\n\n`%1`\n\n## All AX attributes\n\n- interface:Text\n- state:focused\n\n"
        "## All parameterized AX attributes\n\n\n---\n\nAttach this file when reporting the issue to help@example.org.\n")
                                 .arg(QString(200, QLatin1Char('x')));
    EXPECT_EQ(AXInspector::report(s, QDateTime(QDate(2026, 1, 31), QTime(9, 5), Qt::UTC), QStringLiteral("help@example.org")), expected);
}

TEST(AXInspector, FailureReportNamesAndFile)
{
    const AXInspector::Snapshot s{QString(), QString(), 7, std::nullopt, std::nullopt, AXInspector::apiDisabled};
    const QString text = AXInspector::report(s, QDateTime(QDate(2026, 1, 31), QTime(9, 5), Qt::UTC), QString());
    EXPECT_TRUE(text.contains(QStringLiteral("App:       ? (?)\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("## Focused element\n**Could not retrieve.** AXError = -25211 (apiDisabled)\n\nCommon reasons:")));
    EXPECT_EQ(AXInspector::axErrorName(-25212), QStringLiteral("noValue"));
    EXPECT_EQ(AXInspector::axErrorName(0), QStringLiteral("success"));
    EXPECT_EQ(AXInspector::axErrorName(-1), QStringLiteral("unknown(-1)"));
    const QDateTime local(QDate(2026, 2, 3), QTime(4, 5, 6));
    EXPECT_EQ(AXInspector::fileName(QStringLiteral("My App/Beta"), local), QStringLiteral("quorvel-ax-dump-My-App-Beta-20260203-040506.md"));
    const QString folder = QDir(TestSupport::homeFolder()).filePath(QStringLiteral("Desktop"));
    const auto path = AXInspector::writeReport(text, folder, QStringLiteral("App"), local);
    ASSERT_TRUE(path);
    QFile f(*path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), text);
}
