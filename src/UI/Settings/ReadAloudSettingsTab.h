#pragma once
// The Read Aloud tab: the default voice for reading aloud, the speech rate, word highlighting,
// the user's cloned voices and whether any AI model is on disk.
//
// The voice picker works on voice ids: "default" stands for the system's default voice (no voice
// chosen, never stored); every other entry is a `VoiceOption::id`. Its groups, in order: System
// Default, Kokoro (only when the Kokoro model is on disk), Qwen3, designed voices, cloned voices
// and the first 20 system voices (espeak-ng's). The lists are read each time the tab is shown.
// Qwen3 has no runtime on Linux: its speakers are listed but cannot be picked.
//
// Settings keys: "highlightWords" (true when absent); through the app state "speechRate" (1.0)
// and "selectedVoiceId".

#include "Speech/VoiceOption.h"
#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

#include <QPointer>
#include <functional>
#include <optional>

#include <QMessageBox>
class QSlider;

class ReadAloudSettingsTab : public SettingsForm {
    Q_OBJECT
public:
    /// Where the voice lists and the model checks come from.
    struct Dependencies {
        /// Every installed system voice, best quality first ("All" languages).
        std::function<QList<VoiceOption>()> systemVoices;
        /// The Kokoro model ("kokoro-mlx") is complete on disk.
        std::function<bool()> kokoroModelPresent;
        /// The Qwen3 base model "base-1.7b" is on disk.
        std::function<bool()> qwen3BasePresent;
        /// Qwen3 speakers can be picked on this system.
        bool qwen3Runs = false;
        /// Designed and cloned voices speak on this system (else they are listed greyed and
        /// never become the reading voice).
        bool userVoicesRun = false;
    };
    /// The system's answers: espeak-ng voices, the model store, the Qwen3 cache.
    static Dependencies systemDependencies(const SettingsState& state);

    explicit ReadAloudSettingsTab(const SettingsContext& context, QWidget* parent = nullptr);
    ReadAloudSettingsTab(const SettingsContext& context, Dependencies sources, QWidget* parent = nullptr);

    static constexpr int shownSystemVoices = 20;
    static QString defaultId() { return QStringLiteral("default"); }
    /// The picker's reading: "default" when no voice is chosen, else the voice's id.
    QString selectedVoiceId() const;
    /// The picker's writing: "default" chooses none; another id is looked up and chosen, except a
    /// Qwen3 voice whose model is missing, which opens the download alert instead.
    void selectVoiceId(const QString& id);
    /// The voice with that id among the Kokoro, Qwen3, all system, designed and cloned voices.
    std::optional<VoiceOption> lookUp(const QString& id) const;

    const QList<VoiceOption>& systemVoices() const { return m_systemVoices; }
    const QList<VoiceOption>& kokoroVoices() const { return m_kokoroVoices; }
    const QList<VoiceOption>& qwen3Voices() const { return m_qwen3Voices; }
    /// Reads the three lists again (done each time the tab is shown).
    void loadVoices();

    // The Qwen3 download alert.
    bool showsQwen3DownloadConfirm() const { return m_showQwen3DownloadConfirm; }
    const std::optional<QString>& pendingQwen3VoiceId() const { return m_pendingQwen3VoiceId; }
    QMessageBox* qwen3Alert() const { return m_qwen3Alert; }
    /// "Download & Select": chooses the pending voice when it is still listed; downloads nothing.
    void confirmQwen3Download();
    /// "Cancel": the selection stays.
    void cancelQwen3Download();

    /// Removes a cloned voice; when it was the default voice, the system default takes its place.
    void deleteClonedVoice(const ClonedVoice& voice);

    /// "%.1fx".
    static QString rateText(double rate);
    /// What the cloned voices' list says while it is empty.
    static QString clonedVoicesEmptyText();

protected:
    void showEvent(QShowEvent* event) override;

private:
    /// Whether `voice` can be the reading voice on this system (its kind has a runtime here).
    bool canSpeak(const VoiceOption& voice) const;
    void rebuildPicker();
    void refreshPickerSelection();
    void rebuildClonedVoices();
    void refreshStatus();

    SettingsState m_state;
    Dependencies m_sources;
    QList<VoiceOption> m_systemVoices;
    QList<VoiceOption> m_kokoroVoices;
    QList<VoiceOption> m_qwen3Voices;
    bool m_showQwen3DownloadConfirm = false;
    std::optional<QString> m_pendingQwen3VoiceId;
    bool m_shownOnce = false;

    QComboBox* m_picker = nullptr;
    QVBoxLayout* m_clonedSection = nullptr;
    QVBoxLayout* m_statusSection = nullptr;
    QPointer<QMessageBox> m_qwen3Alert;
};
