#pragma once
// The check of a summary model's files before it is loaded, and the clean-up of a damaged
// download. A model kept in the model hub's cache (an MLX repository) counts as complete when
// its first snapshot holds "config.json" and every weight file the model itself lists: the
// shards named by "model.safetensors.index.json", or else "model.safetensors" with a sound
// header. No size threshold: small and sharded models are valid.

#include "Models/ModelDefinition.h"

#include <QString>
#include <utility>

namespace SummaryModelFiles {
/// The hub cache folder of a repository ("org/name" -> <hub>/models--org--name).
QString cacheFolder(const QString& repository, const QString& hubRoot = QString());
/// (valid, message).
std::pair<bool, QString> validate(const ModelDefinition& entry, const QString& hubRoot = QString());
/// Removes the repository's cache folder when it exists; logs what happened.
void cleanupCorruptedModel(const QString& repository, const QString& hubRoot = QString());
}
