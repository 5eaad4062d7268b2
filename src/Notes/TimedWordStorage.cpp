#include "Notes/TimedWordStorage.h"
#include "Platform/PrivateFile.h"

#include "Base/DebugConsole.h"
#include "Platform/JsonCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace TimedWordStorage {

QString wordsFilePath(const QString& audioPath) { return audioPath + QStringLiteral(".words.json"); }

void save(const QList<TimedWord>& words, const QString& audioPath)
{
    if (words.isEmpty())
        return;
    QJsonArray array;
    for (const TimedWord& w : words)
        array.append(QJsonObject{{QStringLiteral("word"), w.word}, {QStringLiteral("start"), w.startTime}, {QStringLiteral("end"), w.endTime}});
    if (const auto saved = PrivateFile::write(wordsFilePath(audioPath), JsonCodec::encode(array)); !saved) {
        DebugConsole::shared().log(QStringLiteral("[TimedWordStorage] Could not save %1 word timings: %2").arg(words.size()).arg(saved.error()),
                                   DebugConsole::LogEntry::LogLevel::warning, QStringLiteral("Notes"));
    }
}

QList<TimedWord> load(const QString& audioPath)
{
    QFile file(wordsFilePath(audioPath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto array = JsonCodec::decodeArray(file.readAll());
    if (!array)
        return {};
    QList<TimedWord> words;
    words.reserve(array->size());
    for (const QJsonValue& value : *array) {
        if (!value.isObject())
            return {};
        const QJsonObject o = value.toObject();
        const auto word = JsonCodec::string(o, QStringLiteral("word"));
        const auto start = JsonCodec::number(o, QStringLiteral("start"));
        const auto end = JsonCodec::number(o, QStringLiteral("end"));
        if (!word || !start || !end)
            return {};
        words.append(TimedWord{*word, *start, *end});
    }
    return words;
}

}
