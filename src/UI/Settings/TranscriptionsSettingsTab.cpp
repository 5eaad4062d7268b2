#include "UI/Settings/TranscriptionsSettingsTab.h"
#include "UI/Kit/SettingsTable.h"
#include "UI/Settings/TagsSettingsTab.h"

TranscriptionsSettingsPlaceholder::TranscriptionsSettingsPlaceholder(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Transcriptions"), parent)
{
    QVBoxLayout* defaults = section(QStringLiteral("Default Settings"));
    choice(defaults, QStringLiteral("Default title"), Settings::defaultTranscriptionTitle,
           {{QStringLiteral("Auto (date + time)"), QStringLiteral("auto")}, {QStringLiteral("Untitled"), QStringLiteral("untitled")},
            {QStringLiteral("Type-based (Meeting, Note, etc.)"), QStringLiteral("type")}});
    // Stored for when transcriptions are tagged by their content; until then it can't be switched.
    ToggleSwitch* autoTag = toggle(defaults, QStringLiteral("Auto-tag new transcriptions"), Settings::autoTagEnabled);
    autoTag->setEnabled(false);
    autoTag->setToolTip(TagsSettingsPlaceholder::autoTaggingCaption());
    QVBoxLayout* formatting = section(QStringLiteral("Transcript Formatting"));
    toggle(formatting, QStringLiteral("Paragraph breaks at pauses"), Settings::paragraphBreaks);
    toggle(formatting, QStringLiteral("Show timestamps"), Settings::showTimestamps);
    toggle(formatting, QStringLiteral("Show speaker labels"), Settings::showSpeakerLabels);
    finish();
}

#include "moc_TranscriptionsSettingsTab.cpp"
