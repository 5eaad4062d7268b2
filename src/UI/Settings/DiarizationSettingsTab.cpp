#include "UI/Settings/DiarizationSettingsTab.h"

#include "Platform/SettingsStore.h"
#include "Dictation/SettingsTable.h"
#include "UI/Kit/SettingsTable.h"

DiarizationSettingsPlaceholder::DiarizationSettingsPlaceholder(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Speaker Diarization"), parent)
{
    QVBoxLayout* main = section(QStringLiteral("Speaker Diarization"));
    toggle(main, QStringLiteral("Enable speaker identification"), Settings::enableDiarization);
    caption(main, QStringLiteral("Identifies who spoke in multi-speaker recordings. Speaker identification runs Pyannote models on this "
                                 "computer through the on-device speech toolkit."));

    QVBoxLayout* options = section(QStringLiteral("Options"));
    QList<QPair<QString, qint64>> counts{{QStringLiteral("Auto-detect"), 0}};
    for (int n = 2; n <= 10; ++n)
        counts.append({QStringLiteral("%1 speakers").arg(n), n});
    intChoice(options, QStringLiteral("Max speakers"), Settings::diarizationMaxSpeakers, counts);
    toggle(options, QStringLiteral("Auto-label speakers"), Settings::diarizationAutoLabel);
    caption(options, QStringLiteral("When enabled, Quorvel will try to match speakers to known voice profiles."));
    // The options are there only while identification is on; their values stay stored.
    QWidget* optionsCard = options->parentWidget();
    QWidget* optionsTitle = body()->layout()->itemAt(body()->layout()->indexOf(optionsCard) - 1)->widget();
    SettingsStore* store = &context.settings;
    follow(Settings::enableDiarization, optionsCard, [store, optionsCard, optionsTitle] {
        const bool on = store->value(Settings::enableDiarization);
        optionsCard->setVisible(on);
        optionsTitle->setVisible(on);
    });
    finish();
}

#include "moc_DiarizationSettingsTab.cpp"
