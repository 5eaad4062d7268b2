#pragma once
// Puts text into the focused field of the app in front over accessibility (the EditableText
// interface), without a key or the clipboard: on a Wayland desktop this is the one way that takes
// any character and needs no approval. The app in front is the one whose window says it is
// active (Wayland tells other clients nothing of the focus). The field must be focused, editable
// and have nothing selected; the text goes in at the caret, the caret moves after it, and the
// field is read back: only a field that now reads as its old text with ours at the caret counts
// as inserted.
//
// On the accessibility thread only (Platform/AtSpiThread); logged lines give lengths and ids.

#include <QString>

namespace AtSpiTextInsert {
enum class Outcome {
    inserted,         ///< the field reads back with the text at the caret
    noField,          ///< no app in front with a focused editable text field
    hasSelection,     ///< the field has a selection (a paste replaces it; this route would not)
    refused,          ///< the app said no, or the field reads as it did before
    changedOtherwise, ///< the field changed, but not to the text asked for
};
/// For logs.
QString outcomeName(Outcome outcome);

struct Result {
    Outcome outcome = Outcome::noField;
    qint64 pid = 0; ///< the app written into (0 when none was found)
};

/// Inserts `text` at the caret of the focused field of the active app other than this process.
Result insertAtFocusedCaret(const QString& text);
}
