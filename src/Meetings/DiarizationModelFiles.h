#pragma once
// The two diarization models on disk and their fetching: a speaker-segmentation export and a
// speaker-embedding export, kept as "segmentation.onnx" and "embedding.onnx" in the speech
// toolkit's "speaker-diarization" folder. They are not catalogue models; the model downloads
// fetch them on first use from the hub of the "modelHubBaseURL" setting, like the toolkit's
// speech models.

#include "Models/ModelManager.h"

#include <QList>
#include <QString>
#include <expected>
#include <functional>

namespace DiarizationModelFiles {

/// The id the download runs and logs go under.
inline constexpr const char* kRunId = "speaker-diarization";

/// The folder that holds the two files.
QString folder();
/// Each file with the hub address it comes from (main thread: reads the settings).
QList<ModelManager::ToolkitFile> sources();
/// The files of `sources()` not (or only emptily) present in `folder`, in order.
QStringList missing(const QString& folder);

/// Fetches the missing files through the model downloads; `done` gets the folder, or the
/// failure naming the first missing file. Main thread.
void ensure(std::function<void(const std::expected<QString, QString>&)> done);
/// The same from a worker thread, which waits for the answer. Never call it on the main thread.
std::expected<QString, QString> fetch();
}
