#include "State/AutoCompleteState.h"

#include "AutoComplete/SettingsTable.h"
#include "Models/SettingsTable.h"
#include "Platform/DesktopSession.h"
#include "Platform/JsonCodec.h"

#include <QJsonArray>
#include <QSet>

AutoCompleteState::AutoCompleteState(SettingsStore& settings, QObject* parent)
    : StateObject(settings, parent)
    , m_unavailableReason(unavailableReasonFor(DesktopSession::current().isWayland()))
{
    followSettings(settingsTable());
}

QString AutoCompleteState::unavailableReasonFor(bool waylandSession)
{
    if (!waylandSession)
        return {};
    return QStringLiteral("Autocomplete needs the keys you type in other apps and where their text cursor is on screen. Wayland desktops "
                          "(GNOME, KDE Plasma, sway) give neither to other apps, so autocomplete is off in this session. It works when "
                          "you log in to an X11 session.");
}

void AutoCompleteState::setUnavailableReason(const QString& reason)
{
    assign(m_unavailableReason, reason, &AutoCompleteState::unavailableReasonChanged);
}

const QList<StateObject::SettingDefinition>& AutoCompleteState::settingsTable()
{
    static const QList<SettingDefinition> table = {
        row("autoCompleteEnabled", Settings::autoCompleteEnabled, &AutoCompleteState::autoCompleteEnabledChanged),
        row("autoCompleteEnabledConfirmed", Settings::autoCompleteEnabledConfirmed, &AutoCompleteState::autoCompleteEnabledConfirmedChanged),
        row("autoCompleteDelay", Settings::autoCompleteDelay, &AutoCompleteState::autoCompleteDelayChanged),
        row("autoCompleteDuringDictation", Settings::autoCompleteDuringDictation, &AutoCompleteState::autoCompleteDuringDictationChanged),
        row("autoCompleteIncludeTrailingSpace", Settings::autoCompleteIncludeTrailingSpace, &AutoCompleteState::autoCompleteIncludeTrailingSpaceChanged),
        row("autoCompleteMaxWords", Settings::autoCompleteMaxWords, &AutoCompleteState::autoCompleteMaxWordsChanged),
        row("autoCompleteCustomInstructions", Settings::autoCompleteCustomInstructions, &AutoCompleteState::autoCompleteCustomInstructionsChanged),
        row("autoCompleteExcludedAppBundleIdsJSON", Settings::autoCompleteExcludedAppBundleIdsJSON, &AutoCompleteState::autoCompleteExcludedAppBundleIdsJSONChanged),
        row("autoCompleteUseClipboard", Settings::autoCompleteUseClipboard, &AutoCompleteState::autoCompleteUseClipboardChanged),
        row("autoCompleteUseScreenOCR", Settings::autoCompleteUseScreenOCR, &AutoCompleteState::autoCompleteUseScreenOCRChanged),
        row("autoCompleteEmojiEnabled", Settings::autoCompleteEmojiEnabled, &AutoCompleteState::autoCompleteEmojiEnabledChanged),
        row("autoCompleteAllowMidLine", Settings::autoCompleteAllowMidLine, &AutoCompleteState::autoCompleteAllowMidLineChanged),
        row("autoCompleteMultiLine", Settings::autoCompleteMultiLine, &AutoCompleteState::autoCompleteMultiLineChanged),
    };
    return table;
}

void AutoCompleteState::setIsAutoCompleteActive(bool value) { assign(m_isAutoCompleteActive, value, &AutoCompleteState::isAutoCompleteActiveChanged); }
void AutoCompleteState::setCurrentAutoCompleteSuggestion(const QString& value) { assign(m_currentAutoCompleteSuggestion, value, &AutoCompleteState::currentAutoCompleteSuggestionChanged); }
void AutoCompleteState::setAutoCompleteCursorPosition(const QPointF& value) { assign(m_autoCompleteCursorPosition, value, &AutoCompleteState::autoCompleteCursorPositionChanged); }
bool AutoCompleteState::autoCompleteEnabled() const { return m_settings.value(Settings::autoCompleteEnabled); }
void AutoCompleteState::setAutoCompleteEnabled(bool value) { m_settings.set(Settings::autoCompleteEnabled, value); }
bool AutoCompleteState::autoCompleteEnabledConfirmed() const { return m_settings.value(Settings::autoCompleteEnabledConfirmed); }
void AutoCompleteState::setAutoCompleteEnabledConfirmed(bool value) { m_settings.set(Settings::autoCompleteEnabledConfirmed, value); }
double AutoCompleteState::autoCompleteDelay() const { return m_settings.value(Settings::autoCompleteDelay); }
void AutoCompleteState::setAutoCompleteDelay(double value) { m_settings.set(Settings::autoCompleteDelay, value); }
bool AutoCompleteState::autoCompleteDuringDictation() const { return m_settings.value(Settings::autoCompleteDuringDictation); }
void AutoCompleteState::setAutoCompleteDuringDictation(bool value) { m_settings.set(Settings::autoCompleteDuringDictation, value); }
bool AutoCompleteState::autoCompleteIncludeTrailingSpace() const { return m_settings.value(Settings::autoCompleteIncludeTrailingSpace); }
void AutoCompleteState::setAutoCompleteIncludeTrailingSpace(bool value) { m_settings.set(Settings::autoCompleteIncludeTrailingSpace, value); }
int AutoCompleteState::autoCompleteMaxWords() const { return m_settings.value(Settings::autoCompleteMaxWords); }
void AutoCompleteState::setAutoCompleteMaxWords(int value) { m_settings.set(Settings::autoCompleteMaxWords, value); }
QString AutoCompleteState::autoCompleteCustomInstructions() const { return m_settings.value(Settings::autoCompleteCustomInstructions); }
void AutoCompleteState::setAutoCompleteCustomInstructions(const QString& value) { m_settings.set(Settings::autoCompleteCustomInstructions, value); }
QString AutoCompleteState::autoCompleteExcludedAppBundleIdsJSON() const { return m_settings.value(Settings::autoCompleteExcludedAppBundleIdsJSON); }
void AutoCompleteState::setAutoCompleteExcludedAppBundleIdsJSON(const QString& value) { m_settings.set(Settings::autoCompleteExcludedAppBundleIdsJSON, value); }
bool AutoCompleteState::autoCompleteUseClipboard() const { return m_settings.value(Settings::autoCompleteUseClipboard); }
void AutoCompleteState::setAutoCompleteUseClipboard(bool value) { m_settings.set(Settings::autoCompleteUseClipboard, value); }
bool AutoCompleteState::autoCompleteUseScreenOCR() const { return m_settings.value(Settings::autoCompleteUseScreenOCR); }
void AutoCompleteState::setAutoCompleteUseScreenOCR(bool value) { m_settings.set(Settings::autoCompleteUseScreenOCR, value); }
bool AutoCompleteState::autoCompleteEmojiEnabled() const { return m_settings.value(Settings::autoCompleteEmojiEnabled); }
void AutoCompleteState::setAutoCompleteEmojiEnabled(bool value) { m_settings.set(Settings::autoCompleteEmojiEnabled, value); }
bool AutoCompleteState::autoCompleteAllowMidLine() const { return m_settings.value(Settings::autoCompleteAllowMidLine); }
void AutoCompleteState::setAutoCompleteAllowMidLine(bool value) { m_settings.set(Settings::autoCompleteAllowMidLine, value); }
bool AutoCompleteState::autoCompleteMultiLine() const { return m_settings.value(Settings::autoCompleteMultiLine); }
void AutoCompleteState::setAutoCompleteMultiLine(bool value) { m_settings.set(Settings::autoCompleteMultiLine, value); }

QStringList AutoCompleteState::autoCompleteExcludedAppBundleIds() const
{
    const auto array = JsonCodec::decodeArray(autoCompleteExcludedAppBundleIdsJSON().toUtf8());
    if (!array)
        return {};
    QStringList ids;
    for (const QJsonValue& v : *array) {
        if (!v.isString())
            return {};
        ids << v.toString();
    }
    return ids;
}

void AutoCompleteState::setAutoCompleteExcludedAppBundleIds(const QStringList& ids)
{
    QStringList unique;
    QSet<QString> seen;
    for (const QString& id : ids) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        unique << id;
    }
    setAutoCompleteExcludedAppBundleIdsJSON(QString::fromUtf8(JsonCodec::encode(QJsonArray::fromStringList(unique))));
}

#include "moc_AutoCompleteState.cpp"
