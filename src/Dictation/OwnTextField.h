#pragma once
// The text fields of Quorvel's own windows as a dictation's target: a dictation started while
// one of them holds the keyboard focus goes into it, in this process, at its caret (no key is
// sent into our own window and no other window is brought forward).

#include <QObject>
#include <QString>
#include <optional>

namespace OwnTextField {

/// A widget whose view takes a dictation itself (the Read Aloud editor, a note's editor) carries
/// this property set to true: it is left to that view.
inline constexpr const char* takesDictationItself = "quorvelTakesDictationItself";

/// The editable line or text edit of this app's active window that holds the keyboard focus
/// now, or none (main thread).
QObject* focused();
/// Up to `limit` characters before the caret of `field`, while it is still shown and editable;
/// none once it is gone, hidden, disabled or read-only.
std::optional<QString> textBefore(QObject* field, int limit);
/// Inserts `text` at the caret of `field` (over its selection; a one-line field gets each line
/// break as a space). False when the field is gone or did not take the text.
bool insert(QObject* field, const QString& text);

} // namespace OwnTextField
