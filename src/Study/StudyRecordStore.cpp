#include "Study/StudyRecordStore.h"

namespace StudyRecordStore {

QString setAsideMessage(const QString& path)
{
    return QStringLiteral("The note's earlier study records could not be read; they were kept in %1.").arg(path);
}

QString noteGoneMessage() { return QStringLiteral("This note was deleted, so nothing was saved."); }

}
