#pragma once
// The model selection and where models come from (see Platform/Setting.h). Most readers of a
// selection take the app's default while it is absent; the ones that read an absent speech or
// voice selection as "none" use the `...OrNone` declarations.

#include "Platform/Setting.h"

#include <QJsonObject>

namespace Settings {
// ---- the selected models ----------------------------------------------------------------------
inline const Setting<QString> selectedSTTModel{"selectedSTTModel", "parakeet-tdt-v3"};
/// The memory manager, the Nemotron engine's chunk size: nothing selected while absent.
inline const Setting<QString> selectedSTTModelOrNone = selectedSTTModel.withDefault(QString());
inline const Setting<QString> selectedTTSModel{"selectedTTSModel", "kokoro-mlx"};
inline const Setting<QString> selectedTTSModelOrNone = selectedTTSModel.withDefault(QString());
inline const Setting<QString> selectedVoiceCloneModel{"selectedVoiceCloneModel", "chatterbox-turbo"};
/// "<engine>:<voice id>" ("kokoro:af_heart", "qwen3:ryan", "designed:<uuid>", "cloned:<uuid>").
inline const Setting<QString> selectedVoiceId{"selectedVoiceId", "kokoro:af_heart"};
inline const Setting<QString> selectedVoiceIdOrNone = selectedVoiceId.withDefault(QString());
/// The one language model of the whole app: the summaries (meeting, custom, questions), the
/// assistant, the text processing, study, autocomplete and the memory manager all read this
/// declaration, so an absent value means the same model to every one of them.
inline const Setting<QString> selectedLLMModel{"selectedLLMModel", "gemma-4-e4b-it-qat-4bit"};

/// Autocomplete is switched on. The app and its screens read an absent value as off; the
/// autocomplete engine's own reading takes it as on (`autoCompleteEnabledForEngine`), so the
/// engine works when started while the switch was never stored.
inline const Setting<bool> autoCompleteEnabled{"autoCompleteEnabled", false};
inline const Setting<bool> autoCompleteEnabledForEngine = autoCompleteEnabled.withDefault(true);

// ---- where the model files come from ------------------------------------------------------------
/// The model hub's address; empty: the built-in default.
inline const Setting<QString> modelHubBaseURL{"modelHubBaseURL", QString()};
/// The owner of the community GGUF repositories.
inline const Setting<QString> ggufCommunityPublisher{"ggufCommunityPublisher", "unsloth"};
/// The owner of the speech-toolkit model pages.
inline const Setting<QString> speechToolkitPublisher{"speechToolkitPublisher", "FluidInference"};
/// Per model id: a repository path, or {"repository": ..., "files": [...]}.
inline const Setting<QJsonObject> modelRepositoryOverrides{"modelRepositoryOverrides", QJsonObject()};
}
