// The Qwen3 engine's model cache: variant repositories, the completeness checks, the clearing
// of stale folders, the download monitor's status and the text preparation before synthesis.

#include "Speech/Qwen3TTSEngine.h"

#include "Base/DebugConsole.h"
#include "Platform/AppPaths.h"
#include "Platform/IcuRegex.h"
#include "Platform/PrivateFile.h"

#include "Models/ModelDefinition.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {
QString qwen3Category() { return QStringLiteral("Qwen3"); }
DebugConsole& qwen3Debug() { return DebugConsole::shared(); }
}

const QList<std::pair<QString, QString>>& Qwen3TTSEngine::modelRepos()
{
    static const QList<std::pair<QString, QString>> repos = {
        {"base-1.7b", "mlx-community/Qwen3-TTS-12Hz-1.7B-Base-bf16"},
        {"base-0.6b", "mlx-community/Qwen3-TTS-12Hz-0.6B-Base-bf16"},
        {"voicedesign-1.7b", "mlx-community/Qwen3-TTS-12Hz-1.7B-VoiceDesign-bf16"},
    };
    return repos;
}

std::optional<QString> Qwen3TTSEngine::repositoryOf(const QString& variant)
{
    for (const auto& [key, repo] : modelRepos())
        if (key == variant)
            return repo;
    return std::nullopt;
}

qint64 Qwen3TTSEngine::approximateModelSize(const QString& variant)
{
    return variant == QLatin1String("base-0.6b") ? 650000000 : 1500000000;
}

QString Qwen3TTSEngine::modelCacheDirectory(const QString& repository)
{
    return AppPaths::cacheFolder() + QStringLiteral("/Qwen3TTS/") + QString(repository).replace(QLatin1Char('/'), QLatin1Char('_'));
}

bool Qwen3TTSEngine::isModelDownloaded(const QString& variant)
{
    const auto repo = repositoryOf(variant);
    if (!repo)
        return false;
    const QDir folder(modelCacheDirectory(*repo));
    if (!QFileInfo(folder.filePath(QStringLiteral("config.json"))).exists())
        return false;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        if (name.endsWith(QLatin1String(".safetensors")))
            return true;
    return false;
}

void Qwen3TTSEngine::clearModelCache(const QString& repository)
{
    const QString folder = modelCacheDirectory(repository);
    QDir(folder).removeRecursively();
    qwen3Debug().log(QStringLiteral("Cleared model cache: ") + QFileInfo(folder).fileName(), DebugConsole::LogLevel::info, qwen3Category());
}

bool Qwen3TTSEngine::clearStaleCache(const QString& repository)
{
    const QString folder = modelCacheDirectory(repository);
    if (!QFileInfo(folder).exists() || QFileInfo(folder + QStringLiteral("/speech_tokenizer")).isDir())
        return false;
    qwen3Debug().log(QStringLiteral("Stale model cache detected (missing speech_tokenizer/), clearing: ") + QFileInfo(folder).fileName(),
                DebugConsole::LogLevel::warning, qwen3Category());
    clearModelCache(repository);
    return true;
}

std::optional<QString> Qwen3TTSEngine::verifySpeechTokenizer(const QString& repository)
{
    const QString tokenizer = modelCacheDirectory(repository) + QStringLiteral("/speech_tokenizer");
    if (!QFileInfo(tokenizer).isDir())
        return QStringLiteral("Failed to load Qwen3 TTS model: Speech tokenizer not downloaded — incomplete cache");
    for (const QFileInfo& entry : QDir(tokenizer).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (entry.suffix() == QLatin1String("safetensors")) {
            qwen3Debug().log(QStringLiteral("Speech tokenizer cache OK"), DebugConsole::LogLevel::debug, qwen3Category());
            return std::nullopt;
        }
    return QStringLiteral("Failed to load Qwen3 TTS model: Speech tokenizer weights missing — incomplete cache");
}

qint64 Qwen3TTSEngine::directorySize(const QString& folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

std::pair<QString, double> Qwen3TTSEngine::downloadStatus(qint64 size, qint64 expected)
{
    const qint64 expectedMB = expected / 1048576;
    const double fraction = expected > 0 ? double(size) / double(expected) : 0;
    const double progress = std::min(fraction, 0.9);
    if (size <= 9999)
        return {QStringLiteral("Downloading Qwen3 model (~%1 MB)...").arg(expectedMB), progress};
    if (fraction < 0.9)
        return {QStringLiteral("Downloading... %1/%2 MB").arg(size / 1048576).arg(expectedMB), progress};
    return {QStringLiteral("Loading model into memory..."), progress};
}

QString Qwen3TTSEngine::prepareText(const QString& input)
{
    QString text = input;
    text.replace(QStringLiteral("**"), QString());
    text.replace(QStringLiteral("__"), QString());
    text.replace(QStringLiteral("*"), QString());
    auto apply = [&text](const QString& pattern, const QString& replacement, unsigned flags = IcuRegex::NoFlags) {
        if (const auto re = IcuRegex::compile(pattern, flags))
            text = re->replaceAll(text, replacement);
    };
    apply(QStringLiteral(R"(\[([^\]]+)\]\([^)]+\))"), QStringLiteral("$1"));
    apply(QStringLiteral(R"(^#{1,6}\s*)"), QString(), IcuRegex::Multiline);
    text.replace(QStringLiteral("```"), QString());
    text.replace(QStringLiteral("`"), QString());
    apply(QStringLiteral(R"([.!?,;:]\s*\n{2,})"), QStringLiteral(". "));
    apply(QStringLiteral(R"(\n{2,})"), QStringLiteral(". "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    static const QString removed = QStringLiteral("[]{}|\\<>~^");
    QString filtered;
    for (const QChar c : std::as_const(text))
        if (!removed.contains(c))
            filtered += c;
    text = filtered;
    apply(QStringLiteral(R"(\s{2,})"), QStringLiteral(" "));
    return text.trimmed();
}

void Qwen3TTSEngine::ensureMergesFile(const QString& repository, std::function<void(bool)> done, const QString& hubBase)
{
    auto finish = [done](bool added) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [done, added] { if (done) done(added); }, Qt::QueuedConnection);
    };
    const QString folder = modelCacheDirectory(repository);
    if (!QFileInfo(folder).isDir() || QFileInfo::exists(folder + QStringLiteral("/tokenizer.json"))
        || QFileInfo::exists(folder + QStringLiteral("/merges.txt")))
        return finish(false);
    qwen3Debug().log(QStringLiteral("Downloading missing merges.txt from %1...").arg(repository), DebugConsole::LogLevel::info, qwen3Category());
    const QString base = hubBase.isEmpty() ? ModelDefinition::hubBase() : hubBase;
    const QUrl url(base + QLatin1Char('/') + repository + QStringLiteral("/resolve/main/merges.txt"));
    if (!url.isValid())
        return finish(false);
    auto* network = new QNetworkAccessManager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network->get(request);
    QObject::connect(reply, &QNetworkReply::finished, network, [network, reply, folder, done] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        bool added = false;
        if (reply->error() != QNetworkReply::NoError && status == 0) {
            qwen3Debug().log(QStringLiteral("Failed to download merges.txt: ") + reply->errorString(), DebugConsole::LogLevel::warning, qwen3Category());
        } else if (status != 200) {
            qwen3Debug().log(QStringLiteral("Failed to download merges.txt (HTTP %1)").arg(status), DebugConsole::LogLevel::warning, qwen3Category());
        } else {
            const QByteArray body = reply->readAll();
            if (auto written = PrivateFile::write(folder + QStringLiteral("/merges.txt"), body); written) {
                qwen3Debug().log(QStringLiteral("Downloaded merges.txt (%1 KB)").arg(body.size() / 1024), DebugConsole::LogLevel::info, qwen3Category());
                added = true;
            } else {
                qwen3Debug().log(QStringLiteral("Failed to download merges.txt: ") + written.error(), DebugConsole::LogLevel::warning, qwen3Category());
            }
        }
        reply->deleteLater();
        network->deleteLater();
        if (done)
            done(added);
    });
}
