#include "Notes/NoteDictation.h"

namespace NoteDictation {

void insert(Meeting& note, const QString& text, DictationTarget target)
{
    if (text.isEmpty())
        return;
    if (target == DictationTarget::transcript) {
        if (!note.transcriptText.isEmpty())
            note.transcriptText += QLatin1Char(' ');
        note.transcriptText += text;
        note.processingStateRaw = QStringLiteral("completed");
        return;
    }
    if (!note.notes.isEmpty() && !note.notes.endsWith(QLatin1Char(' ')) && !note.notes.endsWith(QLatin1Char('\n')))
        note.notes += QLatin1Char(' ');
    note.notes += text;
}

}
