#pragma once
// The on-disk folders of the speech-toolkit models (Parakeet and Nemotron) under the model
// store's speech-toolkit root, and the fetching of a missing speech model through the model
// downloads (the Whisper engine fetches through it too).
//
// The folder table and the presence test are the model store's (ModelManager), so the engines
// and the model screens always agree on what is downloaded.

#include <QString>
#include <QStringList>
#include <expected>
#include <functional>

namespace SpeechToolkitModels {

/// The folder that holds every toolkit model, where the model downloads put them.
QString root();
/// Relative folder names of a model id (empty for an unknown id).
QStringList folders(const QString& modelId);
/// The first existing folder of the id (absolute), or empty.
QString existingFolder(const QString& modelId);
/// The folder a download of the id goes to (absolute).
QString primaryFolder(const QString& modelId);
/// True when one of the id's folders holds the model (ModelManager::speechToolkitModelExists).
/// Main thread. Never fails.
bool exists(const QString& modelId);
/// Removes each existing folder of the id; true when at least one existed. Main thread. Never fails.
bool remove(const QString& modelId);

/// Fetches a model's files through the model downloads (ModelManager::ensureModelFiles, on the
/// main thread) while the calling worker thread waits: the folder, or an error text. `progress`
/// (may be empty) gets fractions from 0 to 1. Never call it on the main thread.
std::expected<QString, QString> fetch(const QString& modelId, const std::function<void(double)>& progress);
}
