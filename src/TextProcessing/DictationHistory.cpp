#include "TextProcessing/DictationHistory.h"

#include "Base/DebugConsole.h"
#include "Platform/AppPaths.h"
#include "Platform/JsonCodec.h"
#include "Platform/SaveFileLeftovers.h"
#include "Platform/SharedRegistry.h"
#include "Platform/TextUnits.h"
#include "TextProcessing/DictionaryFormats.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {
const QString kCategory = QStringLiteral("History");

std::optional<DictationHistory::HistoryEntry> entryFrom(const QJsonValue& value)
{
    const QJsonObject o = value.toObject();
    const auto id = JsonCodec::uuid(o, QStringLiteral("id"));
    const auto text = JsonCodec::string(o, QStringLiteral("text"));
    const auto seconds = JsonCodec::number(o, QStringLiteral("timestamp"));
    const QJsonValue app = o.value(QStringLiteral("app"));
    if (!value.isObject() || !id || !text || !seconds || !(app.isUndefined() || app.isNull() || app.isString()))
        return std::nullopt;
    DictationHistory::HistoryEntry e{*id, *text, JsonCodec::dateFromReference(*seconds), std::nullopt};
    if (app.isString())
        e.app = app.toString();
    return e;
}

QJsonObject entryJson(const DictationHistory::HistoryEntry& e)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), JsonCodec::uuidText(e.id));
    o.insert(QStringLiteral("text"), e.text);
    o.insert(QStringLiteral("timestamp"), JsonCodec::referenceSeconds(e.timestamp));
    if (e.app)
        o.insert(QStringLiteral("app"), *e.app);
    return o;
}
} // namespace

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
    // A write cut short by a crash leaves its temporary copy of the history beside the file.
    SaveFileLeftovers::removeFor(filePath());
    QFile file(filePath());
    if (!file.exists())
        return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonParseError error{};
    const QJsonDocument doc = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &error) : QJsonDocument();
    file.close();
    // The current form is an object; an earlier build wrote the entries as a bare array.
    const bool isObject = doc.isObject() && doc.object().value(QStringLiteral("entries")).isArray();
    if (!isObject && !doc.isArray()) {
        const QString aside = filePath() + QStringLiteral(".unreadable-%1").arg(now);
        QFile::rename(filePath(), aside);
        DebugConsole::shared().log(QStringLiteral("Dictation history could not be read; kept it as ") + aside,
                                   DebugConsole::LogLevel::warning, kCategory);
        return;
    }
    const QJsonArray entries = isObject ? doc.object().value(QStringLiteral("entries")).toArray() : doc.array();
    int skipped = isObject ? 0 : 1; // the old form is rewritten, so its original is kept too
    for (const QJsonValue& v : entries) {
        auto e = entryFrom(v);
        if (!e && !isObject && v.isObject() && !v.toObject().contains(QStringLiteral("id"))) {
            QJsonObject withId = v.toObject();
            withId.insert(QStringLiteral("id"), JsonCodec::uuidText(QUuid::createUuid()));
            e = entryFrom(withId);
        }
        if (e)
            m_entries.append(*e);
        else
            ++skipped;
    }
    bool phrasesRead = false;
    if (isObject) {
        const QJsonValue phrases = doc.object().value(QStringLiteral("frequentPhrases"));
        phrasesRead = phrases.isArray();
        for (const QJsonValue& v : phrases.toArray())
            if (v.isString())
                m_frequentPhrases.append(v.toString());
    }
    if (!phrasesRead)
        m_frequentPhrases = frequentPhrasesOf([this] {
            QStringList texts;
            for (const auto& e : m_entries)
                texts.append(e.text);
            return texts;
        }());
    if (skipped > 0) {
        const QString aside = filePath() + QStringLiteral(".bad-records-%1").arg(now);
        QFile::copy(filePath(), aside);
        DebugConsole::shared().log(QStringLiteral("Dictation history: %1 entries kept, %2 did not read; kept the file as %3")
                                       .arg(m_entries.size()).arg(isObject ? skipped : skipped - 1).arg(aside),
                                   DebugConsole::LogLevel::warning, kCategory);
    }
}

void DictationHistory::save() const
{
    QJsonArray entries;
    for (const HistoryEntry& e : m_entries)
        entries.append(entryJson(e));
    QJsonObject stored;
    stored.insert(QStringLiteral("entries"), entries);
    stored.insert(QStringLiteral("frequentPhrases"), QJsonArray::fromStringList(m_frequentPhrases));
    if (const auto error = DictionaryFormats::writeWholeFile(filePath(), JsonCodec::encode(stored)))
        DebugConsole::shared().log(QStringLiteral("[DictationHistory] Failed to save: ") + *error, DebugConsole::LogLevel::error, kCategory);
}

void DictationHistory::addEntry(const QString& text, const std::optional<QString>& app)
{
    if (text.trimmed().isEmpty())
        return;
    m_entries.prepend({QUuid::createUuid(), text, QDateTime::currentDateTimeUtc(), app});
    while (m_entries.size() > maxEntries)
        m_entries.removeLast();
    QStringList texts;
    for (const auto& e : m_entries)
        texts.append(e.text);
    m_frequentPhrases = frequentPhrasesOf(texts);
    emit entriesChanged();
    save();
}

QStringList DictationHistory::frequentPhrasesOf(const QStringList& texts, int limit)
{
    QHash<QString, int> counts;
    QStringList order; // first-seen order, so equal counts come out the same way every time
    for (const QString& text : texts) {
        const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() < 2)
            continue;
        for (qsizetype n = 2; n <= std::min<qsizetype>(4, words.size()); ++n) {
            for (qsizetype start = 0; start + n <= words.size(); ++start) {
                const QString phrase = words.mid(start, n).join(QLatin1Char(' ')).toLower();
                if (TextUnits::graphemeCount(phrase) <= 4)
                    continue;
                if (!counts.contains(phrase))
                    order.append(phrase);
                ++counts[phrase];
            }
        }
    }
    QStringList frequent;
    for (const QString& phrase : order)
        if (counts.value(phrase) >= 2)
            frequent.append(phrase);
    std::stable_sort(frequent.begin(), frequent.end(), [&](const QString& a, const QString& b) { return counts.value(a) > counts.value(b); });
    return frequent.mid(0, limit);
}

#include "moc_DictationHistory.cpp"
