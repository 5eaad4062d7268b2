#include "LlamaTestModels.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <map>
#include <mutex>

namespace LlamaTestModels {

QString make(const QString& name, const QStringList& args)
{
    static std::mutex mutex;
    static QTemporaryDir folderStore(QDir::tempPath() + QStringLiteral("/quorvel-llama-models-XXXXXX"));
    QTemporaryDir* folder = &folderStore;
    static std::map<QString, QString> made;
    std::lock_guard lock(mutex);
    if (auto it = made.find(name); it != made.end())
        return it->second;
    const QString path = folder->filePath(name + QStringLiteral(".gguf"));
    QProcess process;
    process.start(TestSupport::binary(QStringLiteral("quorvel-test-llama-gguf")),
                  QStringList(args) << QStringLiteral("--out") << path);
    process.waitForFinished(120000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !QFileInfo::exists(path)) {
        ADD_FAILURE() << "model writer failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    made[name] = path;
    return path;
}

}
