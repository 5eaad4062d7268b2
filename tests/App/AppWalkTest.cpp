// The app walk: the real app is launched the way main() launches it (set-up done once, a private
// home) and every place a person can reach is opened through the app's own controls: each row of
// the main window's sidebar, every menu item, the tray panel, every row of the Settings window
// and the sheets, popups and windows that screens and sheets open from their buttons (pressed
// over the accessibility bus, as a screen reader presses them, and what they open must appear,
// also when it opens a moment later; a page button must show another page). At every stop the walk
// checks that the place opened and shows something, lies inside the 1280x800 screen, says
// nothing about not being built and names no other product, shows its labels, buttons and the
// current texts of its combo boxes whole, and gives every disabled control its reason (a tool tip
// or a caption). A second walk goes through the first-run setup of a fresh profile while every
// download fails. A screenshot of every stop goes to build/screenshots/walk.

#include "App/AppDelegate.h"
#include "App/AppMenuCommands.h"
#include "App/MenuBarExtra.h"
#include "App/CanvasWebLoader.h"
#include "Meetings/MeetingProcessor.h"
#include "UI/MainWindow/MainView.h"
#include "UI/Kit/DiarizedTranscriptView.h"
#include "UI/Meetings/MeetingWidgets.h"
#include "UI/MainWindow/MainWindow.h"
#include "UI/Onboarding/OnboardingView.h"
#include "UI/Settings/SettingsTab.h"
#include "State/AppState.h"
#include "Platform/SettingsStore.h"
#include "UI/Kit/SidebarButton.h"

#include <optional>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "AccessiblePress.h"
#include "Screenshots.h"
#include "TestSupport.h"

using namespace std::chrono_literals;

namespace {

// As main() does before the application exists (the diagram page's web host is loaded when the
// walk first opens a diagram, as in the app).
const bool kDiagramHostPrepared = (CanvasWebLoader::prepareBeforeApplication(), true);

// Places whose screens are still being built, each with the title of the work that builds them.
// The walk opens them like any other place but does not hold them to its checks, and it fails
// when a listed place passes them: whoever builds one of these screens removes its line.
// One line per place; the table only shrinks.
const QList<std::pair<QString, QString>> kNotBuiltYet = {
};

// Faults the walk finds in built screens that are not mended yet: the place (a prefix) and the
// start of the finding, each with what is wrong. A listed fault is tolerated; once none of its
// findings turns up the walk fails until its line is taken out. This table only shrinks too.
struct OpenFault {
    QString place;
    QString finding;
    QString what;
};
const QList<OpenFault> kOpenFaults = {
};

/// The open fault a finding belongs to, or -1.
int openFault(const QString& place, const QString& finding)
{
    for (int i = 0; i < kOpenFaults.size(); ++i)
        if (place == kOpenFaults[i].place && finding.startsWith(kOpenFaults[i].finding))
            return i;
    return -1;
}

bool notBuiltYet(const QString& place)
{
    return std::any_of(kNotBuiltYet.begin(), kNotBuiltYet.end(), [&](const auto& row) { return row.first == place; });
}

/// Texts that say a place is missing from the app.
const QStringList kMissingTexts = {"is not available in this build yet", "is not available in this version yet"};
/// The product's earlier name: folders, the D-Bus name and the link scheme keep it, no text does.
const QString kOldName = QStringLiteral("Halcyra");

/// Places and tools of another platform that no text on Linux sends the user to.
const QRegularExpression kOtherPlatform(QStringLiteral("\\b(Homebrew|DMG|Finder|System Settings|macOS|Mac|iCloud|com\\.apple)\\b"));

/// The Settings tab a text sends the user to ("Settings → Models" names "Models") when the
/// Settings window has no tab of that name, else empty.
QString missingSettingsTab(const QString& text)
{
    static const QRegularExpression place(QStringLiteral("Settings → ((?:[A-Z][\\w-]*|&)(?: (?:[A-Z][\\w-]*|&))*)"));
    QStringList titles;
    for (SettingsTab tab : SettingsTabs::all())
        titles << SettingsTabs::title(tab);
    for (auto it = place.globalMatch(text); it.hasNext();) {
        const QString named = it.next().captured(1);
        if (!titles.contains(named))
            return named;
    }
    return {};
}

/// Whether `text` names the old product outside a path (a folder shown keeps its stored name).
bool namesOldProduct(const QString& text)
{
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        if (word.contains(kOldName) && !word.contains(QLatin1Char('/')))
            return true;
    return false;
}

// The sheets and windows that places open from their buttons: the place, then the buttons to
// press in turn (their text or accessible name); the last one opens the sheet.
const QList<std::pair<QString, QStringList>> kSheetButtons = {
    {"Menu › Help › Keyboard Shortcuts (opened)", {"Customize Shortcuts"}}, // Settings, 0.3 s after the sheet closed
    {"Main window › Dictation", {"browse files"}},
    {"Main window › Autocomplete", {"Open Settings"}},
    {"Main window › Meetings", {"Meetings menu"}},
    {"Main window › Meetings", {"Import Audio"}},
    {"Main window › Subtitles", {"Import Media"}},
    {"Main window › Documents", {"Import"}},
    {"Main window › Help", {"Licenses", "💬 Report an Issue"}},
    {"Main window › Library", {"Manage Tags"}},
    {"Main window › Projects", {"New Project"}},
    {"Main window › Projects", {"Create First Project"}},
    {"Main window › Dictionary", {"Add New"}},
    {"Main window › Snippets", {"Add New"}},
    {"Settings › Hotkeys", {"How this works"}},
    {"Settings › Hotkeys", {"How this works#2"}},
    {"Settings › Hotkeys", {"How this works#3"}},
    {"Settings › Personalization", {"Edit Prompt..."}},
    {"Settings › Storage", {"Choose..."}},
    {"Settings › Models", {"Manage Models..."}},
    {"Settings › Permissions", {"Settings"}},
    {"Settings › Advanced", {"Open Debug Console"}},
    {"Settings › Advanced", {"Reset Onboarding"}},
};

// Buttons that turn a place to another page of itself (a mode, a section): pressed, the page is
// checked like the place.
const QList<std::pair<QString, QString>> kPageButtons = {
    {"Main window › Subtitles", "Live"},
    {"Main window › Help", "✦   Features"},
    {"Main window › Help", "🪄   Voice Commands"},
    {"Main window › Help", "⚙   Settings"},
    {"Main window › Help", "▦   Memory"},
    {"Main window › Help", "◈   AI Models"},
    {"Main window › Help", "📄   Licenses"},
};

QString plain(QString text)
{
    text = text.section(QLatin1Char('\t'), 0, 0);
    text.remove(QLatin1Char('&'));
    return text.trimmed();
}

QString describe(QWidget* w)
{
    QString name;
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        name = b->text();
    else if (auto* l = qobject_cast<QLabel*>(w))
        name = l->text();
    if (name.isEmpty())
        name = w->accessibleName();
    if (name.isEmpty())
        name = w->objectName();
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), plain(name).left(80));
}

bool isControl(QWidget* w)
{
    if (qobject_cast<QScrollBar*>(w))
        return false;
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w)
        || qobject_cast<QAbstractSlider*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w);
}

bool hasReason(QWidget* w)
{
    return !w->toolTip().trimmed().isEmpty() || !w->accessibleDescription().trimmed().isEmpty();
}

/// The width a label's text needs on one line, or 0 where the label wraps or shows no plain text.
int neededWidth(QLabel* label)
{
    if (label->text().isEmpty() || !label->pixmap().isNull())
        return 0;
    if (label->wordWrap()) {
        // A wrapped text needs its longest word on one line (a zero-width space lets a word
        // such as a path break).
        if (label->textFormat() == Qt::RichText || label->textFormat() == Qt::MarkdownText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
            return 0;
        int width = 0;
        for (const QString& word : label->text().split(QRegularExpression(QStringLiteral("[\\s\\x{200B}]+")), Qt::SkipEmptyParts))
            width = std::max(width, label->fontMetrics().horizontalAdvance(word));
        return width + 2 * label->margin() + std::max(0, label->indent());
    }
    if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
        return 0;
    int width = 0;
    for (const QString& line : label->text().split(QLatin1Char('\n')))
        width = std::max(width, label->fontMetrics().horizontalAdvance(line));
    return width + 2 * label->margin() + std::max(0, label->indent());
}

/// Whether a button's own text does not fit inside it.
bool buttonTextCut(QAbstractButton* button)
{
    if (auto* row = qobject_cast<SidebarButton*>(button))
        return row->isTitleElided();
    const QString text = plain(button->text());
    if (text.isEmpty() || button->width() <= 0)
        return false;
    // A push button's padding may shrink; its text and icon must fit.
    if (qobject_cast<QPushButton*>(button)) {
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        return button->fontMetrics().horizontalAdvance(text) + icon > button->width();
    }
    // Check boxes, switches, chips and tool buttons need the width they ask for.
    return button->sizeHint().width() > button->width() + 1;
}

/// Whether a field's placeholder does not fit where the field shows text: what it cuts, else empty.
QString placeholderCut(QLineEdit* edit)
{
    if (!edit->text().isEmpty() || edit->placeholderText().isEmpty())
        return {};
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).marginsRemoved(edit->textMargins());
    const int room = contents.width() - 4; // the field's own two-pixel margin on each side
    const int needed = edit->fontMetrics().horizontalAdvance(edit->placeholderText());
    if (needed <= room)
        return {};
    return QStringLiteral("shows its placeholder \"%1\" in %2 of %3 px").arg(edit->placeholderText()).arg(room).arg(needed);
}

/// Whether a combo box shows its current text (or its placeholder) whole: what it cuts, else empty.
QString comboTextCut(QComboBox* combo)
{
    const QString shown = combo->currentIndex() < 0 ? combo->placeholderText() : combo->currentText();
    if (shown.isEmpty() || combo->isEditable() || combo->width() <= 0)
        return {};
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = false;
    option.frame = combo->hasFrame();
    option.currentText = shown;
    option.currentIcon = combo->itemIcon(combo->currentIndex());
    option.iconSize = combo->iconSize();
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    const int icon = option.currentIcon.isNull() ? 0 : option.iconSize.width() + 4;
    const int needed = combo->fontMetrics().horizontalAdvance(shown) + icon;
    if (needed <= field.width())
        return {};
    return QStringLiteral("shows \"%1\" in %2 of %3 px").arg(shown).arg(field.width()).arg(needed);
}

/// Waits until `window`'s layout has come to rest: what layouts are still pending are done, and
/// a pass leaves every widget where the pass before put it. A page just built is laid out over
/// several turns of the event loop (a label's wrapped height moves what is below it), however
/// long a busy machine takes to come to them. False if it never came to rest.
bool layoutSettled(QWidget* window)
{
    const auto geometries = [window] {
        QList<QRect> all;
        for (QWidget* w : window->findChildren<QWidget*>())
            all << (w->isVisible() ? QRect(w->mapTo(window, QPoint(0, 0)), w->size()) : QRect());
        return all;
    };
    // Compared across a turn of the event loop at least: the events it delivers (a show, a
    // polish, a font change) may start another pass.
    std::optional<QList<QRect>> before;
    return TestSupport::waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QList<QRect> now = geometries();
        const bool still = before && now == *before;
        before = now;
        return still;
    }, std::chrono::seconds(10));
}

class Walk {
public:
    /// Screenshots go to build/screenshots/`folder`, emptied first.
    explicit Walk(const QString& folder = QStringLiteral("walk"))
    {
        m_folder = QFileInfo(TestSupport::binary("quorvel")).absolutePath() + "/../screenshots/" + folder;
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_folder);
    }

    /// Checks one stop: `window` is what is shot; `area` (default the window) is what is checked;
    /// widgets under `skip` are left out.
    void stop(const QString& place, QWidget* window, QWidget* area = nullptr, QWidget* skip = nullptr)
    {
        m_places << place;
        QStringList found;
        if (!window || !window->isVisible()) {
            found << "did not open";
        } else {
            TestSupport::pump(150ms);
            if (!layoutSettled(window))
                found << "its layout never came to rest";
            found << look(place, window);
            // A file dialog is the desktop's own (on a desktop with a platform theme it is the
            // native one): that it opened and fits the screen is what the app answers for.
            if (!qobject_cast<QFileDialog*>(window))
                found << check(area ? area : window, skip);
        }
        report(place, found);
    }

    /// Checks the items of a menu (and its submenus): each disabled item says why.
    void menu(const QString& place, QMenu* menu)
    {
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            const QString item = place + " › " + plain(action->text());
            if (action->menu()) {
                this->menu(item, action->menu());
                continue;
            }
            QStringList found;
            if (!action->isEnabled()) {
                const bool reason = !action->statusTip().trimmed().isEmpty()
                    || (!action->toolTip().trimmed().isEmpty() && plain(action->toolTip()) != plain(action->text()).remove("..."));
                if (!reason)
                    found << "disabled without its reason";
            }
            for (const QString& missing : kMissingTexts)
                if (action->text().contains(missing) || action->toolTip().contains(missing))
                    found << "says: " + action->toolTip();
            const QString said = action->text() + '\n' + action->toolTip() + '\n' + action->statusTip();
            if (namesOldProduct(said))
                found << "names the product " + kOldName;
            if (const auto other = kOtherPlatform.match(said); other.hasMatch())
                found << "names " + other.captured(1) + ", which this system does not have";
            report(item, found);
        }
    }

    void report(const QString& place, const QStringList& found)
    {
        m_checked << place;
        if (notBuiltYet(place)) {
            m_listedFailing[place] = m_listedFailing.value(place) || !found.isEmpty();
            return;
        }
        for (const QString& f : found) {
            if (const int fault = openFault(place, f); fault >= 0)
                m_faultsSeen.insert(fault);
            else
                m_findings << place + ": " + f;
        }
    }

    QStringList findings() const
    {
        QStringList out = m_findings;
        for (auto it = m_listedFailing.begin(); it != m_listedFailing.end(); ++it)
            if (!it.value())
                out << it.key() + ": listed as not built yet, yet it passes: take its line out of kNotBuiltYet";
        for (int i = 0; i < kOpenFaults.size(); ++i)
            if (!m_faultsSeen.contains(i))
                out << kOpenFaults[i].place + ": \"" + kOpenFaults[i].finding + "\" is listed in kOpenFaults but no longer found: take its line out";
        return out;
    }
    QStringList checked() const { return m_checked; }

private:
    QStringList look(const QString& place, QWidget* window)
    {
        QStringList found;
        QWidget* top = window->window();
        // On the screen as a person sees it: nothing of the window beyond the screen's edges.
        if (QScreen* screen = top->screen(); screen && !screen->availableGeometry().contains(top->geometry()))
            found << QStringLiteral("goes off the screen (%1,%2 %3x%4 on a %5x%6 screen)")
                         .arg(top->geometry().x())
                         .arg(top->geometry().y())
                         .arg(top->geometry().width())
                         .arg(top->geometry().height())
                         .arg(screen->availableGeometry().width())
                         .arg(screen->availableGeometry().height());
        // A window just shown may not be painted yet on a busy machine: it gets a few seconds.
        // Its place is read at each try: the window manager may place a new window after it shows.
        // The window's own area, not its frame: Qt works the frame out from the window manager's
        // windows when the window is placed and keeps it; asked before the manager has sized its
        // frame, it keeps a 1x1 frame, and a fixed-size sheet that is never moved or resized
        // again reads as 1x1 although it shows whole (seen: Qt's window and the X window
        // 500x550, the manager's frame extents 1,1,20,1, Qt's frame 1x1).
        auto grab = [&] {
            const QRect at = top->geometry();
            return top->screen()->grabWindow(0, at.x(), at.y(), at.width(), at.height()).toImage();
        };
        auto painted = [](const QImage& i) { return !i.isNull() && Screenshots::Measure(i, QColor(Qt::red)).distinctColours >= 12; };
        QElapsedTimer waited;
        waited.start();
        QImage image = grab();
        while (!painted(image) && waited.elapsed() < 15000) {
            TestSupport::pump(200ms);
            image = grab();
        }
        QString slug = place;
        slug.replace(QRegularExpression("[^A-Za-z0-9]+"), "-");
        image.save(QStringLiteral("%1/%2-%3.png").arg(m_folder).arg(++m_shots, 3, 10, QLatin1Char('0')).arg(slug.toLower()));
        const Screenshots::Measure m(image, QColor(Qt::red));
        if (image.isNull() || m.distinctColours < 12)
            found << QStringLiteral("looks blank (%1 colours; %2 at %3,%4 %5x%6)")
                         .arg(m.distinctColours)
                         .arg(describe(top))
                         .arg(top->geometry().x())
                         .arg(top->geometry().y())
                         .arg(top->geometry().width())
                         .arg(top->geometry().height());
        return found;
    }

    QStringList check(QWidget* area, QWidget* skip)
    {
        QStringList found;
        QSet<QWidget*> reported;
        QList<QWidget*> widgets = area->findChildren<QWidget*>();
        widgets.prepend(area);
        for (QWidget* w : widgets) {
            if (!w->isVisible() || (skip && (w == skip || skip->isAncestorOf(w))))
                continue;
            QString text;
            if (auto* label = qobject_cast<QLabel*>(w))
                text = label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                text = button->text();
            text += QLatin1Char('\n') + w->toolTip();
            for (const QString& missing : kMissingTexts)
                if (text.contains(missing))
                    found << describe(w) + " says it is not built";
            if (auto* combo = qobject_cast<QComboBox*>(w))
                text += QLatin1Char('\n') + combo->currentText();
            if (namesOldProduct(text))
                found << describe(w) + " names the product " + kOldName;
            if (const auto other = kOtherPlatform.match(text); other.hasMatch())
                found << describe(w) + " names " + other.captured(1) + ", which this system does not have";
            if (const QString tab = missingSettingsTab(text); !tab.isEmpty())
                found << describe(w) + " sends the user to Settings → " + tab + ", a tab Settings does not have";
            if (auto* combo = qobject_cast<QComboBox*>(w)) {
                if (const QString cut = comboTextCut(combo); !cut.isEmpty())
                    found << describe(w) + " " + cut;
            }

            if (auto* label = qobject_cast<QLabel*>(w)) {
                // Shortened at its end, the whole text in its tool tip: cut where it stands.
                const QString shown = label->text();
                if (const qsizetype dots = shown.indexOf(QChar(0x2026)); dots > 0 && dots == shown.size() - 1
                    && label->toolTip().startsWith(shown.left(dots)) && label->toolTip().size() > dots)
                    found << QStringLiteral("%1 is cut off (shows \"%2\" of \"%3\")").arg(describe(w), shown, label->toolTip());
                const int needed = neededWidth(label);
                if (needed > label->contentsRect().width() + 1)
                    found << QStringLiteral("%1 is cut off (%2 of %3 px)").arg(describe(w)).arg(label->contentsRect().width()).arg(needed);
                else if (label->wordWrap() && label->heightForWidth(label->width()) > label->height() + 1)
                    found << QStringLiteral("%1 is cut off below (%2 of %3 px high)").arg(describe(w)).arg(label->height()).arg(label->heightForWidth(label->width()));
            }
            if (auto* button = qobject_cast<QAbstractButton*>(w); button && buttonTextCut(button))
                found << describe(w) + " is cut off";
            if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                if (const QString cut = placeholderCut(edit); !cut.isEmpty())
                    found << describe(w) + " " + cut;
            }
            // A page wider than its view with no sideways scroll bar: its right part cannot be seen.
            if (auto* scroll = qobject_cast<QScrollArea*>(w); scroll && scroll->widget() && scroll->widget()->isVisible()
                && !scroll->horizontalScrollBar()->isVisible() && scroll->widget()->width() > scroll->viewport()->width() + 1)
                found << QStringLiteral("%1 shows a page %2 px wide in %3 px, with no way to scroll to the rest")
                             .arg(describe(w))
                             .arg(scroll->widget()->width())
                             .arg(scroll->viewport()->width());
            // A page wider than its place: part of it is out of sight until scrolled sideways.
            if (auto* scroll = qobject_cast<QAbstractScrollArea*>(w); scroll && scroll->horizontalScrollBar()->isVisible()
                && !qobject_cast<QAbstractItemView*>(w) && !qobject_cast<QPlainTextEdit*>(w) && !qobject_cast<QTextEdit*>(w))
                found << QStringLiteral("%1 scrolls sideways (%2 px more than its %3 px)")
                             .arg(describe(w))
                             .arg(scroll->horizontalScrollBar()->maximum())
                             .arg(scroll->viewport()->width());

            if (isControl(w) && !w->isEnabled()) {
                QWidget* top = w;
                bool reason = hasReason(w);
                while (top->parentWidget() && !top->parentWidget()->isEnabled() && top != area) {
                    top = top->parentWidget();
                    reason = reason || hasReason(top);
                }
                if (!reason && !reported.contains(top)) {
                    reported.insert(top);
                    found << describe(w) + " is disabled without its reason";
                }
            }
        }
        return found;
    }

    QString m_folder;
    int m_shots = 0;
    QStringList m_places;
    QStringList m_checked;
    QStringList m_findings;
    QMap<QString, bool> m_listedFailing; ///< listed places: whether any of their checks failed
    QSet<int> m_faultsSeen;              ///< the open faults (rows of kOpenFaults) found
};

/// Presses `control` over the accessibility bus, as a screen reader or a switch user does, and
/// the walk then checks what the press changed as it would after a click. Where the press does
/// not come to a click, that is a finding of `place`, and the control is clicked so the walk goes
/// on.
void accessiblePress(Walk& walk, const QString& place, QWidget* control)
{
    const QString name = describe(control);
    QPointer<QWidget> alive(control);
    if (const QString why = AccessiblePress::press(control); !why.isEmpty()) {
        walk.report(place, {name + " " + why});
        if (alive)
            QTest::mouseClick(alive, Qt::LeftButton);
    }
}

/// The top-level windows shown now.
QSet<QWidget*> shownWindows()
{
    QSet<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            out.insert(w);
    return out;
}

/// The window that appeared since `before` (the last one made), or none; with `popups`, a menu
/// or popup that a button opened counts too.
QWidget* newWindow(const QSet<QWidget*>& before, std::chrono::milliseconds wait = 3s, bool popups = false)
{
    QWidget* found = nullptr;
    TestSupport::waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !before.contains(w) && (popups || !qobject_cast<QMenu*>(w)) && w->windowType() != Qt::ToolTip)
                found = w;
        return found != nullptr;
    }, wait);
    if (found)
        (void)QTest::qWaitForWindowExposed(found);
    return found;
}

void closeWindow(QWidget* window)
{
    if (!window)
        return;
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
    else if (auto* menu = qobject_cast<QMenu*>(window))
        menu->hide();
    else
        window->close();
    TestSupport::pump(100ms);
}

void settle() { TestSupport::pump(200ms); }

/// The app as main() starts it: after the first-run set-up, or on a fresh profile.
struct RunningApp {
    AppDelegate delegate;
    explicit RunningApp(bool setUp = true)
    {
        SettingsStore& settings = SettingsStore::shared();
        if (setUp)
            settings.setBool("hasCompletedOnboarding", true);
        settings.setInt("HLC_WebSocketPort", TestSupport::freeLoopbackPort());
        CanvasWebLoader::install();
        delegate.applicationDidFinishLaunching();
    }
    ~RunningApp()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != delegate.mainWindow())
                w->close();
        delegate.applicationWillTerminate();
        // The windows closed above go now, while the shared services they hold on to are alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QMainWindow* main() const { return delegate.mainWindow(); }
};

QList<SidebarButton*> rowsOf(QWidget* sidebar)
{
    QList<SidebarButton*> rows;
    for (SidebarButton* b : sidebar->findChildren<SidebarButton*>())
        if (b->isVisible())
            rows << b;
    return rows;
}

/// The visible button of that text or accessible name; "text#2" is the second of them.
QAbstractButton* buttonIn(QWidget* screen, const QString& text)
{
    const QString name = text.section(QLatin1Char('#'), 0, 0);
    int wanted = text.contains(QLatin1Char('#')) ? text.section(QLatin1Char('#'), 1).toInt() : 1;
    for (QAbstractButton* b : screen->findChildren<QAbstractButton*>())
        if (b->isVisible() && (plain(b->text()) == name || b->accessibleName() == name) && --wanted == 0)
            return b;
    return nullptr;
}

/// Presses `button`. What the press opens in a loop of its own (a file dialog, a confirmation, a
/// menu), which the press only returns from once it is closed, is checked as the stop `place` and
/// closed, cancelling it; returns whether it did (what it closed may be gone by then).
bool pressCheckingWhatBlocks(Walk& walk, const QString& place, QAbstractButton* button)
{
    const QSet<QWidget*> before = shownWindows();
    bool blocked = false;
    bool pressing = true;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!pressing || blocked)
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !before.contains(w) && w->windowType() != Qt::ToolTip && (qobject_cast<QDialog*>(w) || qobject_cast<QMenu*>(w))) {
                blocked = true;
                (void)QTest::qWaitForWindowExposed(w);
                walk.stop(place, w);
                if (auto* menu = qobject_cast<QMenu*>(w)) {
                    walk.menu(place, menu);
                    menu->hide();
                } else if (auto* box = qobject_cast<QMessageBox*>(w); box && box->escapeButton()) {
                    box->escapeButton()->click();
                } else {
                    static_cast<QDialog*>(w)->reject();
                }
                return;
            }
    });
    watch.start();
    accessiblePress(walk, place, button);
    pressing = false;
    return blocked;
}

/// Opens the sheets listed for `place`: each button is pressed in turn, inside the screen or, once
/// a press opened a window or popup, inside that; whatever opens is checked as a stop of its own
/// (the last press may open it a moment later), then all of it is closed again.
void openSheets(Walk& walk, const QString& place, QWidget* screen)
{
    if (std::getenv("QUORVEL_WALK_LIST")) { // what a place offers, for writing the table
        QStringList buttons;
        for (QAbstractButton* b : screen->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->isEnabled())
                buttons << (b->text().isEmpty() ? "[" + b->accessibleName() + "]" : plain(b->text()));
        std::printf("%s: %s\n", qPrintable(place), qPrintable(buttons.join(" | ")));
    }
    for (const auto& [where, clicks] : kSheetButtons) {
        if (where != place)
            continue;
        QWidget* scope = screen;
        QList<QPointer<QWidget>> opened; // a press may close and delete what an earlier one opened
        QString chain = place;
        for (int i = 0; i < clicks.size(); ++i) {
            chain += " › " + clicks[i];
            QAbstractButton* button = buttonIn(scope, clicks[i]);
            if (!button) {
                walk.report(chain, {"no visible button \"" + clicks[i] + "\""});
                break;
            }
            const QSet<QWidget*> before = shownWindows();
            if (pressCheckingWhatBlocks(walk, chain, button))
                break; // checked and closed while the press waited for it
            settle();
            const bool last = i == clicks.size() - 1;
            if (QWidget* now = newWindow(before, last ? 3s : 0ms, true)) {
                walk.stop(chain, now);
                if (auto* menu = qobject_cast<QMenu*>(now))
                    walk.menu(chain, menu);
                opened << now;
                scope = now;
            } else if (last) {
                walk.report(chain, {"opened nothing"});
            }
        }
        for (auto it = opened.rbegin(); it != opened.rend(); ++it)
            if (*it && it->data()->isVisible())
                closeWindow(*it);
    }
}

/// The widgets shown under `area` and where.
QList<std::pair<QWidget*, QRect>> shownWidgets(QWidget* area)
{
    QList<std::pair<QWidget*, QRect>> shown;
    for (QWidget* w : area->findChildren<QWidget*>())
        if (w->isVisible())
            shown.append({w, QRect(w->mapTo(area, QPoint(0, 0)), w->size())});
    return shown;
}

/// Turns `place` to each of its other pages listed in kPageButtons and checks it.
void openPages(Walk& walk, const QString& place, QWidget* screen, QWidget* window, QWidget* skip)
{
    for (const auto& [where, text] : kPageButtons) {
        if (where != place)
            continue;
        const QString page = place + " › " + plain(text).simplified();
        QAbstractButton* button = buttonIn(screen, text);
        if (!button) {
            walk.report(page, {"no visible button \"" + text + "\""});
            continue;
        }
        const auto before = shownWidgets(screen);
        accessiblePress(walk, page, button);
        settle();
        if (shownWidgets(screen) == before) // its own check mark moving is no new page
            walk.report(page, {"pressing " + describe(button) + " showed no other page"});
        walk.stop(page, window, screen, skip);
    }
}

/// What became of a file dialog the walk answers: the problem when it could not be answered.
struct FileDialogAnswer {
    bool answered = false;
    QElapsedTimer tried;
    QString problem;
};

/// Answers the next file dialog the app opens with `path`, as a person choosing it would. The
/// choice is confirmed after the poll returns, so a warning the dialog raises is seen, reported and
/// closed; a dialog still open after a minute is cancelled and reported instead of hanging the walk.
std::shared_ptr<FileDialogAnswer> answerNextFileDialog(const QString& path)
{
    auto answer = std::make_shared<FileDialogAnswer>();
    auto* poll = new QTimer(qApp);
    poll->setInterval(50);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path, answer, clock] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            answer->problem = "the file dialog said: " + box->text().simplified();
            box->reject();
        }
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                dialog = d;
        if (dialog) {
            if (!answer->problem.isEmpty() || clock->elapsed() > 60000) {
                if (answer->problem.isEmpty())
                    answer->problem = "the file dialog stayed open";
                dialog->reject();
            } else if (!answer->answered || answer->tried.elapsed() > 1000) {
                // The path typed into the name field, as a person would; typed again while the
                // dialog is still busy listing its folder.
                answer->answered = true;
                answer->tried.start();
                if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
                    name->setText(path);
                else
                    dialog->selectFile(path);
                QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
            }
            return;
        }
        if (answer->answered && !dialog)
            poll->deleteLater();
        else if (!answer->answered && clock->elapsed() > 60000) {
            answer->problem = "no file dialog opened";
            poll->deleteLater();
        }
    });
    poll->start();
    return answer;
}
}

/// Opens the sidebar row `row`, presses its button `button` and answers the file dialog with
/// `path`; the windows shown before the press, or none when the button is not there.
std::optional<QSet<QWidget*>> importThroughDialog(Walk& walk, const QString& place, QMainWindow* window, SidebarButton* row,
                                                  const QString& button, const QString& path)
{
    QAbstractButton* import = nullptr;
    if (row) {
        QTest::mouseClick(row, Qt::LeftButton);
        settle();
        import = buttonIn(window->centralWidget(), button);
    }
    if (!import) {
        walk.report(place, {"no visible button \"" + button + "\""});
        return std::nullopt;
    }
    const QSet<QWidget*> before = shownWindows();
    const auto answer = answerNextFileDialog(path);
    QTest::mouseClick(import, Qt::LeftButton);
    if (!answer->problem.isEmpty())
        walk.report(place + " (file dialog)", {answer->problem});
    return before;
}

/// The visible widget of that object name or (a label or button) shown text under `area`.
QWidget* shownIn(QWidget* area, const QString& nameOrText)
{
    for (QWidget* w : area->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            text = button->text();
        if (w->objectName() == nameOrText || plain(text) == nameOrText)
            return w;
    }
    return nullptr;
}

/// Checks that each of `wanted` (object names or shown texts) is on screen whole in `area` at the
/// window's size, and that no two labels or buttons of `area` are drawn over each other.
QStringList onScreenWhole(QWidget* area, const QStringList& wanted)
{
    QStringList found;
    for (const QString& name : wanted) {
        QWidget* w = shownIn(area, name);
        if (!w)
            found << "\"" + name + "\" is not shown";
        else if (const QString hidden = AccessiblePress::hiddenPart(w); !hidden.isEmpty())
            found << describe(w) + " " + hidden;
    }
    QList<QWidget*> drawn;
    for (QWidget* w : area->findChildren<QWidget*>())
        if (w->isVisible() && ((qobject_cast<QLabel*>(w) && !static_cast<QLabel*>(w)->text().isEmpty()) || qobject_cast<QAbstractButton*>(w)))
            drawn << w;
    const auto onWindow = [area](QWidget* w) { return QRect(w->mapTo(area->window(), QPoint(0, 0)), w->size()); };
    for (int i = 0; i < drawn.size(); ++i)
        for (int j = i + 1; j < drawn.size(); ++j)
            if (!drawn[i]->isAncestorOf(drawn[j]) && !drawn[j]->isAncestorOf(drawn[i]) && onWindow(drawn[i]).intersects(onWindow(drawn[j])))
                found << describe(drawn[i]) + " and " + describe(drawn[j]) + " are drawn over each other";
    return found;
}

/// The meeting's Transcript page, turned to with its segment over accessibility: it fits its
/// pane with its speaker bars and their buttons on screen, and "Adjust" opens the speaker-count
/// sheet.
void walkTranscriptPage(Walk& walk, const QString& place, QMainWindow* window, QWidget* sidebar, MeetingSegmentedControl* pages)
{
    QAbstractButton* transcript = nullptr;
    for (QAbstractButton* b : pages->findChildren<QAbstractButton*>())
        if (b->text() == "Transcript")
            transcript = b;
    if (!transcript) {
        walk.report(place, {"no \"Transcript\" segment to press"});
        return;
    }
    accessiblePress(walk, place, transcript);
    settle();
    if (pages->selected() != 1) {
        walk.report(place, {"the Transcript page did not open"});
        return;
    }
    QWidget* screen = window->centralWidget();
    walk.stop(place, window, screen, sidebar);
    QWidget* page = screen->findChild<QWidget*>("reprocessBar");
    page = page ? page->parentWidget() : screen;
    walk.report(place + " (at the window's size)", onScreenWhole(page, {"reidentifySpeakers", "adjustSpeakers", "Click to rename"}));
    if (auto* adjust = qobject_cast<QAbstractButton*>(shownIn(page, "adjustSpeakers"))) {
        const QSet<QWidget*> before = shownWindows();
        accessiblePress(walk, place + " › Adjust", adjust);
        QWidget* sheet = newWindow(before);
        walk.stop(place + " › Adjust", sheet);
        closeWindow(sheet);
    }
    // "Click to rename": a speaker's chip turns into its name field, the keyboard in it.
    const QList<SpeakerChip*> chips = page->findChildren<SpeakerChip*>();
    if (chips.isEmpty() || !chips.first()->isVisible()) {
        walk.report(place + " › rename a speaker", {"no speaker chip to rename"});
        return;
    }
    SpeakerChip* chip = chips.first();
    accessiblePress(walk, place + " › rename a speaker", chip);
    QStringList found;
    if (!TestSupport::waitFor([&] { return chip->isEditing() && chip->field()->isVisible(); }))
        found << "pressing " + describe(chip) + " opened no name field";
    else if (const QString hidden = AccessiblePress::hiddenPart(chip->field()); !hidden.isEmpty())
        found << describe(chip->field()) + " " + hidden;
    walk.report(place + " › rename a speaker", found);
    if (chip->isEditing())
        QTest::keyClick(chip->field(), Qt::Key_Return); // the name unchanged: nothing is renamed
}

/// The Live Subtitles page with a live session: started with its own button over accessibility,
/// its header keeps the page's width while it listens; stopped again.
void walkLiveSession(Walk& walk, QMainWindow* window, QWidget* sidebar, SidebarButton* subtitlesRow)
{
    const QString place = "Main window › Subtitles › Live › listening";
    QWidget* screen = window->centralWidget();
    if (!subtitlesRow) {
        walk.report(place, {"no Subtitles row"});
        return;
    }
    accessiblePress(walk, place, subtitlesRow);
    settle();
    QAbstractButton* live = buttonIn(screen, "Live");
    if (live)
        accessiblePress(walk, place, live);
    settle();
    QAbstractButton* start = live ? buttonIn(screen, "Start Listening") : nullptr;
    if (!start) {
        walk.report(place, {"no visible button \"Start Listening\" on the Live page"});
        return;
    }
    accessiblePress(walk, place, start);
    QAbstractButton* toggle = nullptr;
    if (!TestSupport::waitFor([&] {
            toggle = qobject_cast<QAbstractButton*>(shownIn(screen, "liveToggle"));
            return toggle && toggle->text() == "Stop";
        }, 30s)) {
        walk.report(place, {"the session did not start"});
        return;
    }
    settle();
    walk.stop(place, window, screen, sidebar);
    QWidget* page = toggle->parentWidget();
    walk.report(place + " (at the window's size)", onScreenWhole(page, {"Live Subtitles", "liveToggle", "recognizer", "currentLine", "level"}));
    // The status and the recogniser line run across the page: a line or two each, never a column.
    for (QLabel* label : page->findChildren<QLabel*>())
        if (label->isVisible() && (label->objectName() == "recognizer" || label->parentWidget() == page) && label->wordWrap()
            && label->height() > 3 * label->fontMetrics().lineSpacing())
            walk.report(place + " (at the window's size)", {describe(label) + QStringLiteral(" is squeezed into %1 px, %2 px high").arg(label->width()).arg(label->height())});
    accessiblePress(walk, place + " › Stop", toggle);
    if (!TestSupport::waitFor([&] { return toggle->text() == "Start"; }, 30s))
        walk.report(place + " › Stop", {"the session did not stop"});
    // A session with lines asks where it was saved: closed.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            box->accept();
}

/// The note list after a rename: the renamed row shows its new title whole at the list's width.
void checkRenamedNote(Walk& walk, const QString& place, QWidget* list, const QString& title)
{
    QLabel* shown = nullptr;
    if (!TestSupport::waitFor([&] {
            shown = nullptr;
            for (QLabel* label : list->findChildren<QLabel*>("rowTitle"))
                if (label->isVisible() && label->text() == title)
                    shown = label;
            return shown != nullptr;
        }, 10s)) {
        walk.report(place, {"the list does not show the new title \"" + title + "\""});
        return;
    }
    QWidget* row = shown->parentWidget();
    QStringList found = onScreenWhole(row, {"rowTitle", "rowDate"});
    // The list's column less its margins: a row squeezed to its smallest size is far narrower.
    if (row->width() < list->width() * 4 / 5)
        found << QStringLiteral("the renamed row is %1 px wide in a list of %2 px").arg(row->width()).arg(list->width());
    walk.report(place + " (at the window's size)", found);
}

TEST(AppWalk, EveryPlaceOpensFromTheAppsOwnControlsAndSaysWhatIsTrue)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    ASSERT_EQ(QGuiApplication::platformName(), QString("xcb")) << "runs with QUORVEL_TEST_QPA=xcb";
    RunningApp app;
    QMainWindow* window = app.main();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    settle();
    Walk walk;

    // The main window: the sidebar itself, then each of its rows.
    QWidget* sidebar = window->findChild<QWidget*>("sidebar");
    ASSERT_TRUE(sidebar);
    walk.stop("Main window", window, sidebar);
    const QList<SidebarButton*> rows = rowsOf(sidebar);
    ASSERT_GE(rows.size(), 15);
    for (SidebarButton* row : rows) {
        const QString place = "Main window › " + row->title();
        const QSet<QWidget*> before = shownWindows();
        accessiblePress(walk, place, row);
        settle();
        if (!row->isSelected() && !newWindow(before, 500ms))
            walk.report(place, {"pressing its row did not choose it"});
        if (row->isSelected() && row->isTitleElided()) // chosen, in its bolder font
            walk.report(place + " (its sidebar row)", {QStringLiteral("the selected row shows \"%1\" in %2 of %3 px")
                                                           .arg(row->shownTitle()).arg(row->width()).arg(SidebarButton::widthToShow(row->title(), row->isBeta()))});
        if (QWidget* opened = newWindow(before, 500ms)) { // the footer rows open windows of their own
            walk.stop(place, opened);
            closeWindow(opened);
            continue;
        }
        walk.stop(place, window, window->centralWidget(), sidebar);
        openSheets(walk, place, window->centralWidget());
        openPages(walk, place, window->centralWidget(), window, sidebar);
    }

    {
        const auto subtitles = std::find_if(rows.begin(), rows.end(), [](SidebarButton* r) { return r->title() == "Subtitles"; });
        walkLiveSession(walk, window, sidebar, subtitles != rows.end() ? *subtitles : nullptr);
    }

    // The Notes tab → a new note → its Study tab; a study tool asked of a note without text; the
    // canvas window of the note's canvas card.
    {
        const QString place = "Main window › Notes › New Note › Study";
        QWidget* screen = window->centralWidget();
        const auto notesRow = std::find_if(rows.begin(), rows.end(), [](SidebarButton* r) { return r->title() == "Notes"; });
        QAbstractButton* study = nullptr;
        if (notesRow != rows.end()) {
            accessiblePress(walk, place, *notesRow);
            settle();
            if (QAbstractButton* create = buttonIn(screen, "New Note"))
                accessiblePress(walk, place, create);
            TestSupport::waitFor([&] { return (study = buttonIn(screen, "Study")) != nullptr; });
        }
        // The detail names its tab pages: the Study tab's page is the study tools' panel.
        QWidget* panel = study ? screen->findChild<QWidget*>("studyPage") : nullptr;
        if (!study) {
            walk.report(place, {"no note with a Study tab"});
        } else if (!panel || !panel->findChild<QWidget*>("studyCard-quiz")) {
            walk.report(place, {"the Study tab shows no study tools"});
        } else {
            accessiblePress(walk, place, study);
            settle();
            walk.stop(place, window, panel, sidebar);
            auto generate = [&](const char* card) -> QAbstractButton* {
                QWidget* c = panel->findChild<QWidget*>(card);
                return c ? buttonIn(c, "Generate") : nullptr;
            };
            if (QAbstractButton* quiz = generate("studyCard-quiz")) {
                accessiblePress(walk, place + " › Quiz me › Generate", quiz);
                settle();
                walk.stop(place + " › Quiz me › Generate", window, panel, sidebar);
            }
            const QSet<QWidget*> before = shownWindows();
            if (QAbstractButton* canvas = generate("studyCard-excalidraw"))
                accessiblePress(walk, place + " › Canvas", canvas);
            QWidget* opened = newWindow(before);
            walk.stop(place + " › Canvas", opened);
            closeWindow(opened);
        }
    }

    // The note list after a rename: the renamed row keeps the list's width.
    {
        const QString place = "Main window › Notes › a note renamed";
        QWidget* screen = window->centralWidget();
        auto* title = screen->findChild<QLineEdit*>("noteTitle");
        auto* list = screen->findChild<QWidget*>("notesListColumn");
        if (!title || !list || !title->isVisible()) {
            walk.report(place, {"no note title to type into"});
        } else {
            title->setFocus();
            title->selectAll();
            QTest::keyClicks(title, QStringLiteral("Spring planning"));
            settle();
            checkRenamedNote(walk, place, list, QStringLiteral("Spring planning"));
            walk.stop(place, window, list, sidebar);
        }
    }

    // The Meetings tab: a recording imported through its file dialog is processed on a fresh
    // profile (no model downloaded); the meeting it makes opens with its Transcript page.
    {
        const QString place = "Main window › Meetings › Import Audio › the meeting";
        const auto meetingsRow = std::find_if(rows.begin(), rows.end(), [](SidebarButton* r) { return r->title() == "Meetings"; });
        const QString audio = TestSupport::homeFolder() + "/walk-standup.wav";
        {
            QProcess espeak;
            espeak.start("espeak-ng", {"-v", "en-us", "-w", audio, "We agreed to ship the beta on Friday and to write the release notes together."});
            ASSERT_TRUE(espeak.waitForFinished(30000) && espeak.exitCode() == 0) << "espeak-ng made no recording";
        }
        if (const auto before = importThroughDialog(walk, place, window, meetingsRow != rows.end() ? *meetingsRow : nullptr, "Import Audio", audio)) {
            QWidget* screen = window->centralWidget();
            // Processed, the meeting is listed; its row opens it.
            auto* list = screen->findChild<QListWidget*>("meetingsList");
            // The meeting's pages: Summary, Transcript and Info side by side in one control.
            MeetingSegmentedControl* pages = nullptr;
            if (list && TestSupport::waitFor([&] { return list->count() > 0 && !MeetingProcessor::shared().isProcessing(); }, 120s)) {
                if (QListWidgetItem* item = list->item(0))
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
                TestSupport::waitFor([&] {
                    pages = screen->findChild<MeetingSegmentedControl*>();
                    return pages && pages->isVisible();
                }, 10s);
            }
            if (QWidget* opened = newWindow(*before, 1s))
                walk.report(place, {"a window opened by itself: " + describe(opened)});
            if (!pages || !pages->isVisible()) {
                walk.report(place, {"the processed meeting did not open"});
            } else {
                walk.stop(place, window, screen, sidebar);
                if (QWidget* detail = screen->findChild<QWidget*>("meetingDetail"))
                    walk.report(place + " (at the window's size)", onScreenWhole(detail, {"titleButton", "facts", "detailTabs"}));
                walkTranscriptPage(walk, place + " › Transcript", window, sidebar, pages);
            }
        }
    }

    // The Documents tab: a document imported through its file dialog opens in the reader, whose
    // sections list long titles.
    {
        const QString place = "Main window › Documents › Import › the reader";
        const auto documentsRow = std::find_if(rows.begin(), rows.end(), [](SidebarButton* r) { return r->title() == "Documents"; });
        const QString path = TestSupport::homeFolder() + "/Walk through the long titles.md";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# The first chapter of a book whose chapters have long titles that need two lines\n\nIt begins here.\n\n"
                   "## A section under it with a title longer than the reader's list is wide\n\nAnd goes on.\n");
        file.close();
        if (const auto before = importThroughDialog(walk, place, window, documentsRow != rows.end() ? *documentsRow : nullptr, "Import", path)) {
            QWidget* reader = newWindow(*before, 30s);
            walk.stop(place, reader);
            closeWindow(reader);
        }
    }

    // Every menu item; those that open a place are chosen and the place is checked.
    QMenuBar* bar = window->menuBar();
    for (QAction* top : bar->actions())
        if (QMenu* menu = top->menu())
            walk.menu("Menu › " + plain(menu->title()), menu);
    AppMenuCommands* commands = app.delegate.menuCommands();
    const QList<std::pair<QString, QString>> openers = {
        {"about", "Menu › Quorvel › About Quorvel"},          {"settings", "Menu › Quorvel › Settings..."},
        {"showDebugConsole", "Menu › View › Show Debug Console"}, {"manageModels", "Menu › Models › Manage Models..."},
        {"keyboardShortcuts", "Menu › Help › Keyboard Shortcuts"}, {"whatsNew", "Menu › Help › What's New"},
        {"reportIssue", "Menu › Help › Report an Issue..."},
    };
    for (const auto& [id, place] : openers) {
        QAction* action = commands->action(id);
        ASSERT_TRUE(action) << id.toStdString();
        if (!action->isEnabled())
            continue; // reported above with its reason, or as a finding
        const QSet<QWidget*> before = shownWindows();
        action->trigger();
        QPointer<QWidget> opened = newWindow(before);
        walk.stop(place + " (opened)", opened);
        if (opened)
            openSheets(walk, place + " (opened)", opened); // may close it
        closeWindow(opened);
    }
    { // The language-model picker, as a feature that needs a model opens it (the model hint's
      // "Choose Model", the meeting summary, agent mode).
        const QSet<QWidget*> before = shownWindows();
        AppState::shared().windowState().setShowLLMModelSelector(true);
        QWidget* opened = newWindow(before);
        walk.stop("The language-model picker", opened);
        closeWindow(opened);
    }
    { // File → Import Text File...: the file chosen, its text goes to the Read Aloud tab.
        const QString text = TestSupport::homeFolder() + "/walk.txt";
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("The walk reads this aloud.");
        file.close();
        const auto answer = answerNextFileDialog(text);
        commands->action("importTextFile")->trigger();
        settle();
        if (!answer->problem.isEmpty())
            walk.report("Menu › File › Import Text File... (file dialog)", {answer->problem});
        walk.stop("Menu › File › Import Text File...", window, window->centralWidget(), sidebar);
    }
    { // The Extensions tab has no sidebar row: the View menu opens it.
        QAction* extensions = commands->action("openExtensionsTab");
        ASSERT_TRUE(extensions);
        extensions->trigger();
        settle();
        walk.stop("Menu › View › Open Extensions Tab (opened)", window, window->centralWidget(), sidebar);
    }
    { // The Canvas tab has no sidebar row either: the View menu opens the library of canvases, whose
      // "New Canvas" makes a note with an empty canvas and opens its window.
        QAction* canvas = commands->action("openCanvasTab");
        ASSERT_TRUE(canvas);
        canvas->trigger();
        settle();
        walk.stop("Menu › View › Open Canvas Tab (opened)", window, window->centralWidget(), sidebar);
        const QSet<QWidget*> before = shownWindows();
        if (QAbstractButton* create = buttonIn(window->centralWidget(), "New Canvas")) {
            accessiblePress(walk, "Menu › View › Open Canvas Tab › New Canvas", create);
            QWidget* opened = newWindow(before);
            walk.stop("Menu › View › Open Canvas Tab › New Canvas", opened);
            closeWindow(opened);
        } else {
            walk.report("Menu › View › Open Canvas Tab", {"no visible button \"New Canvas\""});
        }
    }
    if (QAction* models = commands->action("openModelsTab"); models && models->isEnabled()) {
        models->trigger();
        settle();
        walk.stop("Menu › Models › Open Models Tab (opened)", window, window->centralWidget(), sidebar);
    }

    // The tray panel, as a click on the tray icon opens it, and the windows its rows open.
    MenuBarExtra* tray = app.delegate.menuBarExtra();
    ASSERT_TRUE(tray);
    tray->togglePanel(QRect());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tray->panel()));
    walk.stop("Tray panel", tray->panel());
    for (const QString& title : {QStringLiteral("Assistant"), QStringLiteral("Work Journal")}) {
        MenuBarRow* row = tray->view()->row(title);
        if (!row) {
            walk.report("Tray panel › " + title, {"no such row"});
            continue;
        }
        if (!tray->panel()->isVisible())
            tray->togglePanel(QRect());
        const QSet<QWidget*> before = shownWindows();
        accessiblePress(walk, "Tray panel › " + title, row);
        QWidget* opened = newWindow(before);
        walk.stop("Tray panel › " + title, opened);
        closeWindow(opened);
    }
    if (tray->panel()->isVisible())
        tray->togglePanel(QRect());

    // The Settings window: every row of its sidebar.
    const QSet<QWidget*> before = shownWindows();
    commands->action("settings")->trigger();
    QWidget* settings = newWindow(before);
    ASSERT_TRUE(settings) << "Settings... opened no window";
    QWidget* settingsSidebar = settings->findChild<QWidget*>("settingsSidebar");
    ASSERT_TRUE(settingsSidebar);
    walk.stop("Settings", settings, settingsSidebar);
    for (SidebarButton* row : rowsOf(settingsSidebar)) {
        const QString place = "Settings › " + row->title();
        accessiblePress(walk, place, row);
        settle();
        if (!row->isSelected())
            walk.report(place, {"pressing its row did not choose it"});
        if (row->isSelected() && row->isTitleElided())
            walk.report(place + " (its sidebar row)", {"the selected row shows \"" + row->shownTitle() + "\""});
        QWidget* detail = settings->findChild<QWidget*>("settingsDetail");
        walk.stop(place, settings, detail);
        openSheets(walk, place, detail);
    }
    settings->close();

    for (const auto& [place, issue] : kNotBuiltYet)
        EXPECT_TRUE(walk.checked().contains(place)) << place.toStdString() << ": the walk no longer meets this place; take its line out";
    const QStringList findings = walk.findings();
    EXPECT_TRUE(findings.isEmpty()) << findings.size() << " finding(s):\n" << findings.join('\n').toStdString();
}

TEST(AppWalk, TheSetupOfAFreshProfileWhileEveryDownloadFails)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    ASSERT_EQ(QGuiApplication::platformName(), QString("xcb")) << "runs with QUORVEL_TEST_QPA=xcb";
    // Offline: the model hub's port takes no connection.
    SettingsStore::shared().setString("modelHubBaseURL", TestSupport::closedLoopbackUrl());
    ASSERT_FALSE(SettingsStore::shared().contains("hasCompletedOnboarding"));
    RunningApp app(false);
    QMainWindow* window = app.main();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* main = qobject_cast<MainWindow*>(window);
    ASSERT_TRUE(main);
    auto* setup = qobject_cast<OnboardingView*>(main->mainView()->onboarding());
    ASSERT_TRUE(setup) << "a fresh profile starts with the setup";
    Walk walk(QStringLiteral("walk-setup"));
    using Step = Onboarding::Step;
    auto press = [&](const QString& text) {
        settle();
        QAbstractButton* button = buttonIn(setup->page(), text);
        if (!button) {
            walk.report("Setup › " + text, {"no visible button \"" + text + "\""});
            return false;
        }
        accessiblePress(walk, "Setup › " + text, button);
        settle();
        return true;
    };
    auto at = [&](Step step) { return TestSupport::waitFor([&] { return setup->currentStep() == step; }, 5s); };

    walk.stop("Setup › Welcome", window);
    ASSERT_TRUE(press("Get Started") && at(Step::pickKit));
    walk.stop("Setup › Starter models", window);
    if (press("Browse more models"))
        walk.stop("Setup › Starter models › Browse more models", window);
    // The download fails: the step says why, offers to try again, and lets the user go on.
    if (QAbstractButton* download = setup->page()->findChild<QAbstractButton*>("primary")) {
        accessiblePress(walk, "Setup › Starter models › Download & Continue", download);
        const bool failed = TestSupport::waitFor([&] { return setup->speechModelError().has_value(); }, 60s);
        settle();
        if (!failed)
            walk.report("Setup › Starter models › Download & Continue", {"no download error was shown"});
        walk.stop("Setup › Starter models › the download failed", window);
        auto* again = setup->page()->findChild<QAbstractButton*>("primary");
        EXPECT_TRUE(again && again->text() == "Try Again") << (again ? again->text().toStdString() : "no button");
    }
    ASSERT_TRUE(press("Skip — I'll set this up later") && at(Step::demo));
    walk.stop("Setup › Autocomplete demo", window);
    ASSERT_TRUE(press("Set it up for me") && at(Step::permissions));
    walk.stop("Setup › Permissions", window);
    QAbstractButton* next = setup->page()->findChild<QAbstractButton*>("primary");
    ASSERT_TRUE(next);
    accessiblePress(walk, "Setup › Permissions › Continue", next);
    ASSERT_TRUE(at(Step::hotkey));
    walk.stop("Setup › Dictation shortcut", window);
    ASSERT_TRUE(press("Finish Setup") && at(Step::complete));
    walk.stop("Setup › Done", window);
    ASSERT_TRUE(press("Start Using Quorvel"));
    EXPECT_TRUE(TestSupport::waitFor([&] { return !main->mainView()->isShowingOnboarding(); }, 5s));
    walk.stop("Setup › the main window after it", window);

    const QStringList findings = walk.findings();
    EXPECT_TRUE(findings.isEmpty()) << findings.size() << " finding(s):\n" << findings.join('\n').toStdString();
}
