#pragma once
// Whether the work journal samples what the user works on, and whether it is paused.

#include <QObject>

class SettingsStore;

class WorkJournalSettings : public QObject {
    Q_OBJECT
public:
    static constexpr const char* enabledKey = "workJournalEnabled";
    static constexpr const char* pausedKey = "workJournalPaused";

    explicit WorkJournalSettings(SettingsStore& settings, QObject* parent = nullptr);
    static WorkJournalSettings& shared();

    bool isEnabled() const;
    void setIsEnabled(bool enabled);
    bool isPaused() const;
    void setIsPaused(bool paused);

signals:
    void isEnabledChanged(bool enabled);
    void isPausedChanged(bool paused);

private:
    SettingsStore& m_settings;
};
