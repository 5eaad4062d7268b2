// The readable text around the target's focused field: a walk up to its container, then the
// texts below it, chrome left out.
#include "System/TextAccessibilityHelper.h"

#include "Platform/TextUnits.h"
#include "System/TextAccessibilityShared.h"

#include <QRegularExpression>
#include <algorithm>
#include <mutex>

using namespace TextAccessibilityShared;

namespace {
/// The walk-up sink, set on one thread and called on the accessibility thread.
struct Sink {
    std::mutex lock;
    std::function<void(const QString&)> sink;
};
Sink& sink()
{
    static Sink s;
    return s;
}

// Roles as AT-SPI names them.
const QStringList& containerRoles()
{
    static const QStringList roles = {QStringLiteral("document web"), QStringLiteral("scroll pane"),
                                      QStringLiteral("document frame"), QStringLiteral("document text"),
                                      QStringLiteral("document email")};
    return roles;
}
const QStringList& windowRoles()
{
    static const QStringList roles = {QStringLiteral("frame"), QStringLiteral("window"), QStringLiteral("dialog"),
                                      QStringLiteral("alert"), QStringLiteral("file chooser")};
    return roles;
}
const QStringList& textRoles()
{
    static const QStringList roles = {QStringLiteral("label"), QStringLiteral("static"), QStringLiteral("text"),
                                      QStringLiteral("entry"), QStringLiteral("paragraph"), QStringLiteral("heading"),
                                      QStringLiteral("caption"), QStringLiteral("editbar")};
    return roles;
}
const QStringList& chromeRoles()
{
    static const QStringList roles = {
        QStringLiteral("push button"), QStringLiteral("toggle button"), QStringLiteral("push button menu"),
        QStringLiteral("combo box"), QStringLiteral("menu"), QStringLiteral("menu item"),
        QStringLiteral("check menu item"), QStringLiteral("radio menu item"), QStringLiteral("menu bar"),
        QStringLiteral("tool bar"), QStringLiteral("scroll bar"), QStringLiteral("slider"),
        QStringLiteral("check box"), QStringLiteral("radio button"), QStringLiteral("separator"),
        QStringLiteral("progress bar"), QStringLiteral("page tab list"), QStringLiteral("image"),
        QStringLiteral("link"), QStringLiteral("password text")};
    return roles;
}
const QStringList& browserWords()
{
    static const QStringList words = {QStringLiteral("safari"), QStringLiteral("chrome"), QStringLiteral("chromium"),
                                      QStringLiteral("firefox"), QStringLiteral("edge"), QStringLiteral("brave"),
                                      QStringLiteral("vivaldi"), QStringLiteral("opera"), QStringLiteral("thebrowser")};
    return words;
}
bool isMultiPanelEditor(const QString& id)
{
    static const QStringList exact = {QStringLiteral("code"), QStringLiteral("code-oss"), QStringLiteral("code-insiders"),
                                      QStringLiteral("code-url-handler"), QStringLiteral("com.visualstudio.code"),
                                      QStringLiteral("com.visualstudio.code.oss"), QStringLiteral("cursor"),
                                      QStringLiteral("atom"), QStringLiteral("dev.zed.zed"), QStringLiteral("zed"),
                                      QStringLiteral("windsurf")};
    static const QStringList prefixes = {QStringLiteral("com.microsoft.VSCode"), QStringLiteral("com.todesktop.230313mzl4w4u92"),
                                         QStringLiteral("io.cursor."), QStringLiteral("com.github.atom"),
                                         QStringLiteral("com.zed.dev"), QStringLiteral("com.exafunction.windsurf")};
    QString lower = id.toLower();
    if (lower.endsWith(QLatin1String(".desktop")))
        lower.chop(8);
    if (exact.contains(lower))
        return true;
    for (const QString& p : prefixes)
        if (id.startsWith(p))
            return true;
    return false;
}

bool isContainer(const AtSpiElement& e, const QString& role)
{
    return containerRoles().contains(role) || (role == QLatin1String("text") && e.isMultiLine());
}

/// The readable value of a text-role element: its text, else its name.
QString readableValue(const AtSpiElement& e)
{
    if (e.isPasswordField())
        return {};
    if (auto t = e.text())
        return *t;
    return e.name();
}
}

// ---- Surrounding text -------------------------------------------------------------------------

void TextAccessibilityHelper::setWalkUpLogSink(std::function<void(const QString&)> s)
{
    std::lock_guard guard(sink().lock);
    sink().sink = std::move(s);
}

void TextAccessibilityHelper::walkUpLog(const QString& line)
{
    log(line);
    std::lock_guard guard(sink().lock);
    if (sink().sink)
        sink().sink(line);
}

QString TextAccessibilityHelper::cleanCollectedText(const QString& input)
{
    QString text = input;
    const QString suggested = QStringLiteral("Suggested text");
    const QString pressTab = QStringLiteral("Press tab to insert.");
    const qsizetype s = text.indexOf(suggested);
    if (s >= 0) {
        const qsizetype e = text.indexOf(pressTab, s + suggested.size());
        if (e >= 0)
            text.remove(s, e + pressTab.size() - s);
    }
    static const QStringList phrases = {QStringLiteral("Press tab to insert."), QStringLiteral("Press / to write using your Gmail & Drive"),
                                        QStringLiteral("Press Enter to send"), QStringLiteral("Draft saved"),
                                        QStringLiteral("Need to sign up")};
    for (const QString& p : phrases)
        text.replace(p, QStringLiteral(" "));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    text.replace(spaces, QStringLiteral(" "));
    return text.trimmed();
}

void TextAccessibilityHelper::collectText(const AtSpiElement& element, const AtSpiElement& excludedA,
                                          const AtSpiElement& excludedB, QString& text, int cap, int& nodes, int budget)
{
    if (nodes >= budget || TextUnits::graphemeCount(text) >= cap || AtSpiThread::jobExpired())
        return;
    ++nodes;
    if (element == excludedA || element == excludedB)
        return;
    const QString role = element.roleName();
    if (textRoles().contains(role)) {
        const QString value = readableValue(element).trimmed();
        if (!value.isEmpty())
            text += value + QLatin1Char(' ');
        return;
    }
    if (chromeRoles().contains(role))
        return;
    const int count = element.childCount();
    for (int i = 0; i < count; ++i) {
        if (TextUnits::graphemeCount(text) >= cap || nodes >= budget)
            return;
        if (AtSpiElement child = element.child(i))
            collectText(child, excludedA, excludedB, text, cap, nodes, budget);
    }
}

std::optional<QString> TextAccessibilityHelper::collectSurroundingText(std::optional<TargetApp> given, int cap)
{
    const std::optional<TargetApp> target = given ? given : frontmostApplication();
    if (!target)
        return std::nullopt;
    const QString id = target->bundleIdentifier;
    if (isMultiPanelEditor(id)) {
        walkUpLog(QStringLiteral("AX walk-up: skipped for multi-panel IDE ") + id + QStringLiteral(" — its AXWebArea spans the whole window"));
        return std::nullopt;
    }
    return onAccessibilityThread([target = *target, cap] { return readSurroundingText(target, cap); }, walkDeadline,
                                 "collectSurroundingText");
}

std::optional<QString> TextAccessibilityHelper::readSurroundingText(const TargetApp& target, int cap)
{
    constexpr int maxDepth = 30;
    constexpr int deepWebArea = 22;
    constexpr int nodeBudget = 800;
    const QString id = target.bundleIdentifier;
    const AtSpiElement focused = focusedElementOf(target);
    if (!focused) {
        walkUpLog(QStringLiteral("AX walk-up: no focused element (result=no focused element)"));
        return std::nullopt;
    }

    QStringList chain{focused.roleName()};
    AtSpiElement current = focused;
    AtSpiElement container;
    QString containerRole;
    int depth = 0;
    for (;;) {
        AtSpiElement parent = current.parent();
        if (!parent)
            break;
        if (parent.roleName() == QLatin1String("application")) {
            // Past the top-level window: that window (whatever its role) ends the walk.
            if (!container) {
                container = current;
                containerRole = current.roleName();
            }
            break;
        }
        current = parent;
        const QString role = current.roleName();
        chain << role;
        if (!container && isContainer(current, role)) {
            container = current;
            containerRole = role;
        }
        if (windowRoles().contains(role)) {
            if (!container) {
                container = current;
                containerRole = role;
            }
            break;
        }
        if (++depth >= maxDepth)
            break;
    }
    walkUpLog(QStringLiteral("AX walk-up chain (depth=%1): ").arg(depth) + chain.join(QStringLiteral(" → ")));
    if (!container) {
        walkUpLog(QStringLiteral("AX walk-up: no container found (didn't reach AXWindow in %1 levels)").arg(maxDepth));
        return std::nullopt;
    }

    const QString lowerId = id.toLower();
    const bool browser = std::any_of(browserWords().begin(), browserWords().end(),
                                     [&](const QString& w) { return lowerId.contains(w); });
    QString text;
    int nodes = 0;
    const bool deepWeb = containerRole == QLatin1String("document web") && depth >= deepWebArea;
    if (deepWeb && !browser) {
        walkUpLog(QStringLiteral("AX walk-up: deep AXWebArea in Electron shell ") + id + QStringLiteral(" — using proximity-ordered collection"));
        AtSpiElement previous = focused;
        int rings = 0;
        for (;;) {
            AtSpiElement parent = previous.parent();
            if (!parent)
                break;
            collectText(parent, focused, previous, text, cap, nodes, nodeBudget);
            if (parent == container)
                break;
            ++rings;
            if (TextUnits::graphemeCount(text) >= cap || nodes > nodeBudget - 1 || rings > depth)
                break;
            previous = parent;
        }
        walkUpLog(QStringLiteral("AX walk-up: proximity collection gathered %1 chars over %2 rings (%3 nodes)")
                      .arg(TextUnits::graphemeCount(text)).arg(rings).arg(nodes));
    } else {
        if (deepWeb)
            walkUpLog(QStringLiteral("AX walk-up: deep AXWebArea in browser ") + id + QStringLiteral(" — keeping (page content, e.g. email thread)"));
        walkUpLog(QStringLiteral("AX walk-up using container role=") + containerRole);
        collectText(container, focused, focused, text, cap, nodes, nodeBudget);
    }

    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    text = text.trimmed().replace(spaces, QStringLiteral(" "));
    if (text.isEmpty()) {
        walkUpLog(QStringLiteral("AX walk-up: container yielded no text (%1 nodes visited)").arg(nodes));
        return std::nullopt;
    }
    const QString cleaned = cleanCollectedText(text);
    if (cleaned.isEmpty()) {
        walkUpLog(QStringLiteral("AX walk-up: only chrome after cleaning (%1 nodes visited)").arg(nodes));
        return std::nullopt;
    }
    walkUpLog(QStringLiteral("AX walk-up: got %1 chars (%2 nodes visited, container=%3)")
                  .arg(TextUnits::graphemeCount(cleaned)).arg(nodes).arg(containerRole));
    return TextUnits::prefixGraphemes(cleaned, cap);
}
