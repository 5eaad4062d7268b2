#pragma once
// What a dictation does, as the user set it: the global shortcuts (dictation, read aloud, stop),
// the language, punctuation and system-speech fallback, the AI enhancement and its mode, the
// dictation mode and the context it includes (clipboard, selected text, a prefix), the command
// mode, the compact overlays and the app category chosen instead of the detected one.

#include "Base/AppStateTypes.h"
#include "State/StateObject.h"
#include "TextProcessing/AppCategory.h"

#include <optional>

class DictationSettings : public StateObject {
    Q_OBJECT
public:
    explicit DictationSettings(SettingsStore& settings, QObject* parent = nullptr);
    static const QList<SettingDefinition>& settingsTable();

    QString dictationHotkey() const;
    QString readAloudHotkey() const;
    QString stopHotkey() const;
    bool autoPunctuation() const;
    QString selectedLanguage() const;
    bool compactOverlay() const;
    bool useAppleSpeechFallback() const;
    bool aiTextEnhancement() const;
    QString aiEnhancementModeRaw() const;
    QString dictationModeRaw() const;
    bool includeClipboardContext() const;
    bool includeSelectedTextContext() const;
    QString customDictationPrefix() const;
    bool commandModeEnabled() const;
    /// The app category chosen by the user instead of the detected one.
    std::optional<AppCategory> manualCategoryOverride() const { return m_manualCategoryOverride; }

    void setDictationHotkey(const QString& value);
    void setReadAloudHotkey(const QString& value);
    void setStopHotkey(const QString& value);
    void setAutoPunctuation(bool value);
    void setSelectedLanguage(const QString& value);
    void setCompactOverlay(bool value);
    void setUseAppleSpeechFallback(bool value);
    void setAiTextEnhancement(bool value);
    void setAiEnhancementModeRaw(const QString& value);
    void setDictationModeRaw(const QString& value);
    void setIncludeClipboardContext(bool value);
    void setIncludeSelectedTextContext(bool value);
    void setCustomDictationPrefix(const QString& value);
    void setCommandModeEnabled(bool value);
    void setManualCategoryOverride(std::optional<AppCategory> value);
    /// `aiEnhancementMode` as a mode; an unknown raw value reads as `proofread`.
    AIEnhancementMode aiEnhancementMode() const;

signals:
    void dictationHotkeyChanged();
    void readAloudHotkeyChanged();
    void stopHotkeyChanged();
    void autoPunctuationChanged();
    void selectedLanguageChanged();
    void compactOverlayChanged();
    void useAppleSpeechFallbackChanged();
    void aiTextEnhancementChanged();
    void aiEnhancementModeRawChanged();
    void dictationModeRawChanged();
    void includeClipboardContextChanged();
    void includeSelectedTextContextChanged();
    void customDictationPrefixChanged();
    void commandModeEnabledChanged();
    void manualCategoryOverrideChanged();

private:
    std::optional<AppCategory> m_manualCategoryOverride;
};
