#pragma once
// The on-disk folders of the speech-toolkit models (Parakeet and Nemotron) inside the app's
// data folder, and the hook through which the model downloads fetch a missing model.
//
// Folders per catalogue id:
//   "parakeet-tdt-v3"            parakeet-tdt-0.6b-v3, parakeet-tdt-0.6b-v3-coreml
//   "parakeet-tdt-v2"            parakeet-tdt-0.6b-v2, parakeet-tdt-0.6b-v2-coreml
//   "nemotron-streaming-en-560"  nemotron-streaming/560ms, nemotron-streaming/1120ms
//   "nemotron-streaming-en-1120" nemotron-streaming/1120ms
//   "nemotron-streaming-ml-2240" Nemotron-3.5-ASR-Streaming-Multilingual-0.6b-CoreML
// The 1120 ms model has its own folder, so a downloaded 1120 ms model counts as present.

#include <QString>
#include <QStringList>
#include <expected>
#include <functional>

namespace SpeechToolkitModels {

/// The folder that holds every toolkit model: <data folder>/SpeechModels.
QString root();
/// Relative folder names of a model id (empty for an unknown id).
QStringList folders(const QString& modelId);
/// The first existing folder of the id (absolute), or empty.
QString existingFolder(const QString& modelId);
/// The folder a download of the id goes to (absolute).
QString primaryFolder(const QString& modelId);
/// True when at least one of the id's folders exists. Never fails.
bool exists(const QString& modelId);
/// Removes each existing folder of the id; true when at least one existed. Never fails.
bool remove(const QString& modelId);

/// Fetches a model's files (runs on a worker thread): (model id, progress fraction handler)
/// -> the folder, or an error text. Installed by the model downloads; absent, a missing
/// model cannot be fetched.
using Downloader = std::function<std::expected<QString, QString>(const QString& modelId,
                                                                 const std::function<void(double)>& progress)>;
void setDownloader(Downloader downloader);
Downloader downloader();

}
