// The delivery matrix's Wayland rows: the real app, a Wayland client of a headless compositor
// (this binary runs once per compositor inside scripts/wayland-session), dictates real speech
// into a Qt Wayland field. The dictation is started and stopped the way each desktop lets an
// app's hotkey work: the commands its own shortcuts run (a press-only shortcut repeating while
// held, and the key-down / key-up pair of a compositor that binds releases). The field keeps the
// keyboard focus throughout (it counts every focus loss itself: on Wayland no other client can
// see the focus), and the app's main thread keeps answering.

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "Platform/WaylandFrontApp.h"
#include "Platform/Workspace.h"
#include "Targets.h"
#include "TestNotificationServer.h"
#include "WaylandDictation.h"

namespace {

using namespace WaylandDictation;

struct WaylandRow {
    QString name;
    WaylandPath path;
    QString field;
    QList<Speech> said;
    QString expected;
    int deliveries; ///< reported as delivered
    bool reloadBetween = false; ///< sway loads its configuration again between the dictations
};

QList<WaylandRow> rows()
{
    QList<WaylandRow> list{
        {QStringLiteral("first dictation after launch"), WaylandPath::toggle, QStringLiteral("line"), {report}, report.written, 1},
        // The text before the caret is read from the front app's field (the app in front comes
        // from the desktop's events): the second dictation is spaced from the first.
        {QStringLiteral("two dictations in a row are spaced"), WaylandPath::keyDownUp, QStringLiteral("line"), {milk, nextWeek},
         QStringLiteral("%1 %2").arg(milk.written, nextWeek.written), 2},
        {QStringLiteral("push-to-talk"), WaylandPath::keyDownUp, QStringLiteral("line"), {milk}, milk.written, 1},
        {QStringLiteral("a held press-only shortcut is one press"), WaylandPath::heldToggle, QStringLiteral("line"), {report}, report.written, 1},
        {QStringLiteral("150 characters"), WaylandPath::keyDownUp, QStringLiteral("line"), {signature}, signature.written, 1},
        {QStringLiteral("two lines"), WaylandPath::keyDownUp, QStringLiteral("multi"), {address}, address.written, 1},
    };
    // The user reloads sway's configuration (as the setup says to after adding the key lines),
    // which drops the rules the app sent it at run time: they are sent again, and the next
    // dictation's panel still floats off the focus, the text going into the field, not the panel.
    if (compositor() == QLatin1String("sway"))
        list << WaylandRow{QStringLiteral("sway reloaded between two dictations"), WaylandPath::keyDownUp, QStringLiteral("line"), {milk, nextWeek},
                           QStringLiteral("%1 %2").arg(milk.written, nextWeek.written), 2, true};
    // KDE Plasma binds the app's own shortcut (Ctrl+Shift+D here) and reports its press and
    // release; held through the speech, it repeats, and is one press all the same.
    if (usesShortcutsPortal())
        list << WaylandRow{QStringLiteral("push-to-talk on the desktop's shortcut"), WaylandPath::portalShortcut, QStringLiteral("line"), {milk},
                           milk.written, 1};
    // Any character goes in at the caret over accessibility, on every desktop (the keys of
    // GNOME's and KDE's portal would lose what the keyboard layout lacks).
    list << WaylandRow{QStringLiteral("non-ASCII and an emoji"), WaylandPath::keyDownUp, QStringLiteral("line"), {coffee}, coffee.written, 1};
    return list;
}

class DeliveryMatrixWayland : public WaylandDictatingApp {
protected:
    /// The selection rows' start: the user's clipboard put by another app (wl-copy) when
    /// `userCopies`, and the GTK window's `field` holding "read these words" with "these"
    /// selected (the entry claims the primary selection for it; the copy rows' text view, its
    /// primary selection off, does not).
    static void prepareCopyRow(GtkFieldTarget& target, bool userCopies = true, const QString& field = QStringLiteral("multi"))
    {
        if (userCopies) {
            QProcess copy;
            copy.start(QStringLiteral("wl-copy"), {QStringLiteral("what the user copied")});
            ASSERT_TRUE(copy.waitForFinished(10000));
            ASSERT_TRUE(TestSupport::waitFor([&] { return waylandClipboard() == QLatin1String("what the user copied"); }, 20s));
        }
        ASSERT_TRUE(target.prepare(field, QStringLiteral("read these words")));
        ASSERT_TRUE(target.select(5, 10));
    }
    void runRow(AnotherAppProcess& target, const WaylandRow& row)
    {
        SCOPED_TRACE((compositor() + QStringLiteral(": ") + row.name + QStringLiteral(" (") + pathName(row.path) + QStringLiteral(", ")
                      + row.field + QLatin1Char(')')).toStdString());
        const QString field = row.field == QLatin1String("multi") ? QStringLiteral("plain") : QStringLiteral("line");
        target.command(QStringLiteral("set %1 \"\"").arg(field));
        target.command(QStringLiteral("focus ") + field);
        ASSERT_TRUE(TestSupport::waitFor([&] { return target.command(QStringLiteral("active")).value(QStringLiteral("active")).toBool(); }, 30s))
            << "the field's window does not have the focus";
        target.command(QStringLiteral("focus-losses-clear"));
        const int deliveredBefore = deliveries(*app);
        const qsizetype outputBefore = app->output.size();
        QElapsedTimer took;
        took.start();
        MainThreadWatch mainThread(app->process.processId());
        for (qsizetype i = 0; i < row.said.size(); ++i) {
            if (i > 0 && row.reloadBetween)
                reloadSway();
            if (!dictateToTheEnd(row.path, row.said[i], mainThread))
                break;
        }
        const QString text = fieldOnceSettled([&] { return target.fieldText(field); }, row.expected, mainThread);
        EXPECT_NE(app->process.state(), QProcess::NotRunning) << app->ended();
        EXPECT_EQ(text.toStdString(), row.expected.toStdString());
        EXPECT_EQ(deliveries(*app) - deliveredBefore, row.deliveries) << "each dictation is delivered once, or reported as not delivered";
        // A Qt field takes the text at its caret over accessibility: no key and no clipboard.
        EXPECT_EQ(app->output.mid(outputBefore).count("characters (inserted at the caret)"), row.deliveries);
        EXPECT_EQ(target.command(QStringLiteral("focus-losses")).value(QStringLiteral("losses")).toInt(), 0)
            << "the field's window lost the keyboard focus";
        // Each run of a press-only shortcut's command has been answered once its process ended:
        // one that a held key's repeats turned into a dictation of its own would be listening now,
        // and the next row's press would meet it.
        if (row.path == WaylandPath::toggle || row.path == WaylandPath::heldToggle)
            EXPECT_EQ(app->output.mid(outputBefore).count("Toggle: Starting dictation"), row.said.size())
                << "a run of the shortcut's command started a dictation nobody asked for";
        std::printf("[ row      ] Wayland %s: %s in %lld ms; the main thread added at most %lld ms to an answer (goal %lld ms; %s)\n", qPrintable(compositor()),
                    qPrintable(row.name), took.elapsed(), mainThread.slowestMs(), static_cast<long long>(MainThreadWatch::goalMs),
                    qPrintable(mainThread.slowestDetail()));
        if (::testing::Test::HasFailure() || qEnvironmentVariableIsSet("QUORVEL_MATRIX_APP_OUTPUT"))
            std::printf("The app's output during the row:\n%s\n", app->output.mid(outputBefore).right(6000).constData());
    }

};

TEST_F(DeliveryMatrixWayland, QtField)
{
    AnotherAppProcess target;
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    ASSERT_TRUE(target.start(extra)) << target.error().toStdString();
    ASSERT_TRUE(TestSupport::waitFor([&] { return target.command(QStringLiteral("active")).value(QStringLiteral("active")).toBool(); }, 60s));
    launchApproved();
    if (::testing::Test::HasFatalFailure())
        return;
    for (const WaylandRow& row : rows()) {
        runRow(target, row);
        if (app->process.state() != QProcess::Running)
            break;
    }
    // The read-aloud key reads what the app in front has selected, over accessibility first
    // (before the primary selection, which the desktop does not say who made).
    {
        SCOPED_TRACE((compositor() + QStringLiteral(": the selection read aloud")).toStdString());
        ASSERT_EQ(app->process.state(), QProcess::Running) << app->ended();
        target.command(QStringLiteral("set line \"read these words\""));
        target.command(QStringLiteral("focus line"));
        target.command(QStringLiteral("select line 5 5"));
        target.command(QStringLiteral("focus-losses-clear"));
        const auto read = outputFromNow();
        command(QStringLiteral("--read-selection"));
        EXPECT_TRUE(TestSupport::waitFor([&] { return read().contains("[TextHelper] Got text via "); }, 60s)) << read().toStdString();
        const QByteArray said = read();
        EXPECT_TRUE(said.contains("Got text via AT-SPI (5 chars)")) << said.toStdString();
        EXPECT_FALSE(said.contains("No target app found")) << said.toStdString();
        EXPECT_EQ(target.command(QStringLiteral("focus-losses")).value(QStringLiteral("losses")).toInt(), 0) << "the field's window lost the keyboard focus";
    }
}

// A GTK 3 window, on the accessibility bus and off it. On it, the text goes in at the caret of its
// entry and text view. Off it nothing can be put in at a caret: the text goes in through the
// desktop's keys, typed where the keymap holds every character (sway's virtual keyboard holds any),
// else pasted where the app's clipboard reaches other apps (data-control: sway, KWin). Where
// neither can be (GNOME: its portal's keys lack what the layout lacks, and it has no
// data-control), the dictation is reported as not delivered, the field is left as it was, and the
// desktop's notification says why (a panel would take the focus there). The window counts every
// loss of its focus itself.
TEST_F(DeliveryMatrixWayland, GtkField)
{
    // The desktop's notification server (GNOME's shell is one; the bare compositors here have none).
    TestNotificationServer notifications;
    notifications.keepOtherPrograms = true;
    ASSERT_TRUE(notifications.start());
    struct GtkRow {
        QString name;
        GtkFieldTarget::Session session;
        QString field;
        QList<Speech> said;
        QString expected;  ///< what the field holds after it
        const char* route; ///< how the app says it went in; null: reported as not delivered
        const char* notice = nullptr; ///< not delivered: what the app tells the user
        bool editable = true;         ///< false: the entry takes no keys and no paste
        bool leftOnClipboard = false; ///< not delivered: the text waits on the clipboard for the user
        bool clipboardGivenBack = false; ///< the user's clipboard (another app's copy) is back after the paste
    };
    const bool gnome = compositor() == QLatin1String("mutter");
    const auto offBus = GtkFieldTarget::Session::waylandWithoutAccessibility;
    std::vector<GtkRow> gtkRows{
        {QStringLiteral("entry"), GtkFieldTarget::Session::wayland, QStringLiteral("line"), {report}, report.written, "(inserted at the caret)"},
        {QStringLiteral("two lines in the text view"), GtkFieldTarget::Session::wayland, QStringLiteral("multi"), {address}, address.written,
         "(inserted at the caret)"},
        {QStringLiteral("off the accessibility bus"), offBus, QStringLiteral("line"), {report}, report.written, "(typed)"},
        {QStringLiteral("off the accessibility bus, characters the keymap lacks"), offBus, QStringLiteral("line"), {coffee},
         gnome ? QString() : coffee.written, gnome ? nullptr : compositor() == QLatin1String("sway") ? "(typed)" : "(pasted)",
         "was not put in"},
    };
    // A field that can't be read (a terminal without accessibility): the second dictation follows
    // the app's own last one, as on X11. GNOME names no app in front off the accessibility bus,
    // so it has no app to remember the last dictation of.
    if (!gnome)
        gtkRows.push_back({QStringLiteral("off the accessibility bus, two dictations in a row are spaced"), offBus, QStringLiteral("line"),
                           {milk, nextWeek}, QStringLiteral("%1 %2").arg(milk.written, nextWeek.written), "(typed)"});
    // A long text is pasted where the app's clipboard reaches other apps (data-control), and the
    // clipboard the user had is given back once the window has fetched it, as on X11; on GNOME it
    // is typed.
    gtkRows.push_back({QStringLiteral("off the accessibility bus, a long text"), offBus, QStringLiteral("line"), {signature}, signature.written,
                       gnome ? "(typed)" : "(pasted)", nullptr, true, false, !gnome});
    // A long text is pasted, and counts only once the app fetched it: into an entry that takes no
    // paste it is not reported as delivered, it stays on the clipboard (not put back over), and the
    // app says to paste it with Ctrl+V. Where the clipboard reaches other apps (data-control).
    if (!gnome)
        gtkRows.push_back({QStringLiteral("off the accessibility bus, an entry that takes no paste"), offBus, QStringLiteral("line"), {signature},
                           QString(), nullptr, "paste it with Ctrl+V", false, true});
    // The app first: GTK sees its window active only once it has the keyboard's focus, and a
    // headless desktop has a keyboard only once the app's keys' session has opened one (GNOME's
    // approval dialog would take the focus from a window already there).
    launchApproved();
    if (::testing::Test::HasFatalFailure())
        return;
    // GNOME's remote interaction dialog comes once, at launch, and the desktop's notification
    // has told the user first what it is for: typing (nothing is pasted there).
    if (gnome) {
        const auto told = [&] {
            return std::count_if(notifications.received.cbegin(), notifications.received.cend(),
                                 [](const auto& n) { return n.title == QLatin1String("Quorvel needs to type for you"); });
        };
        EXPECT_TRUE(TestSupport::waitFor([&] { return told() > 0; }, 20s)) << "the user is not told why GNOME asks";
        EXPECT_EQ(told(), 1);
        for (const auto& n : notifications.received)
            if (n.title == QLatin1String("Quorvel needs to type for you"))
                EXPECT_TRUE(n.body.contains("can be typed into the apps")) << n.body.toStdString();
    }
    std::unique_ptr<GtkFieldTarget> target;
    std::optional<GtkFieldTarget::Session> running;
    for (const GtkRow& row : gtkRows) {
        SCOPED_TRACE((compositor() + QStringLiteral(": GTK: ") + row.name).toStdString());
        // A field off the accessibility bus can't be read: a dictation there follows the app's
        // last one in that window, which the rows' clearing of the field (behind the app's back,
        // where a user would use keys) does not undo. Each of those rows has a window of its own.
        if (running != row.session || row.session == offBus) {
            target.reset(); // one window at a time: the new one takes the focus
            target = std::make_unique<GtkFieldTarget>(3, row.session);
            const QString problem = target->start();
            ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
            running = row.session;
        }
        ASSERT_TRUE(target->prepare(row.field, QString())) << "the GTK window does not have the focus";
        ASSERT_TRUE(target->setEditable(row.editable));
        if (row.clipboardGivenBack) {
            QProcess copy;
            copy.start(QStringLiteral("wl-copy"), {QStringLiteral("what the user copied")});
            ASSERT_TRUE(copy.waitForFinished(10000));
            ASSERT_TRUE(TestSupport::waitFor([&] { return waylandClipboard() == QLatin1String("what the user copied"); }, 20s));
        }
        const int lossesBefore = target->focusLosses();
        const int deliveredBefore = deliveries(*app);
        const int notifiedBefore = int(notifications.received.size());
        app->output += app->process.readAll();
        const qsizetype outputBefore = app->output.size();
        MainThreadWatch mainThread(app->process.processId());
        for (const Speech& speech : row.said)
            if (!dictateToTheEnd(WaylandPath::keyDownUp, speech, mainThread))
                break;
        const QString text = fieldOnceSettled([&] { return target->text().value_or(QString()); }, row.expected, mainThread);
        ASSERT_EQ(app->process.state(), QProcess::Running) << app->ended();
        EXPECT_EQ(text.toStdString(), row.expected.toStdString());
        const QByteArray during = app->output.mid(outputBefore);
        if (row.route) {
            EXPECT_EQ(deliveries(*app) - deliveredBefore, int(row.said.size())) << "each dictation delivered once";
            EXPECT_EQ(during.count(QByteArray("characters ") + row.route), int(row.said.size())) << during.toStdString();
        } else {
            EXPECT_EQ(deliveries(*app), deliveredBefore) << "reported as delivered";
            EXPECT_EQ(during.count("[Dictation] Delivery of "), 1) << during.toStdString();
            // What the app's error toast says (the line its engine logs carries the same text);
            // on GNOME, where the toast would take the focus, the desktop's notification says it.
            EXPECT_TRUE(during.contains(row.notice)) << during.toStdString();
            if (gnome) {
                EXPECT_TRUE(TestSupport::waitFor([&] { return int(notifications.received.size()) > notifiedBefore; }, 20s))
                    << "no notification says the dictation was not put in";
                if (int(notifications.received.size()) > notifiedBefore)
                    EXPECT_TRUE(notifications.received.last().body.contains(row.notice)) << notifications.received.last().body.toStdString();
            }
            if (row.leftOnClipboard) {
                // Left for good: no put-back of the clipboard is pending.
                EXPECT_TRUE(during.contains("it stays on the clipboard")) << during.toStdString();
                EXPECT_EQ(waylandClipboard().toStdString(), std::string(row.said.front().written)) << "the dictation is not on the clipboard";
            }
        }
        if (row.clipboardGivenBack) {
            QString now;
            EXPECT_TRUE(TestSupport::waitFor([&] { return (now = waylandClipboard()) == QLatin1String("what the user copied"); }, 20s))
                << "the clipboard holds \"" << now.toStdString() << "\"";
        }
        if (!row.editable)
            EXPECT_TRUE(target->setEditable(true));
        EXPECT_EQ(target->focusLosses(), lossesBefore) << "the GTK window lost the focus";
        std::printf("[ row      ] Wayland %s: GTK: %s; the main thread added at most %lld ms to an answer (goal %lld ms; %s)\n", qPrintable(compositor()),
                    qPrintable(row.name), mainThread.slowestMs(), static_cast<long long>(MainThreadWatch::goalMs), qPrintable(mainThread.slowestDetail()));
        if (::testing::Test::HasFailure() || qEnvironmentVariableIsSet("QUORVEL_MATRIX_APP_OUTPUT"))
            std::printf("The app's output during the row:\n%s\n", during.right(6000).constData());
    }
    // The read-aloud key with text selected in the window off the accessibility bus, where
    // accessibility can't answer: where the desktop gives other apps its primary selection
    // (data-control: sway, KWin) and names the app in front (sway's IPC, KWin's script), the
    // selection is read from it: no key reaches the window, the clipboard is not touched, and the
    // entry keeps its selection (the primary is read, never taken: a GTK entry whose primary is
    // taken deselects its text). GNOME names no app in front that is off the accessibility bus
    // (and has no data-control): nothing is read and no key is sent into an app the desktop did
    // not name, and the command says so.
    {
        SCOPED_TRACE((compositor() + QStringLiteral(": GTK off the accessibility bus: the selection read aloud")).toStdString());
        ASSERT_NO_FATAL_FAILURE(prepareCopyRow(*target, !gnome, QStringLiteral("line")));
        if (!gnome) // the entry's selection has reached the desktop (its keys given the window a serial)
            ASSERT_TRUE(TestSupport::waitFor([&] { return waylandPrimary() == QLatin1String("these"); }, 20s)) << waylandPrimary().toStdString();
        const int lossesBefore = target->focusLosses();
        const qsizetype keysBefore = target->keys().size();
        const auto read = outputFromNow();
        const QString error = command(QStringLiteral("--read-selection"), !gnome);
        EXPECT_TRUE(TestSupport::waitFor([&] {
            return read().contains("[TextHelper] Got text via ") || read().contains("Pasteboard result: ") || read().contains("No target app found");
        }, 60s)) << read().toStdString();
        if (gnome) {
            EXPECT_TRUE(read().contains("No target app found")) << read().toStdString();
            EXPECT_FALSE(read().contains("sending Ctrl+C")) << read().toStdString();
            EXPECT_TRUE(error.contains("No text selected")) << error.toStdString();
        } else {
            EXPECT_TRUE(read().contains("Got text via the primary selection (data-control, 5 chars)")) << read().toStdString();
            EXPECT_FALSE(read().contains("sending Ctrl+C")) << read().toStdString();
            EXPECT_EQ(target->keys().mid(keysBefore).join(QStringLiteral(", ")).toStdString(), "") << "keys reached the window";
            EXPECT_EQ(waylandClipboard().toStdString(), "what the user copied");
            EXPECT_EQ(target->selection(), std::make_pair(5, 10)) << "the entry lost its selection";
        }
        EXPECT_EQ(target->text().value_or(QString()).toStdString(), "read these words");
        EXPECT_EQ(target->focusLosses(), lossesBefore) << "the GTK window lost the focus";
        std::printf("[ row      ] Wayland %s: GTK off the accessibility bus: the selection read aloud: %s\n", qPrintable(compositor()),
                    read().contains("Got text via the primary selection") ? "the primary selection"
                    : read().contains("Pasteboard result: 5 chars")       ? "the copy key"
                                                                          : "nothing read");
        if (::testing::Test::HasFailure() || qEnvironmentVariableIsSet("QUORVEL_MATRIX_APP_OUTPUT"))
            std::printf("The app's output:\n%s\nThe keys the window got: %s\n", read().right(6000).constData(),
                        qPrintable(target->keys().join(QStringLiteral(", "))));
    }
    if (gnome)
        return;
    // The copy key's rows: another GTK window off the accessibility bus, whose text view serves
    // no primary selection. The first window's selection is still the desktop's primary selection,
    // made while that window was in front: another app's, older than anything this one has
    // selected, it is not read (as on X11, where another app's PRIMARY is not the target's), and
    // the copy key through the desktop's keys fetches the view's selection, read through
    // data-control, and the clipboard the user had is given back.
    GtkFieldTarget* const first = target.get();
    GtkFieldTarget copyTarget(3, offBus);
    {
        const QString problem = copyTarget.start();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    }
    ASSERT_TRUE(copyTarget.setViewServesPrimary(false));
    const auto copyRowEnd = [&](const std::function<QByteArray()>& read) {
        EXPECT_TRUE(read().contains("Primary selection was made in another app")) << read().toStdString();
        EXPECT_FALSE(read().contains("Got text via the primary selection")) << read().toStdString();
        EXPECT_EQ(waylandPrimary().toStdString(), "these") << "the first window's selection is no longer the primary selection";
        EXPECT_EQ(first->selection(), std::make_pair(5, 10)) << "the first window lost its selection";
        // The user's clipboard is given back, and the copy changed nothing in the window.
        QString now;
        EXPECT_TRUE(TestSupport::waitFor([&] { return (now = waylandClipboard()) == QLatin1String("what the user copied"); }, 20s))
            << "the clipboard holds \"" << now.toStdString() << "\"";
        EXPECT_EQ(copyTarget.text().value_or(QString()).toStdString(), "read these words");
    };
    {
        SCOPED_TRACE((compositor() + QStringLiteral(": GTK off the accessibility bus, no primary selection: the selection read aloud")).toStdString());
        ASSERT_NO_FATAL_FAILURE(prepareCopyRow(copyTarget));
        const int lossesBefore = copyTarget.focusLosses();
        const auto read = outputFromNow();
        const QString error = command(QStringLiteral("--read-selection"));
        EXPECT_TRUE(TestSupport::waitFor([&] { return read().contains("Pasteboard result: ") || read().contains("[TextHelper] Got text via "); }, 60s))
            << read().toStdString();
        EXPECT_TRUE(read().contains("Pasteboard result: 5 chars")) << read().toStdString() << error.toStdString();
        copyRowEnd(read);
        EXPECT_EQ(copyTarget.focusLosses(), lossesBefore) << "the GTK window lost the focus";
        std::printf("[ row      ] Wayland %s: GTK off the accessibility bus, no primary selection: the selection read aloud: %s\n",
                    qPrintable(compositor()), read().contains("Pasteboard result: 5 chars") ? "the copy key" : "not the copy key");
        if (::testing::Test::HasFailure() || qEnvironmentVariableIsSet("QUORVEL_MATRIX_APP_OUTPUT"))
            std::printf("The app's output:\n%s\nThe keys the window got: %s\n", read().right(6000).constData(),
                        qPrintable(copyTarget.keys().join(QStringLiteral(", "))));
    }
    // KDE Plasma's read-selection shortcut acts at its press, while the user's hand is still on it:
    // the copy key for a window off the accessibility bus goes only once the desktop says the
    // shortcut's keys are up (sent while they are held, it would be Ctrl+Alt+C), and the
    // window gets it as the plain copy key.
    if (usesShortcutsPortal()) {
        SCOPED_TRACE("kwin: GTK off the accessibility bus: the read-selection shortcut held");
        ASSERT_NE(hand(), nullptr);
        ASSERT_NO_FATAL_FAILURE(prepareCopyRow(copyTarget));
        const int lossesBefore = copyTarget.focusLosses();
        const qsizetype keysBefore = copyTarget.keys().size();
        const auto read = outputFromNow();
        // Ctrl+Alt+R, the read-selection shortcut the desktop holds for the app (SetUp).
        constexpr unsigned long altKey = 0xffe9, rKey = 0x72;
        for (unsigned long key : {ctrlKey, altKey, rKey})
            EXPECT_TRUE(hand()->sendKey(key, true).has_value());
        EXPECT_TRUE(TestSupport::waitFor([&] {
            return read().contains("Waiting for the desktop's shortcut keys to come up") || read().contains("Pasteboard result: ")
                || !copyTarget.keys().mid(keysBefore).isEmpty();
        }, 30s)) << read().toStdString();
        EXPECT_TRUE(read().contains("Waiting for the desktop's shortcut keys to come up")) << read().toStdString();
        EXPECT_EQ(copyTarget.keys().mid(keysBefore).join(QStringLiteral(", ")).toStdString(), "") << "keys reached the window while the shortcut was held";
        for (unsigned long key : {rKey, altKey, ctrlKey})
            EXPECT_TRUE(hand()->sendKey(key, false).has_value());
        EXPECT_TRUE(TestSupport::waitFor([&] { return read().contains("Pasteboard result: ") || read().contains("No text selected"); }, 60s))
            << read().toStdString();
        EXPECT_TRUE(read().contains("Pasteboard result: 5 chars")) << read().toStdString();
        EXPECT_EQ(copyTarget.keys().mid(keysBefore).join(QStringLiteral(", ")).toStdString(), "ctrl+c");
        copyRowEnd(read);
        EXPECT_EQ(copyTarget.focusLosses(), lossesBefore) << "the GTK window lost the focus";
        if (::testing::Test::HasFailure() || qEnvironmentVariableIsSet("QUORVEL_MATRIX_APP_OUTPUT"))
            std::printf("The app's output:\n%s\n", read().right(6000).constData());
    }
    // sway runs a bindsym's command at the press, with the user's hand still on the shortcut's
    // modifiers (another keyboard of the seat: wtype's, here). The copy key for a window off the
    // accessibility bus goes through the app's own virtual keyboard, whose modifiers are its own:
    // the window gets the plain copy key, not Ctrl+Alt+C, and the selection is read.
    if (compositor() == QLatin1String("sway")) {
        SCOPED_TRACE("sway: GTK off the accessibility bus: the read-selection bindsym's modifiers held");
        ASSERT_NO_FATAL_FAILURE(prepareCopyRow(copyTarget));
        const qsizetype keysBefore = copyTarget.keys().size();
        const auto read = outputFromNow();
        // The hand: Ctrl+Alt down, an F13 that shows they are (GTK's text view takes no text from
        // it), held until the read is done.
        QProcess hand;
        hand.start(QStringLiteral("wtype"), {QStringLiteral("-M"), QStringLiteral("ctrl"), QStringLiteral("-M"), QStringLiteral("alt"),
                                              QStringLiteral("-k"), QStringLiteral("F13"), QStringLiteral("-s"), QStringLiteral("120000")});
        ASSERT_TRUE(hand.waitForStarted(10000));
        ASSERT_TRUE(TestSupport::waitFor([&] { return copyTarget.keys().mid(keysBefore).contains(QLatin1String("ctrl+alt+F13")); }, 30s))
            << copyTarget.keys().mid(keysBefore).join(QStringLiteral(", ")).toStdString();
        const qsizetype heldFrom = copyTarget.keys().size();
        // From the hand's keys on (a virtual keyboard that comes or goes may move the focus).
        const int lossesHeld = copyTarget.focusLosses();
        const QString error = command(QStringLiteral("--read-selection"));
        EXPECT_TRUE(TestSupport::waitFor([&] { return read().contains("Pasteboard result: ") || read().contains("No text selected"); }, 60s))
            << read().toStdString();
        const QString sent = copyTarget.keys().mid(heldFrom).join(QStringLiteral(", "));
        std::printf("[ measured ] sway: the copy key sent while the hand held Ctrl+Alt reached the window as: %s\n", qPrintable(sent));
        // Read while the hand is still on the keys: a virtual keyboard that goes takes the focus.
        const int lossesDuring = copyTarget.focusLosses();
        hand.kill();
        hand.waitForFinished(10000);
        EXPECT_EQ(sent.toStdString(), "ctrl+c");
        EXPECT_EQ(lossesDuring, lossesHeld) << "the GTK window lost the focus";
        EXPECT_TRUE(read().contains("Pasteboard result: 5 chars")) << read().toStdString() << error.toStdString();
        copyRowEnd(read);
        if (::testing::Test::HasFailure() || qEnvironmentVariableIsSet("QUORVEL_MATRIX_APP_OUTPUT"))
            std::printf("The app's output:\n%s\n", read().right(6000).constData());
    }
}

// Firefox ESR as a Wayland client (MOZ_ENABLE_WAYLAND=1), on every compositor. It answers
// accessibility's InsertText with success but its field stays as it was (measured), so the text is
// read back, found missing, and goes in through the desktop's keys instead (typed where the keymap
// has its characters, else pasted); the page counts every focus loss of its fields. The desktop
// names it in front as the browser it is.
TEST_F(DeliveryMatrixWayland, FirefoxField)
{
    WaylandFrontApp::instance().start(); // which window has the focus, for the target's start
    // The app first: GNOME's approval dialog would take the focus from a window already there.
    ASSERT_NO_FATAL_FAILURE(launchWithRoutesOpen());
    BrowserTarget firefox(BrowserTarget::Kind::firefox, true);
    const QString problem = firefox.start();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    {
        // The desktop names the browser in front by its desktop id (sway's IPC, KWin's script,
        // GNOME's accessibility events each their own way): the id the page's address is read
        // for, as on X11 (the address itself comes from the browser's accessibility tree).
        std::optional<Workspace::RunningApplication> front;
        EXPECT_TRUE(TestSupport::waitFor([&] {
            front = Workspace::shared().frontmostApplication();
            return front && front->processIdentifier == firefox.pid();
        }, 30s)) << "the app in front: " << (front ? front->bundleIdentifier.toStdString() : std::string("none"));
        EXPECT_EQ(front ? front->bundleIdentifier.toStdString() : std::string(), "firefox-esr");
    }
    struct FirefoxRow {
        QString name;
        QString field;
        QList<Speech> said;
        QString expected;
    };
    const FirefoxRow firefoxRows[] = {
        {QStringLiteral("first dictation after launch"), QStringLiteral("input"), {report}, report.written},
        {QStringLiteral("two dictations in a row are spaced"), QStringLiteral("input"), {milk, nextWeek},
         QStringLiteral("%1 %2").arg(milk.written, nextWeek.written)},
        {QStringLiteral("two lines"), QStringLiteral("textarea"), {address}, address.written},
    };
    for (const FirefoxRow& row : firefoxRows) {
        SCOPED_TRACE((compositor() + QStringLiteral(": Firefox: ") + row.name).toStdString());
        ASSERT_TRUE(firefox.prepare(row.field, QString()));
        const int blursBefore = firefox.blurs();
        const int deliveredBefore = deliveries(*app);
        const qsizetype outputBefore = app->output.size();
        QElapsedTimer took;
        took.start();
        MainThreadWatch mainThread(app->process.processId());
        for (const Speech& speech : row.said)
            if (!dictateToTheEnd(WaylandPath::keyDownUp, speech, mainThread))
                break;
        const QString text = fieldOnceSettled([&] { return firefox.text().value_or(QString()); }, row.expected, mainThread);
        EXPECT_EQ(text.toStdString(), row.expected.toStdString());
        EXPECT_EQ(deliveries(*app) - deliveredBefore, int(row.said.size())) << "each dictation is delivered once";
        const QByteArray during = app->output.mid(outputBefore);
        EXPECT_EQ(during.count("characters (typed)") + during.count("characters (pasted)"), int(row.said.size()));
        EXPECT_EQ(during.count("characters (inserted at the caret)"), 0);
        EXPECT_EQ(firefox.blurs(), blursBefore) << "the field lost the focus";
        std::printf("[ row      ] Wayland %s: Firefox: %s in %lld ms; the main thread added at most %lld ms to an answer (goal %lld ms; %s)\n",
                    qPrintable(compositor()), qPrintable(row.name), took.elapsed(), mainThread.slowestMs(), static_cast<long long>(MainThreadWatch::goalMs),
                    qPrintable(mainThread.slowestDetail()));
        if (::testing::Test::HasFailure() || qEnvironmentVariableIsSet("QUORVEL_MATRIX_APP_OUTPUT"))
            std::printf("The app's output during the row:\n%s\n", app->output.mid(outputBefore).right(6000).constData());
        if (app->process.state() != QProcess::Running)
            break;
    }
    if (compositor() == QLatin1String("kwin"))
        EXPECT_TRUE(app->output.contains("[FakeInput] Fake input open")) << "the keys went another way than KWin's fake input";
}

// A wlroots desktop without sway's IPC (the app's environment has no SWAYSOCK, as under labwc,
// Wayfire or river): the app in front comes from the compositor's list of every client's windows
// (wlr foreign toplevel management), so a GTK window off the accessibility bus is known as the app
// in front by its app id, and the selection made in it is read from the primary selection: no key
// reaches the window, the clipboard is not touched, the entry keeps its selection and the focus.
// Without that list only accessibility's focus events name the app in front, and an app off the
// bus was never known: nothing was read.
class DeliveryMatrixWaylandWithoutIpc : public DeliveryMatrixWayland {};

TEST_F(DeliveryMatrixWaylandWithoutIpc, OffTheBusSelectionReadThroughTheWindowList)
{
    if (compositor() != QLatin1String("sway"))
        GTEST_SKIP() << "runs on sway (DeliveryMatrix.WaylandSwayWithoutIpc)";
    ASSERT_TRUE(startApp(true, {QStringLiteral("SWAYSOCK")})) << app->output.toStdString();
    ASSERT_TRUE(app->waitForOutput("[FrontApp] Following the active window through the compositor's window list", 60s))
        << app->output.right(3000).toStdString();
    ASSERT_TRUE(app->waitForOutput("[DataControl] Clipboard through data-control, with the primary selection", 60s))
        << app->output.right(3000).toStdString();
    EXPECT_FALSE(app->output.contains("over the compositor's IPC")) << "the app reached sway's IPC";
    GtkFieldTarget target(3, GtkFieldTarget::Session::waylandWithoutAccessibility);
    const QString problem = target.start();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    // The window is known in front before its text is selected, as it is by the time a user has
    // selected some: the desktop tells the window list and the selection on two connections, in
    // no set order, and a selection announced first counts as made with no app in front.
    ASSERT_TRUE(app->waitForOutput(QStringLiteral("[FrontApp] In front from the window list: pid %1\n").arg(target.pid()).toUtf8(), 30s))
        << app->output.right(3000).toStdString();
    ASSERT_NO_FATAL_FAILURE(prepareCopyRow(target, true, QStringLiteral("line")));
    ASSERT_TRUE(TestSupport::waitFor([&] { return waylandPrimary() == QLatin1String("these"); }, 20s)) << waylandPrimary().toStdString();
    const int lossesBefore = target.focusLosses();
    const qsizetype keysBefore = target.keys().size();
    const auto read = outputFromNow();
    const QString error = command(QStringLiteral("--read-selection"));
    EXPECT_TRUE(TestSupport::waitFor([&] {
        return read().contains("[TextHelper] Got text via ") || read().contains("Pasteboard result: ") || read().contains("No target app found");
    }, 60s)) << read().toStdString();
    EXPECT_TRUE(read().contains(QStringLiteral("(pid: %1)").arg(target.pid()).toUtf8())) << "not the GTK window's process: " << read().toStdString();
    EXPECT_TRUE(read().contains("Got text via the primary selection (data-control, 5 chars)")) << read().toStdString() << error.toStdString();
    EXPECT_FALSE(read().contains("sending Ctrl+C")) << read().toStdString();
    EXPECT_EQ(target.keys().mid(keysBefore).join(QStringLiteral(", ")).toStdString(), "") << "keys reached the window";
    EXPECT_EQ(waylandClipboard().toStdString(), "what the user copied");
    EXPECT_EQ(target.selection(), std::make_pair(5, 10)) << "the entry lost its selection";
    EXPECT_EQ(target.text().value_or(QString()).toStdString(), "read these words");
    EXPECT_EQ(target.focusLosses(), lossesBefore) << "the GTK window lost the focus";
    std::printf("[ row      ] Wayland sway without its IPC: GTK off the accessibility bus: the selection read aloud: %s, the app in front from %s\n",
                read().contains("Got text via the primary selection") ? "the primary selection"
                : read().contains("Pasteboard result: 5 chars")       ? "the copy key"
                                                                      : "nothing read",
                app->output.contains("[FrontApp] Following the active window through the compositor's window list") ? "the compositor's window list"
                                                                                                                      : "accessibility");
    if (::testing::Test::HasFailure() || qEnvironmentVariableIsSet("QUORVEL_MATRIX_APP_OUTPUT"))
        std::printf("The app's output:\n%s\nThe keys the window got: %s\n", app->output.right(6000).constData(),
                    qPrintable(target.keys().join(QStringLiteral(", "))));
}

// KDE Plasma where no key of Quorvel's reaches other apps: the app is not installed (KWin gives
// its fake input only to a program a desktop entry names) and the desktop has no portal backend
// (no RemoteDesktop portal: QUORVEL_WAYLAND_PORTALS=none). A window off the accessibility bus then
// takes a dictation neither at its caret nor as keys: it is not reported as delivered, it is left
// on the clipboard (KWin's data-control reaches other apps) and not put back over, and the app says
// to press Ctrl+V. The window keeps the focus.
class DeliveryMatrixWaylandNoKeys : public DeliveryMatrixWayland {};

TEST_F(DeliveryMatrixWaylandNoKeys, DictationWaitsOnTheClipboard)
{
    if (compositor() != QLatin1String("kwin") || qEnvironmentVariable("QUORVEL_WAYLAND_PORTALS") != QLatin1String("none"))
        GTEST_SKIP() << "runs on KWin without portals (DeliveryMatrix.WaylandKWinNoKeyRoute)";
    ASSERT_TRUE(startApp(false)) << app->output.toStdString();
    GtkFieldTarget target(3, GtkFieldTarget::Session::waylandWithoutAccessibility);
    const QString problem = target.start();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    QProcess copy;
    copy.start(QStringLiteral("wl-copy"), {QStringLiteral("what the user copied")});
    ASSERT_TRUE(copy.waitForFinished(10000));
    ASSERT_TRUE(TestSupport::waitFor([] { return waylandClipboard() == QLatin1String("what the user copied"); }, 20s));
    ASSERT_TRUE(target.prepare(QStringLiteral("line"), QString()));
    const int lossesBefore = target.focusLosses();
    app->output += app->process.readAll();
    const qsizetype outputBefore = app->output.size();
    MainThreadWatch mainThread(app->process.processId());
    dictateToTheEnd(WaylandPath::keyDownUp, report, mainThread);
    mainThread.stop();
    ASSERT_EQ(app->process.state(), QProcess::Running) << app->ended();
    EXPECT_FALSE(mainThread.stuck()) << "the app's main thread stopped answering:\n" << app->mainThreadStack().toStdString();
    const QByteArray during = app->output.mid(outputBefore);
    EXPECT_EQ(deliveries(*app), 0) << "reported as delivered";
    EXPECT_EQ(during.count("[Dictation] Delivery of "), 1) << during.toStdString();
    EXPECT_TRUE(during.contains("Press Ctrl+V to paste it")) << during.toStdString();
    EXPECT_TRUE(during.contains("characters left on the clipboard")) << during.toStdString();
    EXPECT_EQ(waylandClipboard().toStdString(), std::string(report.written)) << "the dictation is not on the clipboard";
    EXPECT_EQ(target.text().value_or(QStringLiteral("(unreadable)")).toStdString(), "");
    EXPECT_EQ(target.focusLosses(), lossesBefore) << "the GTK window lost the focus";
    if (::testing::Test::HasFailure() || qEnvironmentVariableIsSet("QUORVEL_MATRIX_APP_OUTPUT"))
        std::printf("The app's output:\n%s\n", app->output.right(6000).constData());
}

} // namespace
