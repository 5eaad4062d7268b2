#include "Dictation/SpeechToolkitModels.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include "Platform/AppPaths.h"

namespace SpeechToolkitModels {

namespace {
QMutex& lock() { static QMutex m; return m; }
Downloader& stored() { static Downloader d; return d; }
}

QString root() { return AppPaths::dataSubfolder(QStringLiteral("SpeechModels")); }

QStringList folders(const QString& id)
{
    if (id == u"parakeet-tdt-v3")
        return {QStringLiteral("parakeet-tdt-0.6b-v3"), QStringLiteral("parakeet-tdt-0.6b-v3-coreml")};
    if (id == u"parakeet-tdt-v2")
        return {QStringLiteral("parakeet-tdt-0.6b-v2"), QStringLiteral("parakeet-tdt-0.6b-v2-coreml")};
    if (id == u"nemotron-streaming-en-560")
        return {QStringLiteral("nemotron-streaming/560ms"), QStringLiteral("nemotron-streaming/1120ms")};
    if (id == u"nemotron-streaming-en-1120")
        return {QStringLiteral("nemotron-streaming/1120ms")};
    if (id == u"nemotron-streaming-ml-2240")
        return {QStringLiteral("Nemotron-3.5-ASR-Streaming-Multilingual-0.6b-CoreML")};
    return {};
}

QString existingFolder(const QString& id)
{
    for (const QString& f : folders(id)) {
        const QString path = QDir(root()).filePath(f);
        if (QFileInfo(path).isDir())
            return path;
    }
    return {};
}

QString primaryFolder(const QString& id)
{
    const QStringList f = folders(id);
    return f.isEmpty() ? QString() : QDir(root()).filePath(f.first());
}

bool exists(const QString& id) { return !existingFolder(id).isEmpty(); }

bool remove(const QString& id)
{
    bool any = false;
    for (const QString& f : folders(id)) {
        QDir dir(QDir(root()).filePath(f));
        if (dir.exists()) {
            any = true;
            dir.removeRecursively();
        }
    }
    return any;
}

void setDownloader(Downloader d)
{
    QMutexLocker l(&lock());
    stored() = std::move(d);
}

Downloader downloader()
{
    QMutexLocker l(&lock());
    return stored();
}

}
