// The walk's checks of each stop, and the tables of what is known not to pass them yet.

#include "AppWalk.h"

#include "App/CanvasWebLoader.h"
#include "UI/Kit/SidebarButton.h"
#include "UI/Settings/SettingsTab.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTextEdit>
#include <gtest/gtest.h>

#include "Screenshots.h"
#include "TestSupport.h"

namespace {

// As main() does before the application exists (the diagram page's web host is loaded when the
// walk first opens a diagram, as in the app).
const bool kDiagramHostPrepared = (CanvasWebLoader::prepareBeforeApplication(), true);

// Places whose screens are still being built: the walk that meets them ("walk", "walk-content",
// "walk-menus", "walk-setup"), the place and the title of the work that builds them. The walk
// opens them like any other place but does not hold them to its checks, and it fails when a
// listed place passes them or it no longer meets one: whoever builds one of these screens
// removes its line. One line per place; the table only shrinks.
struct NotBuiltYet {
    QString walk;
    QString place;
    QString what;
};
const QList<NotBuiltYet> kNotBuiltYet = {
};

// Faults the walks find in built screens that are not mended yet: the walk, the place and the
// start of the finding, each with what is wrong. A listed fault is tolerated; once none of its
// findings turns up the walk fails until its line is taken out. This table only shrinks too.
struct OpenFault {
    QString walk;
    QString place;
    QString finding;
    QString what;
};
const QList<OpenFault> kOpenFaults = {
};

/// The open fault of the walk `walk` a finding belongs to, or -1.
int openFault(const QString& walk, const QString& place, const QString& finding)
{
    for (int i = 0; i < kOpenFaults.size(); ++i)
        if (walk == kOpenFaults[i].walk && place == kOpenFaults[i].place && finding.startsWith(kOpenFaults[i].finding))
            return i;
    return -1;
}

bool notBuiltYet(const QString& walk, const QString& place)
{
    return std::any_of(kNotBuiltYet.begin(), kNotBuiltYet.end(), [&](const auto& row) { return row.walk == walk && row.place == place; });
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
}

QString plain(QString text)
{
    text = text.section(QLatin1Char('\t'), 0, 0);
    text.remove(QLatin1Char('&'));
    return text.trimmed();
}

QString shownText(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    return {};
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

Walk::Walk(const QString& name) : m_name(name)
{
    m_folder = QFileInfo(TestSupport::binary("quorvel")).absolutePath() + "/../screenshots/" + name;
    QDir(m_folder).removeRecursively();
    QDir().mkpath(m_folder);
}

void Walk::stop(const QString& place, QWidget* window, QWidget* area, QWidget* skip)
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

void Walk::menu(const QString& place, QMenu* menu)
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

void Walk::report(const QString& place, const QStringList& found)
{
    m_checked << place;
    if (notBuiltYet(m_name, place)) {
        m_listedFailing[place] = m_listedFailing.value(place) || !found.isEmpty();
        return;
    }
    for (const QString& f : found) {
        if (const int fault = openFault(m_name, place, f); fault >= 0)
            m_faultsSeen.insert(fault);
        else
            m_findings << place + ": " + f;
    }
}

QStringList Walk::findings() const
{
    QStringList out = m_findings;
    for (auto it = m_listedFailing.begin(); it != m_listedFailing.end(); ++it)
        if (!it.value())
            out << it.key() + ": listed as not built yet, yet it passes: take its line out of kNotBuiltYet";
    for (int i = 0; i < kOpenFaults.size(); ++i)
        if (kOpenFaults[i].walk == m_name && !m_faultsSeen.contains(i))
            out << kOpenFaults[i].place + ": \"" + kOpenFaults[i].finding + "\" is listed in kOpenFaults but no longer found: take its line out";
    return out;
}

void Walk::expectDone() const
{
    for (const NotBuiltYet& row : kNotBuiltYet)
        if (row.walk == m_name)
            EXPECT_TRUE(m_checked.contains(row.place)) << row.place.toStdString() << ": the walk no longer meets this place; take its line out";
    const QStringList found = findings();
    EXPECT_TRUE(found.isEmpty()) << found.size() << " finding(s):\n" << found.join('\n').toStdString();
}

QStringList Walk::look(const QString& place, QWidget* window)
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

QStringList Walk::check(QWidget* area, QWidget* skip)
{
    QStringList found;
    QSet<QWidget*> reported;
    QList<QWidget*> widgets = area->findChildren<QWidget*>();
    widgets.prepend(area);
    for (QWidget* w : widgets) {
        if (!w->isVisible() || (skip && (w == skip || skip->isAncestorOf(w))))
            continue;
        QString text = shownText(w) + QLatin1Char('\n') + w->toolTip();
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
