#include "TextProcessing/DictationHistory.h"

#include "App/DebugConsole.h"
#include "Platform/AppPaths.h"
#include "Platform/SharedRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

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
    QFile file(filePath());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isArray()) {
        // Keep the unreadable file aside rather than overwrite it with an empty history.
        file.close();
        const QString aside = filePath() + QStringLiteral(".unreadable");
        QFile::remove(aside);
        QFile::rename(filePath(), aside);
        DebugConsole::shared().log(QStringLiteral("Dictation history could not be read; kept it as ") + aside,
                                   DebugConsole::LogLevel::warning, QStringLiteral("History"));
        return;
    }
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        Entry e;
        e.text = o.value(QStringLiteral("text")).toString();
        e.timestamp = QDateTime::fromSecsSinceEpoch(qint64(o.value(QStringLiteral("timestamp")).toDouble() + 978307200.0), Qt::UTC);
        if (o.value(QStringLiteral("app")).isString())
            e.app = o.value(QStringLiteral("app")).toString();
        if (!e.text.isEmpty())
            m_entries.append(e);
    }
}

void DictationHistory::save() const
{
    QJsonArray array;
    for (const Entry& e : m_entries) {
        QJsonObject o;
        o.insert(QStringLiteral("text"), e.text);
        o.insert(QStringLiteral("timestamp"), double(e.timestamp.toSecsSinceEpoch()) - 978307200.0);
        if (e.app)
            o.insert(QStringLiteral("app"), *e.app);
        array.append(o);
    }
    if (!AppPaths::ensureFolder(m_folder))
        return;
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(array).toJson(QJsonDocument::Compact)) < 0 || !file.commit())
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
