#include "TextProcessing/DictationHistory.h"

#include "App/Base/DebugConsole.h"
#include "Platform/AppPaths.h"
#include "Platform/JsonCodec.h"
#include "Platform/SharedRegistry.h"
#include "TextProcessing/DictionaryFormats.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

DictationHistory::DictationHistory(QString folder, QObject* parent)
    : QObject(parent)
    , m_folder(folder.isEmpty() ? AppPaths::dataFolder() : std::move(folder))
{
    load();
}

DictationHistory& DictationHistory::shared()
{
    return SharedRegistry::get<DictationHistory>();
}

QString DictationHistory::filePath() const
{
    return QDir(m_folder).filePath(QStringLiteral("dictation_history.json"));
}

void DictationHistory::load()
{
    // Lenient like the personal lists: an unreadable file is kept aside, never overwritten.
    const auto file = DictionaryFormats::readListFile(filePath(), [this](const QJsonValue& v) {
        const QJsonObject o = v.toObject();
        Entry e;
        e.text = o.value(QStringLiteral("text")).toString();
        e.timestamp = JsonCodec::dateFromReference(o.value(QStringLiteral("timestamp")).toDouble());
        if (o.value(QStringLiteral("app")).isString())
            e.app = o.value(QStringLiteral("app")).toString();
        if (!e.text.isEmpty())
            m_entries.append(e);
        return true;
    }, QDateTime::currentSecsSinceEpoch());
    if (file.unreadable)
        DebugConsole::shared().log(QStringLiteral("Dictation history could not be read; kept it as ") + file.keptAside,
                                   DebugConsole::LogLevel::warning, QStringLiteral("History"));
}

void DictationHistory::save() const
{
    QJsonArray array;
    for (const Entry& e : m_entries) {
        QJsonObject o;
        o.insert(QStringLiteral("text"), e.text);
        o.insert(QStringLiteral("timestamp"), JsonCodec::referenceSeconds(e.timestamp));
        if (e.app)
            o.insert(QStringLiteral("app"), *e.app);
        array.append(o);
    }
    if (!AppPaths::ensureFolder(m_folder))
        return;
    if (DictionaryFormats::writeListFile(filePath(), array))
        DebugConsole::shared().log(QStringLiteral("Failed to save dictation history"), DebugConsole::LogLevel::error, QStringLiteral("History"));
}

void DictationHistory::addEntry(const QString& text, const std::optional<QString>& app)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    m_entries.prepend({trimmed, QDateTime::currentDateTimeUtc(), app});
    while (m_entries.size() > maxEntries)
        m_entries.removeLast();
    emit entriesChanged();
    save();
}
