#include "Meetings/SummaryModelFiles.h"

#include "Platform/LogText.h"

#include "Base/DebugConsole.h"
#include "Speech/SafetensorsValidator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace SummaryModelFiles {

QString cacheFolder(const QString& repository, const QString& hubRoot)
{
    const QString root = hubRoot.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache/huggingface/hub") : hubRoot;
    return root + QStringLiteral("/models--") + QString(repository).replace(QLatin1Char('/'), QStringLiteral("--"));
}

std::pair<bool, QString> validate(const ModelDefinition& entry, const QString& hubRoot)
{
    if (!entry.mlxModelId)
        return {false, QStringLiteral("No mlxModelId configured")};
    const QString folder = cacheFolder(*entry.mlxModelId, hubRoot);
    if (!QFileInfo(folder).isDir())
        return {true, QStringLiteral("Model not downloaded yet - will download")};
    const QStringList snapshots = QDir(folder + QStringLiteral("/snapshots")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (snapshots.isEmpty())
        return {false, QStringLiteral("Model cache corrupted - no snapshots")};
    const QString snapshot = folder + QStringLiteral("/snapshots/") + snapshots.first();
    if (!QFileInfo::exists(snapshot + QStringLiteral("/config.json")))
        return {false, QStringLiteral("Missing essential file: config.json")};

    // The weight files the model lists itself: the shards of its index, or the single file.
    QFile index(snapshot + QStringLiteral("/model.safetensors.index.json"));
    if (index.open(QIODevice::ReadOnly)) {
        const QJsonObject map = QJsonDocument::fromJson(index.readAll()).object().value(QLatin1String("weight_map")).toObject();
        if (map.isEmpty())
            return {false, QStringLiteral("Model cache corrupted - the weight index lists no files")};
        QSet<QString> shards;
        for (auto it = map.begin(); it != map.end(); ++it)
            shards.insert(it.value().toString());
        QStringList sorted(shards.begin(), shards.end());
        sorted.sort();
        for (const QString& shard : sorted) {
            if (shard.isEmpty() || shard.contains(QLatin1String("..")) || shard.startsWith(QLatin1Char('/')))
                return {false, QStringLiteral("Model cache corrupted - the weight index names an unsafe path")};
            const QString path = snapshot + QLatin1Char('/') + shard;
            if (!QFileInfo::exists(path))
                return {false, QStringLiteral("Missing essential file: ") + shard};
            if (auto ok = SafetensorsValidator::validate(path); !ok)
                return {false, shard + QStringLiteral(" incomplete: ") + ok.error().description()};
        }
        return {true, QStringLiteral("Model files appear valid")};
    }
    const QString single = snapshot + QStringLiteral("/model.safetensors");
    if (!QFileInfo::exists(single))
        return {false, QStringLiteral("Missing essential file: model.safetensors")};
    if (auto ok = SafetensorsValidator::validate(single); !ok)
        return {false, QStringLiteral("model.safetensors incomplete: ") + ok.error().description()};
    return {true, QStringLiteral("Model files appear valid")};
}

void cleanupCorruptedModel(const QString& repository, const QString& hubRoot)
{
    const QString folder = cacheFolder(repository, hubRoot);
    if (!QFileInfo(folder).isDir())
        return;
    if (QDir(folder).removeRecursively())
        DebugConsole::shared().log(QStringLiteral("Cleaned up corrupted model files at: ") + LogText::place(folder), DebugConsole::LogLevel::info, QStringLiteral("Meetings"));
    else
        DebugConsole::shared().log(QStringLiteral("Failed to clean up corrupted model: the folder could not be removed"), DebugConsole::LogLevel::error,
                                   QStringLiteral("Meetings"));
}
}
