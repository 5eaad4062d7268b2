#pragma once
// The 200-word text the documents bench exports, the same for the bench and its export program.

#include <QString>
#include <QStringList>

inline QString exportedText()
{
    QStringList words;
    const QStringList sentence = QStringLiteral("The export renders every section of the document into one file for listening later on").split(' ');
    while (words.size() < 200)
        words << sentence;
    return words.mid(0, 200).join(' ') + QLatin1Char('.');
}
