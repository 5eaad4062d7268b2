#include "UI/Settings/TranscriptionsSettingsTab.h"

TranscriptionsSettingsPlaceholder::TranscriptionsSettingsPlaceholder(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Transcriptions"), parent)
{
    QVBoxLayout* defaults = section(QStringLiteral("Default Settings"));
    choice(defaults, QStringLiteral("Default title"), QStringLiteral("defaultTranscriptionTitle"), QStringLiteral("auto"),
           {{QStringLiteral("Auto (date + time)"), QStringLiteral("auto")}, {QStringLiteral("Untitled"), QStringLiteral("untitled")},
            {QStringLiteral("Type-based (Meeting, Note, etc.)"), QStringLiteral("type")}});
    toggle(defaults, QStringLiteral("Auto-tag new transcriptions"), QStringLiteral("autoTagEnabled"), true);
    QVBoxLayout* formatting = section(QStringLiteral("Transcript Formatting"));
    toggle(formatting, QStringLiteral("Paragraph breaks at pauses"), QStringLiteral("paragraphBreaks"), true);
    toggle(formatting, QStringLiteral("Show timestamps"), QStringLiteral("showTimestamps"), false);
    toggle(formatting, QStringLiteral("Show speaker labels"), QStringLiteral("showSpeakerLabels"), true);
    finish();
}
