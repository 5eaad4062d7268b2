#pragma once
// The Microphone tab: the preferred recording source ("default" for the system's), chosen from
// the sound server's sources; dictation records from it.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

#include "Platform/AudioSources.h"

class MicrophoneSettingsPlaceholder : public SettingsForm {
    Q_OBJECT
public:
    using SourceLister = std::function<std::expected<QList<AudioSources::Source>, AudioSources::Error>()>;
    explicit MicrophoneSettingsPlaceholder(const SettingsContext& context, QWidget* parent = nullptr);
    /// Tests list their own sources (the real server's by default).
    static SourceLister& sourceLister();

    QComboBox* picker() const { return m_picker; }
    void refreshDevices();

private:
    SettingsStore& m_store;
    QComboBox* m_picker = nullptr;
    QLabel* m_status = nullptr;
};
