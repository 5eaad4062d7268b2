// "Another app" for tests: a separate process with its own desktop id and WM_CLASS, a
// QLineEdit and a QPlainTextEdit, accessibility always on. Commands come one per line on
// standard input; every answer is one line of JSON on standard output.
//
//   focus line|plain|password   give that field keyboard focus (and raise the window)
//   focus-none                  raise the window with no field focused (nothing to read)
//   set line|plain|password <text>   replace the field's text (text is JSON-string escaped)
//   insert line|plain|password <text>   type the text at the field's caret (escaped like `set`)
//   get line|plain|password     {"text": ..., "cursor": n, "selectionStart": n, "selectionLength": n}
//   select line|plain|password <start> <length>    select UTF-16 units
//   cursor line|plain|password <pos>     move the caret
//   clipboard-set <text>        put text on the clipboard
//   clipboard-get               {"text": ...}
//   clipboard-set-image <w> <h> <text>   put an image (w x h, filled red) and a text on the clipboard
//   clipboard-set-files <path>  put a copied file on the clipboard, as a file manager does (the
//                               path escaped like `set`)
//   clipboard-info              {"text": ..., "hasImage": b, "imageWidth": n, "imageHeight": n, "formats": [...]}
//   primary-set <text>          own the X11 PRIMARY selection with that text
//   window                      {"pid": n, "winId": n}
//   hide line|plain|password    hide that field (a window with fewer edges for screenshots)
//   caret line|plain|password   {"x": n, "y": n, "width": n, "height": n} the field's caret
//                               rectangle in screen coordinates (top-left origin)
//   title <text>                set the window's title (JSON-string escaped like `set`)
//   password-mode line on|off   show the line field as a password field, or as plain text again
//   keys                        {"keys": [...], "released": [...]} key presses the two fields
//                               received (the app's own repeats too), as QKeySequence text
//                               ("Ctrl+Shift+K", "A"), oldest first; and the keys' releases
//                               (not the repeats' own), once a key is up no repeat follows it
//   keys-clear                  forget them
//   active                      {"active": b} whether the window has the keyboard focus (on
//                               Wayland the only client that can tell)
//   focus-losses                {"losses": n} times the window lost the keyboard focus since
//                               the last focus-losses-clear
//   focus-losses-clear          start counting again
//   quit
// On start it prints {"ready": true, "pid": n, "winId": n} once the window is shown.

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <QThread>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

#include <QtGui/private/qtx11extras_p.h>

namespace {
void reply(const QJsonObject& o)
{
    const QByteArray line = QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

// Records the key presses and releases a field receives (before the field handles them).
class KeyRecorder : public QObject {
public:
    QJsonArray keys;
    QJsonArray released;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const int k = key->key();
            if (k != Qt::Key_Control && k != Qt::Key_Shift && k != Qt::Key_Alt && k != Qt::Key_Meta && k != Qt::Key_Super_L
                && k != Qt::Key_Super_R) {
                if (event->type() == QEvent::KeyPress)
                    keys.append(QKeySequence(key->keyCombination()).toString());
                else if (!key->isAutoRepeat())
                    released.append(QKeySequence(key->keyCombination()).toString());
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Counts the times the window loses the keyboard focus.
class FocusLossCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowDeactivate)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// Takes the clipboard (or PRIMARY) as a user's copy does. On X11 a copy carries the time of the
// key press or click that made it; a command read from standard input has none, and Qt would
// give the X server the time of the last event this app happened to handle. That can be the very
// time the current owner took the selection with (both apps last heard of the same change): the
// server accepts an equal time, but the app losing the selection takes a change no newer than
// its own for a stale one and never learns it lost the clipboard. The server's time now is what
// a key pressed now would carry.
void takeSelection(QMimeData* mime, QClipboard::Mode mode)
{
    if (QX11Info::isPlatformX11())
        QX11Info::setAppTime(QX11Info::getTimestamp());
    QApplication::clipboard()->setMimeData(mime, mode);
}

QString decodeText(const QString& raw)
{
    // The text may be given as a JSON string ("...") so that newlines and quotes survive.
    if (raw.startsWith(QLatin1Char('"'))) {
        const auto doc = QJsonDocument::fromJson(QByteArray("[") + raw.toUtf8() + "]");
        if (doc.isArray())
            return doc.array().at(0).toString();
    }
    return raw;
}
}

int main(int argc, char** argv)
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    // A steady caret: it is drawn in every frame, so a screenshot always finds it.
    QApplication::setCursorFlashTime(0);
    QApplication::setApplicationName(QStringLiteral("quorvel-test-another-app"));
    QApplication::setDesktopFileName(QStringLiteral("org.quorvel.TestAnotherApp"));

    QWidget window;
    window.setObjectName(QStringLiteral("AnotherAppWindow"));
    window.setWindowTitle(QStringLiteral("Another App"));
    auto* layout = new QVBoxLayout(&window);
    auto* line = new QLineEdit(&window);
    line->setAccessibleName(QStringLiteral("Line field"));
    auto* plain = new QPlainTextEdit(&window);
    plain->setAccessibleName(QStringLiteral("Text area"));
    layout->addWidget(line);
    layout->addWidget(plain);
    auto* password = new QLineEdit(&window);
    password->setEchoMode(QLineEdit::Password);
    password->setAccessibleName(QStringLiteral("Password field"));
    layout->addWidget(password);
    window.resize(480, 320);
    window.show();
    window.raise();
    window.activateWindow();
    line->setFocus();
    FocusLossCounter focusLosses;
    window.installEventFilter(&focusLosses);
    KeyRecorder recorder;
    line->installEventFilter(&recorder);
    plain->installEventFilter(&recorder);
    password->installEventFilter(&recorder);
    const auto lineEdit = [&](const QString& which) { return which == QLatin1String("password") ? password : line; };

    auto fieldText = [&](const QString& which) -> QJsonObject {
        if (which == QLatin1String("plain")) {
            QTextCursor c = plain->textCursor();
            return {{"text", plain->toPlainText()}, {"cursor", c.position()},
                    {"selectionStart", c.selectionStart()}, {"selectionLength", c.selectionEnd() - c.selectionStart()}};
        }
        QLineEdit* edit = lineEdit(which);
        return {{"text", edit->text()}, {"cursor", edit->cursorPosition()},
                {"selectionStart", edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition()},
                {"selectionLength", edit->selectedText().size()}};
    };

    QByteArray pending;
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&] {
        char buf[4096];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buf, n);
        int nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString command = QString::fromUtf8(pending.left(nl)).trimmed();
            pending.remove(0, nl + 1);
            const QString verb = command.section(QLatin1Char(' '), 0, 0);
            const QString which = command.section(QLatin1Char(' '), 1, 1);
            const QString rest = command.section(QLatin1Char(' '), 2);
            if (verb == QLatin1String("quit")) {
                reply({{"ok", true}});
                app.quit();
            } else if (verb == QLatin1String("focus")) {
                window.raise();
                window.activateWindow();
                (which == QLatin1String("plain") ? static_cast<QWidget*>(plain) : lineEdit(which))->setFocus();
                reply({{"ok", true}});
            } else if (verb == QLatin1String("focus-none")) {
                // The window in front with no field focused: nothing accessibility can read.
                window.raise();
                window.activateWindow();
                if (QWidget* focused = QApplication::focusWidget())
                    focused->clearFocus();
                reply({{"ok", true}});
            } else if (verb == QLatin1String("set")) {
                const QString text = decodeText(rest);
                if (which == QLatin1String("plain"))
                    plain->setPlainText(text);
                else
                    lineEdit(which)->setText(text);
                reply({{"ok", true}});
            } else if (verb == QLatin1String("insert")) {
                // Typed at the caret, as a key press would.
                const QString text = decodeText(rest);
                if (which == QLatin1String("plain"))
                    plain->insertPlainText(text);
                else
                    lineEdit(which)->insert(text);
                reply({{"ok", true}});
            } else if (verb == QLatin1String("get")) {
                reply(fieldText(which));
            } else if (verb == QLatin1String("active")) {
                reply({{"active", window.isActiveWindow()}});
            } else if (verb == QLatin1String("focus-losses")) {
                reply({{"losses", focusLosses.count}});
            } else if (verb == QLatin1String("focus-losses-clear")) {
                focusLosses.count = 0;
                reply({{"ok", true}});
            } else if (verb == QLatin1String("select") || verb == QLatin1String("cursor")) {
                const int start = rest.section(QLatin1Char(' '), 0, 0).toInt();
                const int length = verb == QLatin1String("select") ? rest.section(QLatin1Char(' '), 1, 1).toInt() : 0;
                if (which == QLatin1String("plain")) {
                    QTextCursor c = plain->textCursor();
                    c.setPosition(start);
                    c.setPosition(start + length, QTextCursor::KeepAnchor);
                    plain->setTextCursor(c);
                } else if (length > 0) {
                    lineEdit(which)->setSelection(start, length);
                } else {
                    lineEdit(which)->setCursorPosition(start);
                }
                reply({{"ok", true}});
            } else if (verb == QLatin1String("clipboard-set")) {
                auto* mime = new QMimeData;
                mime->setText(decodeText(command.section(QLatin1Char(' '), 1)));
                takeSelection(mime, QClipboard::Clipboard);
                reply({{"ok", true}});
            } else if (verb == QLatin1String("clipboard-set-files")) {
                auto* mime = new QMimeData;
                mime->setUrls({QUrl::fromLocalFile(decodeText(command.section(QLatin1Char(' '), 1)))});
                takeSelection(mime, QClipboard::Clipboard);
                reply({{"ok", true}});
            } else if (verb == QLatin1String("clipboard-set-image")) {
                QImage image(which.toInt(), rest.section(QLatin1Char(' '), 0, 0).toInt(), QImage::Format_RGB32);
                image.fill(Qt::red);
                auto* mime = new QMimeData;
                mime->setImageData(image);
                mime->setText(decodeText(rest.section(QLatin1Char(' '), 1)));
                takeSelection(mime, QClipboard::Clipboard);
                reply({{"ok", true}});
            } else if (verb == QLatin1String("clipboard-info")) {
                const QMimeData* mime = QApplication::clipboard()->mimeData();
                const QImage image = QApplication::clipboard()->image();
                reply({{"text", mime ? mime->text() : QString()}, {"hasImage", !image.isNull()},
                       {"imageWidth", image.width()}, {"imageHeight", image.height()},
                       {"formats", QJsonArray::fromStringList(mime ? mime->formats() : QStringList())}});
            } else if (verb == QLatin1String("fill") || verb == QLatin1String("primary-fill")) {
                // A long text made here, so that it need not come through the command line:
                // lines of 79 letters, `count` UTF-16 units in all.
                const qsizetype count = (verb == QLatin1String("fill") ? rest : which).toLongLong();
                QString text;
                text.reserve(count);
                while (text.size() < count)
                    text += text.size() % 80 == 79 ? QLatin1Char('\n') : QLatin1Char('a' + text.size() % 26);
                if (verb == QLatin1String("primary-fill")) {
                    auto* mime = new QMimeData;
                    mime->setText(text);
                    takeSelection(mime, QClipboard::Selection);
                } else {
                    plain->setPlainText(text);
                }
                reply({{"ok", true}});
            } else if (verb == QLatin1String("primary-set")) {
                auto* mime = new QMimeData;
                mime->setText(decodeText(command.section(QLatin1Char(' '), 1)));
                takeSelection(mime, QClipboard::Selection);
                reply({{"ok", true}});
            } else if (verb == QLatin1String("clipboard-get")) {
                reply({{"text", QApplication::clipboard()->text()}});
            } else if (verb == QLatin1String("hide")) {
                (which == QLatin1String("plain") ? static_cast<QWidget*>(plain) : lineEdit(which))->hide();
                reply({{"ok", true}});
            } else if (verb == QLatin1String("caret")) {
                QWidget* field = which == QLatin1String("plain") ? static_cast<QWidget*>(plain->viewport()) : lineEdit(which);
                QRect r = which == QLatin1String("plain") ? plain->cursorRect() : field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
                r.moveTopLeft(field->mapToGlobal(r.topLeft()));
                reply({{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}});
            } else if (verb == QLatin1String("title")) {
                window.setWindowTitle(decodeText(command.section(QLatin1Char(' '), 1)));
                reply({{"ok", true}});
            } else if (verb == QLatin1String("password-mode")) {
                const bool on = command.section(QLatin1Char(' '), 2, 2) == QLatin1String("on");
                line->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
                reply({{"ok", true}});
            } else if (verb == QLatin1String("window")) {
                reply({{"pid", qint64(QCoreApplication::applicationPid())}, {"winId", qint64(window.winId())}});
            } else if (verb == QLatin1String("keys")) {
                reply({{"keys", recorder.keys}, {"released", recorder.released}});
            } else if (verb == QLatin1String("stall")) {
                // An app running behind: its event loop stops for `which` milliseconds once the
                // answer is out.
                const int ms = which.toInt();
                reply({{"ok", true}});
                QTimer::singleShot(0, &app, [ms] { QThread::msleep(static_cast<unsigned long>(ms)); });
            } else if (verb == QLatin1String("keys-clear")) {
                recorder.keys = QJsonArray();
                recorder.released = QJsonArray();
                reply({{"ok", true}});
            } else {
                reply({{"error", QStringLiteral("unknown command: ") + verb}});
            }
        }
    });

    QMetaObject::invokeMethod(&app, [&] {
        reply({{"ready", true}, {"pid", qint64(QCoreApplication::applicationPid())}, {"winId", qint64(window.winId())}});
    }, Qt::QueuedConnection);
    return app.exec();
}
