#include "Dictation/OwnTextField.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>

namespace OwnTextField {
namespace {
/// The field as one of the three editable kinds, while it is shown, enabled and editable.
struct Editable {
    QLineEdit* line = nullptr;
    QTextEdit* rich = nullptr;
    QPlainTextEdit* plain = nullptr;
    explicit operator bool() const { return line || rich || plain; }
};

Editable editable(QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->isVisible() || !widget->isEnabled())
        return {};
    Editable e{qobject_cast<QLineEdit*>(widget), qobject_cast<QTextEdit*>(widget), qobject_cast<QPlainTextEdit*>(widget)};
    if ((e.line && e.line->isReadOnly()) || (e.rich && e.rich->isReadOnly()) || (e.plain && e.plain->isReadOnly()))
        return {};
    return e;
}

bool leftToItsView(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->property(takesDictationItself).toBool())
            return true;
    return false;
}

QString beforeCursor(const QTextCursor& cursor, int limit)
{
    QTextCursor before = cursor;
    before.setPosition(cursor.selectionStart());
    before.setPosition(std::max(0, cursor.selectionStart() - limit), QTextCursor::KeepAnchor);
    // The document's own paragraph separator reads as the line break it stands for.
    return before.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}
} // namespace

QObject* focused()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !QApplication::activeWindow())
        return nullptr;
    QWidget* widget = QApplication::focusWidget();
    if (!widget || widget->window() != QApplication::activeWindow() || leftToItsView(widget) || !editable(widget))
        return nullptr;
    return widget;
}

std::optional<QString> textBefore(QObject* field, int limit)
{
    const Editable e = editable(field);
    if (!e)
        return std::nullopt;
    if (e.line) {
        const int caret = e.line->hasSelectedText() ? e.line->selectionStart() : e.line->cursorPosition();
        return e.line->text().mid(std::max(0, caret - limit), std::min(caret, limit));
    }
    return beforeCursor(e.rich ? e.rich->textCursor() : e.plain->textCursor(), limit);
}

bool insert(QObject* field, const QString& text)
{
    const Editable e = editable(field);
    if (!e)
        return false;
    if (text.isEmpty())
        return true;
    if (e.line) {
        // A field with a mask, a validator or a length limit may refuse the text: it went in
        // only if the field now holds it.
        QString oneLine = text;
        oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QString before = e.line->text();
        e.line->insert(oneLine);
        return e.line->text() != before && e.line->text().contains(oneLine);
    }
    if (e.rich)
        e.rich->insertPlainText(text);
    else
        e.plain->insertPlainText(text);
    return true;
}

} // namespace OwnTextField
