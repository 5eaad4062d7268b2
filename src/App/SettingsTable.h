#pragma once
// The settings only the app shell reads (see Platform/Setting.h).

#include "Platform/Setting.h"

#include <QDateTime>
#include <QStringList>

namespace Settings {
/// When updates were last looked for.
inline const Setting<QDateTime> lastUpdateCheck{"HLC_LastUpdateCheck", QDateTime()};
/// What the user said they use the app for (synced with the profile).
inline const Setting<QStringList> primaryUseCases{"primaryUseCases", QStringList()};
/// Set once the old autocomplete instructions were carried over to the writing style.
inline const Setting<bool> customInstructionsMigrated{"autoCompleteCustomInstructionsMigratedToAICustomInstructions_v1", false};
}
