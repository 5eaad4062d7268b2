#include "State/DictationSettings.h"

#include "Dictation/SettingsTable.h"
#include "System/SettingsTable.h"
#include "TextProcessing/SettingsTable.h"

DictationSettings::DictationSettings(SettingsStore& settings, QObject* parent)
    : StateObject(settings, parent)
{
    followSettings(settingsTable());
}

const QList<StateObject::SettingDefinition>& DictationSettings::settingsTable()
{
    static const QList<SettingDefinition> table = {
        row("dictationHotkey", Settings::dictationHotkey, &DictationSettings::dictationHotkeyChanged),
        row("readAloudHotkey", Settings::readAloudHotkey, &DictationSettings::readAloudHotkeyChanged),
        row("stopHotkey", Settings::stopHotkey, &DictationSettings::stopHotkeyChanged),
        row("autoPunctuation", Settings::autoPunctuation, &DictationSettings::autoPunctuationChanged),
        row("selectedLanguage", Settings::selectedLanguage, &DictationSettings::selectedLanguageChanged),
        row("compactOverlay", Settings::compactOverlay, &DictationSettings::compactOverlayChanged),
        row("useAppleSpeechFallback", Settings::useAppleSpeechFallback, &DictationSettings::useAppleSpeechFallbackChanged),
        row("aiTextEnhancement", Settings::aiTextEnhancement, &DictationSettings::aiTextEnhancementChanged),
        row("aiEnhancementModeRaw", Settings::aiEnhancementMode, &DictationSettings::aiEnhancementModeRawChanged),
        row("dictationModeRaw", Settings::dictationMode, &DictationSettings::dictationModeRawChanged),
        row("includeClipboardContext", Settings::includeClipboardContext, &DictationSettings::includeClipboardContextChanged),
        row("includeSelectedTextContext", Settings::includeSelectedTextContext, &DictationSettings::includeSelectedTextContextChanged),
        row("customDictationPrefix", Settings::customDictationPrefix, &DictationSettings::customDictationPrefixChanged),
        row("commandModeEnabled", Settings::commandModeEnabled, &DictationSettings::commandModeEnabledChanged),
    };
    return table;
}

QString DictationSettings::dictationHotkey() const { return m_settings.value(Settings::dictationHotkey); }
void DictationSettings::setDictationHotkey(const QString& value) { m_settings.set(Settings::dictationHotkey, value); }
QString DictationSettings::readAloudHotkey() const { return m_settings.value(Settings::readAloudHotkey); }
void DictationSettings::setReadAloudHotkey(const QString& value) { m_settings.set(Settings::readAloudHotkey, value); }
QString DictationSettings::stopHotkey() const { return m_settings.value(Settings::stopHotkey); }
void DictationSettings::setStopHotkey(const QString& value) { m_settings.set(Settings::stopHotkey, value); }
bool DictationSettings::autoPunctuation() const { return m_settings.value(Settings::autoPunctuation); }
void DictationSettings::setAutoPunctuation(bool value) { m_settings.set(Settings::autoPunctuation, value); }
QString DictationSettings::selectedLanguage() const { return m_settings.value(Settings::selectedLanguage); }
void DictationSettings::setSelectedLanguage(const QString& value) { m_settings.set(Settings::selectedLanguage, value); }
bool DictationSettings::compactOverlay() const { return m_settings.value(Settings::compactOverlay); }
void DictationSettings::setCompactOverlay(bool value) { m_settings.set(Settings::compactOverlay, value); }
bool DictationSettings::useAppleSpeechFallback() const { return m_settings.value(Settings::useAppleSpeechFallback); }
void DictationSettings::setUseAppleSpeechFallback(bool value) { m_settings.set(Settings::useAppleSpeechFallback, value); }
bool DictationSettings::aiTextEnhancement() const { return m_settings.value(Settings::aiTextEnhancement); }
void DictationSettings::setAiTextEnhancement(bool value) { m_settings.set(Settings::aiTextEnhancement, value); }
QString DictationSettings::aiEnhancementModeRaw() const { return m_settings.value(Settings::aiEnhancementMode); }
void DictationSettings::setAiEnhancementModeRaw(const QString& value) { m_settings.set(Settings::aiEnhancementMode, value); }
QString DictationSettings::dictationModeRaw() const { return m_settings.value(Settings::dictationMode); }
void DictationSettings::setDictationModeRaw(const QString& value) { m_settings.set(Settings::dictationMode, value); }
bool DictationSettings::includeClipboardContext() const { return m_settings.value(Settings::includeClipboardContext); }
void DictationSettings::setIncludeClipboardContext(bool value) { m_settings.set(Settings::includeClipboardContext, value); }
bool DictationSettings::includeSelectedTextContext() const { return m_settings.value(Settings::includeSelectedTextContext); }
void DictationSettings::setIncludeSelectedTextContext(bool value) { m_settings.set(Settings::includeSelectedTextContext, value); }
QString DictationSettings::customDictationPrefix() const { return m_settings.value(Settings::customDictationPrefix); }
void DictationSettings::setCustomDictationPrefix(const QString& value) { m_settings.set(Settings::customDictationPrefix, value); }
bool DictationSettings::commandModeEnabled() const { return m_settings.value(Settings::commandModeEnabled); }
void DictationSettings::setCommandModeEnabled(bool value) { m_settings.set(Settings::commandModeEnabled, value); }
void DictationSettings::setManualCategoryOverride(std::optional<AppCategory> value) { assign(m_manualCategoryOverride, value, &DictationSettings::manualCategoryOverrideChanged); }

AIEnhancementMode DictationSettings::aiEnhancementMode() const
{
    return AIEnhancementModes::fromRawValue(aiEnhancementModeRaw()).value_or(AIEnhancementMode::proofread);
}

#include "moc_DictationSettings.cpp"
