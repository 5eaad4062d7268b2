#pragma once
// The settings only the screens (and the shell above them) read (see Platform/Setting.h).

#include "Platform/Setting.h"

#include <QStringList>

namespace Settings {
// ---- first run --------------------------------------------------------------------------------------
/// The welcome screens were finished (cleared again by "Reset Onboarding").
inline const Setting<bool> hasCompletedOnboarding{"hasCompletedOnboarding", false};

// ---- Advanced ---------------------------------------------------------------------------------------
inline const Setting<qint64> audioBufferSize{"audioBufferSize", 1024};
inline const Setting<bool> debugLogging{"debugLogging", false};

// ---- transcriptions and recordings --------------------------------------------------------------------
/// "auto" (date and time), "untitled" or "type".
inline const Setting<QString> defaultTranscriptionTitle{"defaultTranscriptionTitle", "auto"};
inline const Setting<bool> autoTagEnabled{"autoTagEnabled", true};
inline const Setting<bool> paragraphBreaks{"paragraphBreaks", true};
inline const Setting<bool> showTimestamps{"showTimestamps", false};
inline const Setting<bool> showSpeakerLabels{"showSpeakerLabels", true};
/// The user's tags, in the order they were added.
inline const Setting<QStringList> transcriptionTags{"transcriptionTags", QStringList()};
inline const Setting<bool> autoSaveRecordings{"autoSaveRecordings", true};
inline const Setting<qint64> recordingRetentionDays{"recordingRetentionDays", 7};
/// 0: as many speakers as found.
inline const Setting<qint64> diarizationMaxSpeakers{"diarizationMaxSpeakers", 0};
inline const Setting<bool> diarizationAutoLabel{"diarizationAutoLabel", true};

// ---- sync -------------------------------------------------------------------------------------------
/// Seconds since 1970 of the last import and export the sync monitor saw.
inline const Setting<double> cloudSyncLastImport{"cloudSyncLastImport", 0.0};
inline const Setting<double> cloudSyncLastExport{"cloudSyncLastExport", 0.0};

// ---- extensions ---------------------------------------------------------------------------------------
inline const Setting<bool> autoUpdateExtensions{"autoUpdateExtensions", true};

// ---- connected apps (the secrets are in the secret store, not here) -----------------------------------
inline const Setting<bool> webhookEnabled{"webhookEnabled", false};
inline const Setting<QString> webhookURL{"webhookURL", QString()};
/// "manual", "allNotes" or "tagged".
inline const Setting<QString> webhookTrigger{"webhookTrigger", "manual"};
/// Comma-separated tags (with the "tagged" trigger).
inline const Setting<QString> webhookFilterTags{"webhookFilterTags", QString()};
inline const Setting<bool> integrationObsidian{"integration_bool_obsidian", false};
inline const Setting<QString> integrationObsidianVault{"integration_config_obsidian_vault", QString()};
inline const Setting<QString> integrationObsidianFolder{"integration_config_obsidian_folder", "Quorvel"};
inline const Setting<bool> integrationObsidianDaily{"integration_config_obsidian_daily", false};
inline const Setting<bool> integrationObsidianFrontmatter{"integration_config_obsidian_frontmatter", true};
inline const Setting<bool> integrationDrafts{"integration_bool_drafts", false};
inline const Setting<bool> integrationBear{"integration_bool_bear", false};
inline const Setting<bool> integrationCraft{"integration_bool_craft", false};
inline const Setting<QString> integrationCraftSpace{"integration_config_craft_space", QString()};
inline const Setting<bool> integrationNotion{"integration_bool_notion", false};
inline const Setting<QString> integrationNotionParent{"integration_config_notion_parent", QString()};

// ---- help ---------------------------------------------------------------------------------------------
/// The phone-app card of the sidebar was closed.
inline const Setting<bool> iPhonePromoCardDismissed{"iPhonePromoCardDismissed", false};
/// Where issue reports go; empty: reports cannot be sent.
inline const Setting<QString> issueReportBaseURL{"issueReportBaseURL", QString()};
}
