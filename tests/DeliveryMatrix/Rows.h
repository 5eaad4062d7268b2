#pragma once
// The delivery matrix's data: how a dictation is started and stopped, the rows each kind of
// target gets, and the groups (one target each) the X11 matrix runs.

#include "Speech.h"
#include "Targets.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace MatrixRows {

// ---- how a dictation is started and stopped --------------------------------------------------------------

enum class Path {
    hold,            ///< Right Ctrl held while speaking
    doublePress,     ///< Right Ctrl pressed twice to start, twice to stop
    toggle,          ///< a key combination bound as the dictation key: once to start, once to stop
    escapeWhileHeld, ///< Right Ctrl held, Escape pressed before letting go (Stop All)
    commandLine,     ///< `quorvel --toggle-dictation` to start and to stop
    agentHeld,       ///< Alt+Shift held while speaking: an agent request, never typed into the app
};
inline QString pathName(Path path)
{
    switch (path) {
    case Path::hold: return QStringLiteral("held Right Ctrl");
    case Path::doublePress: return QStringLiteral("double press");
    case Path::toggle: return QStringLiteral("toggle key");
    case Path::escapeWhileHeld: return QStringLiteral("Escape while held (Stop All)");
    case Path::commandLine: return QStringLiteral("command line");
    case Path::agentHeld: return QStringLiteral("held Alt+Shift (agent)");
    }
    return {};
}

/// What the user does between the end of a dictation and its text's arrival.
enum class Rhythm {
    none,
    hotkeyHeldThroughDelivery, ///< the dictation key pressed again at once and held until the app says its keys wait
    targetClosedBeforeDelivery, ///< the target's window closed (and another window focused) before the key goes up
};

struct Row {
    QString name;
    Path path;
    QString field; ///< "line", "multi", or a browser's "input", "textarea", "editor"
    QList<Speech> said; ///< one dictation each, in a row
    QString expected;
    Rhythm rhythm = Rhythm::none;
    QString typed; ///< what the user types into the emptied field before the first dictation
};

struct Group {
    QString name;
    std::function<std::unique_ptr<Target>()> target;
    QList<Row> rows;
    /// The dictation key is Ctrl+Shift+D (toggle) instead of Right Ctrl.
    bool toggleBinding = false;
    /// A new window for each row: a terminal's line can't be read back or cleared, so the app
    /// joins a dictation to its last one in the same window (a row of its own checks that).
    bool newWindowPerRow = false;
    /// The app starts with its window shown (a fresh profile: the setup window), where the
    /// language-model picker would open.
    bool windowShown = false;
};

/// The rows every target gets: the first dictation after launch, two in a row, the texts of
/// each kind, and Stop All while the key is held.
inline QList<Row> textRows(const QString& line, const QString& multi)
{
    return {
        {QStringLiteral("first dictation after launch"), Path::hold, line, {report}, report.written},
        {QStringLiteral("two dictations in a row are spaced"), Path::hold, line, {milk, nextWeek},
         QStringLiteral("%1 %2").arg(milk.written, nextWeek.written)},
        {QStringLiteral("150 characters"), Path::hold, line, {signature}, signature.written},
        {QStringLiteral("two lines"), Path::hold, multi, {address}, address.written},
        {QStringLiteral("non-ASCII and an emoji"), Path::hold, line, {coffee}, coffee.written},
        {QStringLiteral("Stop All delivers what was said"), Path::escapeWhileHeld, line, {report}, report.written},
    };
}

/// The rows of a person dictating at their own pace: the dictation key pressed again before the
/// text arrived, through the typed and the pasted route, and the target closed before it did
/// (last: the target is gone after it).
inline QList<Row> rhythmRows(const QString& line)
{
    return {
        {QStringLiteral("the dictation key held again through typing"), Path::hold, line, {report}, report.written, Rhythm::hotkeyHeldThroughDelivery},
        {QStringLiteral("the dictation key held again through a paste"), Path::hold, line, {signature}, signature.written,
         Rhythm::hotkeyHeldThroughDelivery},
        {QStringLiteral("the target closed before delivery"), Path::hold, line, {report}, report.written, Rhythm::targetClosedBeforeDelivery},
    };
}

/// The rows that join a dictation to the text the field holds (what the user typed there, or
/// nothing), where the app's own last dictation would say otherwise: the first dictation after
/// text the user typed (none of the app's before it), an emptied field after a dictation, a
/// typed sentence in the rich editor after a dictation into another field.
inline QList<Row> readFieldRows()
{
    return {
        {QStringLiteral("text the user typed, then the first dictation"), Path::hold, QStringLiteral("textarea"), {milk},
         QStringLiteral("hello buy milk and bread"), Rhythm::none, QStringLiteral("hello")},
        {QStringLiteral("an emptied field after a dictation gets no space in front"), Path::hold, QStringLiteral("textarea"), {report}, report.written},
        {QStringLiteral("two dictations in a row are spaced"), Path::hold, QStringLiteral("input"), {milk, nextWeek},
         QStringLiteral("%1 %2").arg(milk.written, nextWeek.written)},
        {QStringLiteral("a sentence the user typed in the rich editor, then a dictation"), Path::hold, QStringLiteral("editor"), {report},
         QStringLiteral("hello. ") + report.written, Rhythm::none, QStringLiteral("hello.")},
    };
}

inline QList<Group> groups()
{
    QList<Row> qtRows = textRows(QStringLiteral("line"), QStringLiteral("multi"));
    qtRows << Row{QStringLiteral("double press"), Path::doublePress, QStringLiteral("line"), {report}, report.written}
           << Row{QStringLiteral("an agent request types nothing, and sends no key while held"), Path::agentHeld, QStringLiteral("line"), {report}, QString()}
           << Row{QStringLiteral("command line"), Path::commandLine, QStringLiteral("line"), {report}, report.written};
    QList<Row> browserRows = textRows(QStringLiteral("input"), QStringLiteral("textarea"));
    browserRows << Row{QStringLiteral("rich editor"), Path::hold, QStringLiteral("editor"), {report}, report.written}
                << Row{QStringLiteral("two lines in the rich editor"), Path::hold, QStringLiteral("editor"), {address}, address.written}
                << Row{QStringLiteral("command line"), Path::commandLine, QStringLiteral("input"), {report}, report.written};
    QList<Row> terminalRows = textRows(QStringLiteral("line"), QStringLiteral("line"));
    QList<Row> xtermRows = terminalRows;
    xtermRows << Row{QStringLiteral("double press"), Path::doublePress, QStringLiteral("line"), {report}, report.written}
              << Row{QStringLiteral("command line"), Path::commandLine, QStringLiteral("line"), {report}, report.written};
    qtRows << rhythmRows(QStringLiteral("line"));
    browserRows << rhythmRows(QStringLiteral("textarea"));
    terminalRows << rhythmRows(QStringLiteral("line"));
    xtermRows << rhythmRows(QStringLiteral("line"));
    const QList<Row> editorRows = textRows(QStringLiteral("line"), QStringLiteral("multi")) + rhythmRows(QStringLiteral("line"));
    const QList<Row> viewRows = textRows(QStringLiteral("view"), QStringLiteral("view")) + rhythmRows(QStringLiteral("view"));
    return {
        {QStringLiteral("Qt"), [] { return std::make_unique<QtFieldTarget>(); }, qtRows},
        {QStringLiteral("QtToggleKey"), [] { return std::make_unique<QtFieldTarget>(); },
         {{QStringLiteral("toggle key"), Path::toggle, QStringLiteral("line"), {report}, report.written}}, true},
        // The first Stop All with the app's window up, no language model and an app whose
        // category asks for a rewrite: the model picker must not take the focus.
        {QStringLiteral("QtWindowShown"), [] { return std::make_unique<QtFieldTarget>(); },
         {{QStringLiteral("Stop All with the app's window up"), Path::escapeWhileHeld, QStringLiteral("line"), {report}, report.written}},
         false, false, true},
        {QStringLiteral("Gtk3"), [] { return std::make_unique<GtkFieldTarget>(3); }, editorRows},
        {QStringLiteral("Mousepad"), [] { return std::make_unique<MousepadTarget>(); }, viewRows, false, true},
        {QStringLiteral("Gtk4"), [] { return std::make_unique<GtkFieldTarget>(4); }, editorRows, false, true},
        {QStringLiteral("Firefox"), [] { return std::make_unique<BrowserTarget>(BrowserTarget::Kind::firefox); }, browserRows},
        {QStringLiteral("Chromium"), [] { return std::make_unique<BrowserTarget>(BrowserTarget::Kind::chromium); }, browserRows},
        // Started as from the menu, Chromium shows no page over accessibility until a client asks
        // it for its tree: the app asks, so each join follows the field, not its own last text.
        {QStringLiteral("ChromiumFromTheMenu"), [] { return std::make_unique<BrowserTarget>(BrowserTarget::Kind::chromiumFromTheMenu); },
         readFieldRows()},
        {QStringLiteral("Xterm"), [] { return std::make_unique<TerminalTarget>(QStringList{"xterm", "-geometry", "100x10", "-e"}); }, xtermRows, false, true},
        {QStringLiteral("Urxvt"), [] { return std::make_unique<TerminalTarget>(QStringList{"urxvt", "-geometry", "100x10", "-e"}); }, terminalRows, false, true},
        {QStringLiteral("Vte"), [] {
             return std::make_unique<TerminalTarget>(QStringList{"xfce4-terminal", "--disable-server", "--geometry=100x10", "-x"});
         }, terminalRows, false, true},
    };
}
}
