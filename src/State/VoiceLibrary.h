#pragma once
// The user's voices: the cloned and designed voices, kept as one JSON file per voice in the data
// folder's "Voices" (cloned) and "DesignedVoices" (designed); the selected voice and its stored
// id; whether a voice is being recorded or processed. The voice lists and the selected voice
// signal on every assignment.

#include "Speech/ClonedVoice.h"
#include "Speech/DesignedVoice.h"
#include "Speech/VoiceOption.h"
#include "State/StateObject.h"

#include <QList>
#include <QString>
#include <expected>
#include <optional>

class VoiceLibrary : public StateObject {
    Q_OBJECT
public:
    VoiceLibrary(SettingsStore& settings, QString dataFolder, QObject* parent = nullptr);
    static const QList<SettingDefinition>& settingsTable();

    bool isRecordingVoice() const { return m_isRecordingVoice; }
    bool isProcessingVoice() const { return m_isProcessingVoice; }
    const QList<ClonedVoice>& clonedVoices() const { return m_clonedVoices; }
    const QList<DesignedVoice>& designedVoices() const { return m_designedVoices; }
    const std::optional<VoiceOption>& selectedVoice() const { return m_selectedVoice; }
    QString selectedVoiceId() const;

    void setIsRecordingVoice(bool value);
    void setIsProcessingVoice(bool value);
    void setClonedVoices(const QList<ClonedVoice>& value);
    void setDesignedVoices(const QList<DesignedVoice>& value);
    /// Stores the voice; a voice (not none) also writes its id into `selectedVoiceId`.
    void setSelectedVoice(const std::optional<VoiceOption>& voice);
    void setSelectedVoiceId(const QString& value);

    // The voice files. Loading skips a bad file.
    void loadClonedVoices();
    void loadDesignedVoices();
    /// Removes the voice and its files. Reference audio and embedding files are deleted only
    /// when they lie inside the app's voice folders.
    void deleteClonedVoice(const ClonedVoice& voice);
    /// Writes the voice's file (the folder made when missing); the list is not touched. The
    /// failure's text when the folder or the file cannot be written.
    std::expected<void, QString> saveDesignedVoice(const DesignedVoice& voice);
    /// Writes the voice over the entry with its id, then shows it in the list (and as the
    /// selected voice when it is the one selected). A voice not in the list changes nothing; a
    /// failed write changes nothing either and says why.
    std::expected<void, QString> updateDesignedVoice(const DesignedVoice& voice);
    /// Removes the voice's file, then its entries (and the selection when it is selected). A
    /// file that stays on disk keeps the voice listed and says why.
    std::expected<void, QString> deleteDesignedVoice(const DesignedVoice& voice);
    QString clonedVoicesFolder() const;
    QString designedVoicesFolder() const;
    /// Selects the voice `selectedVoiceId` names (at start-up, after the voices were loaded):
    /// a Kokoro, Qwen3 or system voice by its id, a designed voice when it is loaded; a cloned
    /// id keeps the stored id and selects nothing; anything else selects Kokoro's Heart.
    void restoreSelectedVoice();

signals:
    void isRecordingVoiceChanged();
    void isProcessingVoiceChanged();
    void clonedVoicesChanged();
    void designedVoicesChanged();
    void selectedVoiceChanged();
    void selectedVoiceIdChanged();

private:
    template <class T, class Apply>
    void loadVoiceFolder(const QString& folder, const QString& failureLine, Apply apply);

    QString m_dataFolder;
    bool m_isRecordingVoice = false;
    bool m_isProcessingVoice = false;
    QList<ClonedVoice> m_clonedVoices;
    QList<DesignedVoice> m_designedVoices;
    std::optional<VoiceOption> m_selectedVoice;
};
