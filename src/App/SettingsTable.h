#pragma once
// The settings only the app shell reads (see Platform/Setting.h).

#include "Platform/Setting.h"

#include <QStringList>

namespace Settings {
/// What the user said they use the app for (synced with the profile).
inline const Setting<QStringList> primaryUseCases{"primaryUseCases", QStringList()};
/// Set once the old autocomplete instructions were carried over to the writing style.
inline const Setting<bool> customInstructionsMigrated{"autoCompleteCustomInstructionsMigratedToAICustomInstructions_v1", false};
}
