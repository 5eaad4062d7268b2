// Where the ghost text goes: the caret strategies' checks on a scripted element, the
// screenshot finder on synthetic pictures, the panel's placement and word fade, and the panel
// window itself (a show during a fade-out keeps it shown).

#include <gtest/gtest.h>

#include "Base/FloatingPanel.h"
#include "AutoComplete/AutoCompleteLog.h"
#include "AutoComplete/AutoCompletePanel.h"
#include "AutoComplete/ContextCaptureService.h"
#include "AutoComplete/ScreenshotCursorFinder.h"
#include "TestSupport.h"

#include <QPainter>

using namespace std::chrono_literals;

namespace {
constexpr double H = 1000;

/// An element that answers what it is told (accessibility coordinates, top-left).
class ScriptedElement : public ContextCaptureService::CaretElement {
public:
    std::optional<QRectF> frameRect;
    std::optional<int> location;
    std::map<std::pair<int, int>, QRectF> bounds;
    std::optional<QString> text;
    std::optional<int> line;
    std::optional<std::pair<QString, double>> font;
    std::optional<double> size;
    std::vector<std::shared_ptr<CaretElement>> kids;
    std::optional<QRectF> frame() const override { return frameRect; }
    std::optional<int> selectedRangeLocation() const override { return location; }
    std::optional<QRectF> boundsForRange(int l, int n) const override
    {
        const auto it = bounds.find({l, n});
        return it == bounds.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<QString> value() const override { return text; }
    std::optional<int> insertionPointLineNumber() const override { return line; }
    std::optional<std::pair<QString, double>> attributedFont(int) const override { return font; }
    std::optional<double> fontSize() const override { return size; }
    std::vector<std::shared_ptr<CaretElement>> children() const override { return kids; }
};

class ElementReader : public ContextCaptureService::Accessibility {
public:
    std::shared_ptr<ScriptedElement> element = std::make_shared<ScriptedElement>();
    std::optional<ContextCaptureService::FocusedField> focusedField(const ContextCaptureService::FrontApp&) override
    {
        return ContextCaptureService::FocusedField{QStringLiteral("e"), false};
    }
    std::optional<QString> precedingText(const ContextCaptureService::FrontApp&, int) override { return std::nullopt; }
    std::optional<QString> followingText(const ContextCaptureService::FrontApp&, int) override { return std::nullopt; }
    std::optional<QString> fieldContext(const ContextCaptureService::FrontApp&) override { return std::nullopt; }
    std::optional<QString> surroundingText(const ContextCaptureService::FrontApp&, int) override { return std::nullopt; }
    std::optional<QString> focusedElementValue(const ContextCaptureService::FrontApp&) override { return std::nullopt; }
    void wakeUp(const ContextCaptureService::FrontApp&) override {}
    std::shared_ptr<ContextCaptureService::CaretElement> focusedCaretElement(const ContextCaptureService::FrontApp&) override
    {
        return element;
    }
};

class CaretTest : public ::testing::Test {
protected:
    CaretTest()
    {
        AutoCompleteLog::setObserver([this](const QString& line, AutoCompleteLog::Level) { lines << line; });
        ContextCaptureService::Dependencies env;
        env.frontApp = [this] { return std::optional(app); };
        env.accessibility = &reader;
        env.typedBuffer = [this] { return typed; };
        env.primaryScreenHeight = [] { return H; };
        env.backingScale = [this](double, double) { return scale; };
        env.findCursorByScreenshot = [this](const ContextCaptureService::FrontApp&) { return screenshot; };
        env.clickState = [this] { return click; };
        env.screenRecordingAllowed = [this] { return screenAllowed; };
        env.screenCount = [] { return 1; };
        env.recordLearnedStrategy = [this](CursorPositionSource s, const QString& id) { learned << CursorPositionSources::rawValue(s) + QLatin1Char('@') + id; };
        capture = std::make_unique<ContextCaptureService>(env);
    }
    ~CaretTest() override { AutoCompleteLog::setObserver({}); }

    ContextCaptureService::FrontApp app{7, QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Editor")};
    ElementReader reader;
    ScriptedElement& e = *reader.element;
    QString typed;
    double scale = 1;
    std::optional<QPointF> screenshot;
    QStringList learned;
    QStringList lines;
    ContextCaptureService::Dependencies::ClickState click;
    bool screenAllowed = true;
    std::unique_ptr<ContextCaptureService> capture;

    QStringList entryNames(const ContextCaptureService::DiagnosticReport& r)
    {
        QStringList names;
        for (const auto& s : r.strategies)
            names << s.name;
        return names;
    }
};
}

TEST_F(CaretTest, DiagnosisWithoutAFocusedElement)
{
    reader.element.reset();
    click = {QPointF(100, 500), 4, 1, true};
    const auto r = capture->diagnoseCursorPosition();
    EXPECT_EQ(entryNames(r), (QStringList{"AX (all)", "Screenshot finder", "Click + char offset"}));
    EXPECT_EQ(r.strategies[2].result, QPointF(100 + 34, 500 - capture->lastLineHeight)) << "4 x 8.5 without typed text";
    EXPECT_EQ(r.strategies[2].detail, QStringLiteral("click=100,500, +4chars +1lines"));
    EXPECT_EQ(r.primaryScreenHeight, H);
    EXPECT_EQ(r.screenCount, 1);
}

TEST_F(CaretTest, DiagnosisEntries)
{
    e.frameRect = QRectF(100, 100, 400, 30);
    e.location = 0;
    e.bounds[{0, 0}] = QRectF(102, 104, 0, 20);
    screenAllowed = false;
    const auto r = capture->diagnoseCursorPosition();
    EXPECT_EQ(entryNames(r), (QStringList{"AX charBefore", "AX zerolen", "AX firstChar + buffer", "AX lineNumber + element rect",
                                          "Screenshot finder", "Click + char offset"}));
    EXPECT_EQ(r.strategies[0].detail, QStringLiteral("cursor at start (location=0), skipped"));
    EXPECT_EQ(r.strategies[1].result, QPointF(102, H - 104 - 20));
    EXPECT_EQ(r.strategies[2].detail, QStringLiteral("first-char AX bounds query failed"));
    EXPECT_EQ(r.strategies[3].detail, QStringLiteral("elem=100,100 400x30"));
    EXPECT_EQ(r.strategies[4].detail, QStringLiteral("screen recording permission not granted"));
    EXPECT_EQ(r.strategies[5].detail, QStringLiteral("no recent click recorded"));
    EXPECT_EQ(r.elementRect, QRectF(100, 100, 400, 30));
    EXPECT_EQ(r.finalChosen, QPointF(102, H - 104 - 20));
    EXPECT_FALSE(r.permissionsScreen);

    app.bundleId.clear();
    click = {QPointF(1, 1), 2, 0, false};
    EXPECT_EQ(capture->diagnoseCursorPosition().strategies.last().detail, QStringLiteral("click offset invalidated (arrow keys / paste / etc.)"));
}

TEST_F(CaretTest, ZeroLengthBoundsGiveTheBottomOfTheCaretLine)
{
    e.frameRect = QRectF(100, 100, 400, 30);
    e.location = 5;
    e.bounds[{5, 0}] = QRectF(150, 105, 0, 20);
    const auto p = capture->getCursorPosition(false);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, QPointF(150, H - 105 - 20));
    EXPECT_EQ(capture->lastCursorPositionSource, CursorPositionSource::axCaret);
    EXPECT_EQ(capture->lastLineHeight, 20);
    EXPECT_EQ(capture->lastFontSize, 17) << "20 / 1.2 rounded";
    EXPECT_EQ(capture->lastFocusedElementFrame, QRectF(100, H - 100 - 30, 400, 30));
    EXPECT_EQ(learned, QStringList{QStringLiteral("axCaret@org.gnome.TextEditor")});
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete: cursor via AX caret in Editor \u2192 (150, 875)")));
}

TEST_F(CaretTest, PlausibilityChecks)
{
    struct Case {
        const char* name;
        QRectF frame;
        QRectF zeroLength;
        bool accepted;
    };
    const Case cases[] = {
        {"a caret-sized rectangle", QRectF(0, 0, 400, 60), QRectF(10, 10, 0, 20), true},
        {"the whole field", QRectF(0, 0, 400, 60), QRectF(0, 0, 400, 60), false},
        {"taller than 60% of a 60-high field", QRectF(0, 0, 400, 60), QRectF(10, 0, 2, 37), false},
        {"36 in a 60-high field", QRectF(0, 0, 400, 60), QRectF(10, 0, 2, 36), true},
        {"taller than 48", QRectF(0, 0, 400, 200), QRectF(10, 0, 2, 49), false},
        {"wider than 40 and half the field", QRectF(0, 0, 80, 30), QRectF(10, 0, 41, 20), false},
        {"wider than 40, under half the field", QRectF(0, 0, 400, 30), QRectF(10, 0, 41, 20), true},
        {"origin 50 outside", QRectF(100, 100, 200, 30), QRectF(50, 50, 0, 20), true},
        {"origin 51 outside", QRectF(100, 100, 200, 30), QRectF(49, 100, 0, 20), false},
    };
    for (const Case& c : cases) {
        lines.clear();
        const auto p = capture->boundsForRange(*[&] {
            e.bounds.clear();
            e.bounds[{3, 0}] = c.zeroLength;
            return reader.element;
        }(), 3, 0, c.frame, false);
        EXPECT_EQ(p.has_value(), c.accepted) << c.name;
    }
    e.bounds[{3, 0}] = QRectF(0, 0, 400, 60);
    capture->boundsForRange(e, 3, 0, QRectF(0, 0, 400, 60), false);
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete: [boundsForRange] rejected container-shaped rect 400x60 in field 400x60")));
    e.bounds[{3, 0}] = QRectF(0, 0, 400, 600);
    EXPECT_TRUE(capture->boundsForRange(e, 3, 0, std::nullopt, false)) << "without a frame nothing is checked";
}

TEST_F(CaretTest, ElectronDevicePixelsAreHalvedOnA2xScreen)
{
    app.bundleId = QStringLiteral("com.microsoft.VSCode");
    scale = 2;
    const QRectF frame(100, 100, 300, 40);
    e.bounds[{3, 0}] = QRectF(400, 220, 0, 36);
    lines.clear();
    const auto p = capture->boundsForRange(e, 3, 0, frame, true);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, QPointF(200, H - 110 - 18));
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete: [boundsForRange] Electron Retina correction applied (\u00f72.0)")));
    EXPECT_FALSE(capture->boundsForRange(e, 3, 0, frame, false)) << "not an Electron app: outside the field";
}

TEST_F(CaretTest, CharacterBeforeThenEstimatesThenLineNumber)
{
    e.frameRect = QRectF(100, 100, 400, 100);
    e.location = 4;
    e.bounds[{3, 1}] = QRectF(140, 120, 8, 18);
    auto p = capture->getCursorPosition(false);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, QPointF(148, H - 120 - 18)) << "the right edge of the character before";

    // Only the first character answers: its y, x from the typed line.
    e.bounds.clear();
    e.bounds[{0, 1}] = QRectF(102, 104, 8, 18);
    typed = QStringLiteral("first\nab");
    p = capture->getCursorPosition(false);
    ASSERT_TRUE(p);
    EXPECT_EQ(capture->lastCursorPositionSource, CursorPositionSource::axEstimatedX);
    EXPECT_EQ(p->x(), std::min(500.0, 100 + capture->textWidth(QStringLiteral("ab"))));

    // Nothing answers: the line number and the typed line.
    e.bounds.clear();
    e.line = 2;
    p = capture->getCursorPosition(false);
    ASSERT_TRUE(p);
    EXPECT_EQ(capture->lastCursorPositionSource, CursorPositionSource::axLineNumber);
    const double lh = capture->lastLineHeight;
    EXPECT_EQ(*p, QPointF(100 + std::min(400.0, capture->textWidth(QStringLiteral("ab"))), H - (100 + lh * 2) - lh));
    typed.clear();
    e.line.reset();
    p = capture->getCursorPosition(false);
    EXPECT_EQ(*p, QPointF(300, H - 100 - lh)) << "half the field on the first line";
}

TEST_F(CaretTest, ScreenshotOnlyWhenAllowedAndTheTextDidNotComeThroughAccessibility)
{
    reader.element.reset();
    screenshot = QPointF(10, 20);
    EXPECT_FALSE(capture->getCursorPosition(false));
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete: no cursor position available in Editor")));
    EXPECT_EQ(capture->getCursorPosition(true), QPointF(10, 20));
    EXPECT_EQ(capture->lastCursorPositionSource, CursorPositionSource::screenshot);
}

TEST_F(CaretTest, FontDetection)
{
    e.location = 3;
    struct Case {
        std::optional<std::pair<QString, double>> font;
        std::optional<double> size;
        std::optional<QString> name;
        double fontSize;
        double lineHeight;
    };
    const Case cases[] = {
        {std::pair(QStringLiteral("DejaVu Sans"), 12.0), 20.0, QStringLiteral("DejaVu Sans"), 12, 15},
        {std::pair(QStringLiteral("Tiny"), 7.0), 20.0, std::nullopt, 20, 24},
        {std::pair(QStringLiteral("Huge"), 80.0), std::nullopt, std::nullopt, 14, 18},
    };
    for (const Case& c : cases) {
        capture->lastFontName.reset();
        capture->lastFontSize = 14;
        capture->lastLineHeight = 18;
        e.font = c.font;
        e.size = c.size;
        capture->detectFont(e);
        EXPECT_EQ(capture->lastFontName, c.name);
        EXPECT_EQ(capture->lastFontSize, c.fontSize);
        EXPECT_EQ(capture->lastLineHeight, c.lineHeight);
    }
}

TEST_F(CaretTest, DeepWalkFindsACaretOnADescendantOfAnElectronField)
{
    app.bundleId = QStringLiteral("com.microsoft.VSCode");
    e.frameRect = QRectF(0, 0, 600, 400);
    auto child = std::make_shared<ScriptedElement>();
    auto grandchild = std::make_shared<ScriptedElement>();
    grandchild->location = 2;
    grandchild->bounds[{2, 0}] = QRectF(30, 40, 0, 16);
    child->kids.push_back(grandchild);
    e.kids.push_back(child);
    const auto p = capture->getCursorPosition(false);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, QPointF(30, H - 40 - 16));
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete: [deepWalk] caret on descendant at depth 2 (visited 3)")));
}

// ---- the screenshot finder ---------------------------------------------------------------

namespace {
/// A white picture with black vertical bars (x, top, height), 3 pixels wide at scale 2.
QImage bars(int w, int h, const QList<std::tuple<int, int, int>>& list)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (const auto& [x, top, height] : list)
        p.fillRect(QRect(x - 1, top, 3, height), Qt::black);
    return image;
}
}

TEST(ScreenshotCursorFinder, BarLengthsAtScale2)
{
    struct Case {
        int height;
        bool found;
    };
    for (const Case c : {Case{19, false}, Case{20, true}, Case{70, true}, Case{71, false}}) {
        const auto bar = ScreenshotCursorFinder::bestBar(bars(200, 300, {{50, 150, c.height}}), 2);
        EXPECT_EQ(bar.has_value(), c.found) << c.height;
        if (bar)
            EXPECT_EQ(bar->length, c.height);
    }
    EXPECT_FALSE(ScreenshotCursorFinder::bestBar(bars(20, 300, {{10, 100, 30}}), 2)) << "no column to scan";
    EXPECT_FALSE(ScreenshotCursorFinder::bestBar(bars(200, 300, {{50, 270, 30}}), 2)) << "a run reaching the bottom edge is not closed";
}

TEST(ScreenshotCursorFinder, LowerTwoThirdsThenLeftMost)
{
    // Equal bars: the one below the top third wins; in the same third the left-most.
    auto bar = ScreenshotCursorFinder::bestBar(bars(300, 300, {{50, 10, 30}, {150, 200, 30}}), 2);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->x, 150 - 4) << "the first column that sees the bar: its right sample is on it";
    bar = ScreenshotCursorFinder::bestBar(bars(300, 300, {{150, 200, 30}, {50, 200, 30}}), 2);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->x, 50 - 4);
}

TEST(ScreenshotCursorFinder, PointAndFontFromTheBar)
{
    ContextCaptureService capture(ContextCaptureService::Dependencies{});
    capture.lastFontName = QStringLiteral("Some Font");
    // Rows 100 to 127 (run 28, middle 114), first seen by column 98.
    const auto p = ScreenshotCursorFinder::locateCaretBar(bars(300, 300, {{102, 100, 28}}), 50, 200, 2, H, &capture);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, QPointF(50 + 98 / 2.0, H - 257));
    EXPECT_EQ(capture.lastLineHeight, 14);
    EXPECT_EQ(capture.lastFontSize, 12);
    EXPECT_FALSE(capture.lastFontName);

    // 12 pixels at 1.25 is a bar (9.6 points) but leaves the font alone.
    capture.lastLineHeight = 18;
    EXPECT_TRUE(ScreenshotCursorFinder::locateCaretBar(bars(300, 300, {{100, 100, 12}}), 0, 0, 1.25, H, &capture));
    EXPECT_EQ(capture.lastLineHeight, 18);
}

TEST(ScreenshotCursorFinder, OurOwnPanelIsMaskedOut)
{
    ScreenshotCursorFinder::Dependencies env;
    env.windowsOf = [](qint64) { return QList<QRect>{QRect(0, 0, 100, 300), QRect(500, 100, 300, 300)}; };
    // The window shows a caret at x 40 and our panel (a dark pill with edges) at x 150..250.
    env.grab = [](const QRect& r) {
        QImage image = bars(r.width(), r.height(), {{40, 150, 20}});
        QPainter(&image).fillRect(QRect(150, 180, 100, 24), QColor(36, 36, 36));
        return std::optional(image);
    };
    env.scaleAt = [](const QPointF&) { return 1.0; };
    env.ownPanel = [] { return std::optional(QRect(650, 280, 100, 24)); };
    ScreenshotCursorFinder finder(env);
    const auto shot = finder.captureFrontWindow(1);
    ASSERT_TRUE(shot.image);
    EXPECT_EQ(shot.windowFrame, QRectF(500, 100, 300, 300)) << "100 wide is too narrow";
    const auto bar = ScreenshotCursorFinder::bestBar(*shot.image, 1);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->x, 40 - 2);
    env.ownPanel = [] { return std::nullopt; };
    const auto unmasked = ScreenshotCursorFinder(env).captureFrontWindow(1);
    EXPECT_NE(ScreenshotCursorFinder::bestBar(*unmasked.image, 1)->x, 40 - 2) << "the panel's edge would win";
}

// ---- the panel -----------------------------------------------------------------------------

TEST(AutoCompletePanel, WordAlphas)
{
    using Run = AutoCompletePanel::Run;
    const QString hint = QStringLiteral(" \u21E5");
    EXPECT_EQ(AutoCompletePanel::makeSuggestionRuns(QStringLiteral(" word"), true, false), (QList<Run>{{QStringLiteral(" word"), 0.92, false}}));
    const auto dark = AutoCompletePanel::makeSuggestionRuns(QStringLiteral("one   two   three"), true, true);
    ASSERT_EQ(dark.size(), 4);
    EXPECT_EQ(dark[0].text, QStringLiteral("one"));
    EXPECT_EQ(dark[1].text, QStringLiteral(" two"));
    EXPECT_DOUBLE_EQ(dark[1].alpha, 0.785);
    EXPECT_DOUBLE_EQ(dark[2].alpha, 0.65);
    EXPECT_EQ(dark[3], (Run{hint, 0.5, true}));
    const auto light = AutoCompletePanel::makeSuggestionRuns(QStringLiteral("one two three"), false, true);
    EXPECT_DOUBLE_EQ(light[0].alpha, 0.8);
    EXPECT_DOUBLE_EQ(light[1].alpha, 0.675);
    EXPECT_DOUBLE_EQ(light[2].alpha, 0.55);
    EXPECT_DOUBLE_EQ(light[3].alpha, 0.4);
    EXPECT_EQ(AutoCompletePanel::makeSuggestionRuns(QStringLiteral("a b\nc"), true, false).size(), 1) << "no fade across lines";
    EXPECT_TRUE(AutoCompletePanel::showsTabHint(14, false));
    EXPECT_FALSE(AutoCompletePanel::showsTabHint(15, false));
    EXPECT_TRUE(AutoCompletePanel::showsTabHint(500, true));
    EXPECT_TRUE(AutoCompletePanel::isDarkApp(QStringLiteral("com.apple.Terminal")));
    EXPECT_TRUE(AutoCompletePanel::isDarkApp(QStringLiteral("org.gnome.Terminal")));
    EXPECT_FALSE(AutoCompletePanel::isDarkApp(QStringLiteral("org.gnome.TextEditor")));
}

TEST(AutoCompletePanel, Placement)
{
    AutoCompletePanel::Layout base;
    base.caret = QPointF(200, 500);
    base.widestLine = 100;
    base.lineHeight = 18;
    base.fontSize = 14;
    base.screenFrame = QRectF(0, 0, 1000, 800);
    base.visibleFrame = QRectF(0, 0, 1000, 780);
    base.firstWordWidth = 30;
    struct Case {
        const char* name;
        std::function<void(AutoCompletePanel::Layout&)> change;
        QRectF frame;
    };
    const Case cases[] = {
        {"just right of the caret", [](auto&) {}, QRectF(201, 498, 114, 24)},
        {"two lines keep the first on the caret's line", [](auto& l) { l.lines = 2; }, QRectF(201, 480, 114, 42)},
        {"an estimated caret drops a line", [](auto& l) { l.source = CursorPositionSource::axLineNumber; }, QRectF(201, 478, 114, 24)},
        {"an estimate beyond the field's right edge",
         [](auto& l) {
             l.source = CursorPositionSource::axEstimatedX;
             l.caret = QPointF(700, 500);
             l.fieldFrame = QRectF(100, 480, 500, 30);
         },
         QRectF(600 - 114 - 4, 478, 114, 24)},
        {"right edge, wide first word", [](auto& l) { l.caret = QPointF(950, 500); l.firstWordWidth = 100; }, QRectF(1000 - 114 - 10, 498, 114, 24)},
        {"right edge, narrow first word drops a line", [](auto& l) { l.caret = QPointF(950, 500); }, QRectF(1000 - 114 - 10, 480, 114, 24)},
        {"bottom: above the caret's line", [](auto& l) { l.caret = QPointF(200, 1); }, QRectF(201, 1 + 18 + 4, 114, 24)},
        {"top: 10 below the visible top", [](auto& l) { l.caret = QPointF(200, 770); }, QRectF(201, 780 - 24 - 10, 114, 24)},
        {"never wider than half the screen", [](auto& l) { l.widestLine = 900; }, QRectF(201, 498, 500, 24)},
        {"at least 40 wide", [](auto& l) { l.widestLine = 0; l.lines = 0; }, QRectF(201, 498, 40, 24)},
    };
    for (const Case& c : cases) {
        AutoCompletePanel::Layout l = base;
        c.change(l);
        EXPECT_EQ(AutoCompletePanel::placement(l), c.frame) << c.name;
    }
    const QRectF last(100, 100, 114, 24);
    EXPECT_TRUE(AutoCompletePanel::isSmallMove(last, last.translated(2, -2)));
    EXPECT_FALSE(AutoCompletePanel::isSmallMove(last, last.translated(4, 0)));
    EXPECT_FALSE(AutoCompletePanel::isSmallMove(last, QRectF(100, 100, 115, 24)));
    EXPECT_FALSE(AutoCompletePanel::isSmallMove(QRectF(), QRectF(1, 1, 0, 0)));
}

namespace {
AutoCompletePanel::Dependencies panelSources(QString* suggestion, bool composited)
{
    AutoCompletePanel::Dependencies s;
    s.suggestion = [suggestion] { return *suggestion; };
    s.source = [] { return CursorPositionSource::axCaret; };
    s.desktopPrefersDark = [] { return true; };
    s.compositorRunning = [composited] { return composited; };
    s.primaryScreenHeight = [] {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? double(screen->geometry().height()) : 800.0;
    };
    return s;
}
}

TEST(AutoCompletePanel, AShowDuringTheFadeOutStaysShown)
{
    QString suggestion = QStringLiteral("brown fox");
    AutoCompletePanel panel(panelSources(&suggestion, true));
    panel.setLastCursorPosition(QPointF(100, 400));
    panel.show();
    ASSERT_TRUE(TestSupport::waitFor([&] { return panel.window()->windowOpacity() >= 1.0; }, 3s));
    panel.hide();
    EXPECT_FALSE(panel.isShown());
    panel.show(); // the next suggestion arrives while the old one fades out
    TestSupport::pump(300ms);
    EXPECT_TRUE(panel.isShown());
    EXPECT_TRUE(panel.window()->isVisible());
    EXPECT_DOUBLE_EQ(panel.window()->windowOpacity(), 1.0);
    panel.hide();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !panel.window()->isVisible(); }, 3s));
}

TEST(AutoCompletePanel, WithoutACompositorTheOpaquePillIsShaped)
{
    QString suggestion = QStringLiteral("see you soon");
    AutoCompletePanel panel(panelSources(&suggestion, false));
    panel.setLastCursorPosition(QPointF(100, 400));
    panel.show();
    EXPECT_TRUE(panel.window()->isVisible());
    EXPECT_DOUBLE_EQ(panel.window()->windowOpacity(), 1.0);
    EXPECT_FALSE(panel.window()->mask().isEmpty());
    EXPECT_FALSE(panel.window()->mask().contains(QPoint(0, 0))) << "the rounded corner is cut away";
    EXPECT_EQ(panel.pillTone(), AutoCompletePanel::PillTone::dark);
    const QImage image = panel.render();
    // The pill is grey 0.14 inside; the text is white.
    const QColor inside = image.pixelColor(3, image.height() / 2);
    EXPECT_NEAR(inside.red(), 36, 3);
    bool light = false;
    for (int x = 0; x < image.width() && !light; ++x)
        for (int y = 0; y < image.height() && !light; ++y)
            light = image.pixelColor(x, y).lightness() > 150;
    EXPECT_TRUE(light) << "the words are drawn";
    panel.hide();
    EXPECT_FALSE(panel.window()->isVisible());

    panel.setLastCursorPosition(QPointF(100, 400));
    suggestion.clear();
    panel.show();
    EXPECT_EQ(panel.window()->width(), 40) << "only the hint";
}

// ---- the edition ---------------------------------------------------------------------------

#include "AutoComplete/AppEdition.h"

TEST(AppEdition, FromTheAppIdentifier)
{
    struct Case {
        const char* id;
        AppEdition edition;
    };
    for (const Case c : {Case{"com.ternwick.halcyra", AppEdition::appStore}, Case{"com.halcyra.app", AppEdition::direct},
                         Case{"", AppEdition::direct}, Case{"com.halcyra.app.test", AppEdition::test},
                         Case{"com.halcyra.app.debug", AppEdition::test}, Case{"com.Ternwick.halcyra", AppEdition::direct}})
        EXPECT_EQ(AppEditions::fromBundleIdentifier(QString::fromLatin1(c.id)), c.edition) << c.id;
    EXPECT_EQ(AppEditions::fromRawValue(QStringLiteral("appstore")), AppEdition::appStore);
    EXPECT_EQ(AppEditions::fromRawValue(QStringLiteral("appStore")), std::nullopt);
    EXPECT_EQ(AppEditions::rawValue(AppEdition::test), QStringLiteral("test"));
}
