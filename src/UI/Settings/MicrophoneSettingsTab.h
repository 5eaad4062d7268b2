#pragma once
// The Microphone tab: the preferred recording source ("default" for the system's), chosen from
// the sound server's sources; dictation records from it.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

#include "Platform/AudioSources.h"

class MicrophoneSettingsPlaceholder : public SettingsForm {
    Q_OBJECT
public:
    using Sources = std::expected<QList<AudioSources::Source>, AudioSources::Error>;
    using SourceLister = std::function<Sources()>;
    explicit MicrophoneSettingsPlaceholder(const SettingsContext& context, QWidget* parent = nullptr);
    /// Tests list their own sources (the real server's by default). It runs on a worker thread.
    static SourceLister& sourceLister();

    QComboBox* picker() const { return m_picker; }
    /// Lists the sound server's sources again, off this thread; `devicesListed` follows.
    void refreshDevices();
    /// A refresh is waiting for the sound server.
    bool isListing() const { return m_listing; }

signals:
    void devicesListed();

private:
    void showDevices(const Sources& sources);

    SettingsStore& m_store;
    QComboBox* m_picker = nullptr;
    QLabel* m_status = nullptr;
    int m_requests = 0;
    bool m_listing = false;
};
