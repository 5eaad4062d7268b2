#include "Meetings/DiarizationModelFiles.h"

#include "Models/ModelDefinition.h"
#include "Platform/SettingsStore.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace DiarizationModelFiles {

namespace {
struct Source {
    const char* name;
    const char* repository;
    const char* file;
};
// The public exports: pyannote's segmentation 3.0 (16 kHz waveform in, powerset frames out) and
// WeSpeaker's ResNet34-LM (fbank frames in, 256 values out).
constexpr Source kSources[] = {
    {"segmentation.onnx", "onnx-community/pyannote-segmentation-3.0", "onnx/model.onnx"},
    {"embedding.onnx", "Wespeaker/wespeaker-voxceleb-resnet34-LM", "voxceleb_resnet34_LM.onnx"},
};
}

QString folder()
{
    return ModelManager::speechToolkitModelsRoot() + QStringLiteral("/speaker-diarization");
}

QList<ModelManager::ToolkitFile> sources()
{
    const QString hub = ModelDefinition::hubBase(&ModelManager::shared().settings());
    QList<ModelManager::ToolkitFile> out;
    for (const Source& s : kSources)
        out << ModelManager::ToolkitFile{QString::fromLatin1(s.name),
                                         hub + QLatin1Char('/') + QLatin1String(s.repository) + QStringLiteral("/resolve/main/") + QLatin1String(s.file)};
    return out;
}

QStringList missing(const QString& in)
{
    QStringList out;
    for (const Source& s : kSources) {
        const QFileInfo info(in + QLatin1Char('/') + QLatin1String(s.name));
        if (!info.isFile() || info.size() < 1)
            out << QString::fromLatin1(s.name);
    }
    return out;
}

void ensure(std::function<void(const std::expected<QString, QString>&)> done)
{
    const QString where = folder();
    if (missing(where).isEmpty()) {
        done(where);
        return;
    }
    ModelManager::shared().ensureToolkitFiles(QString::fromLatin1(kRunId), where, sources(), {}, std::move(done));
}

std::expected<QString, QString> fetch()
{
    const QString where = folder();
    if (missing(where).isEmpty())
        return where;
    if (!QCoreApplication::instance())
        return std::unexpected(QStringLiteral("The diarization model file %1 is missing from %2").arg(missing(where).value(0), where));
    return ModelManager::awaitFromWorker([](ModelManager::FilesDone done) { ensure(std::move(done)); });
}
}
