#include "UI/Settings/SettingsTab.h"

#include <QtGlobal>

// The Settings window's own icons (resources/settingsicons.qrc), registered once.
static bool initSettingsIcons()
{
    Q_INIT_RESOURCE(settingsicons);
    return true;
}

namespace {
struct Row {
    SettingsTab tab;
    const char* title;
    const char* icon;
};
const Row kRows[] = {
    {SettingsTab::dictation, "Speech Engine", "waveform.circle.fill"},
    {SettingsTab::hotkeys, "Hotkeys", "keyboard"},
    {SettingsTab::language, "Language", "globe"},
    {SettingsTab::diarization, "Speaker Diarization", "person.2.fill"},
    {SettingsTab::microphone, "Microphone", "mic.fill"},
    {SettingsTab::personalization, "Personalization", "wand.and.stars"},
    {SettingsTab::customPrompts, "Summary Prompts", "bubble.left.and.bubble.right.fill"},
    {SettingsTab::transcriptions, "Transcriptions", "doc.fill"},
    {SettingsTab::tags, "Tags", "tag.fill"},
    {SettingsTab::storage, "Storage", "internaldrive.fill"},
    {SettingsTab::models, "Models", "cpu"},
    {SettingsTab::appearance, "Appearance", "paintbrush.fill"},
    {SettingsTab::readAloud, "Read Aloud", "speaker.wave.2"},
    {SettingsTab::integrations, "Connected Apps", "link"},
    {SettingsTab::permissions, "Permissions", "lock.shield"},
    {SettingsTab::feedback, "Feedback & Support", "bubble.left.fill"},
    {SettingsTab::about, "About", "info.circle.fill"},
    {SettingsTab::autoComplete, "Auto-Complete", "text.cursor"},
    {SettingsTab::extensions, "Extensions", "puzzlepiece.extension"},
    {SettingsTab::meetings, "Meetings", "video"},
    {SettingsTab::advanced, "Advanced", "slider.horizontal.3"},
};
}

namespace SettingsTabs {
const QList<SettingsTab>& all()
{
    static const QList<SettingsTab> tabs = [] {
        QList<SettingsTab> out;
        for (const Row& r : kRows)
            out << r.tab;
        return out;
    }();
    return tabs;
}

QString title(SettingsTab tab) { return QString::fromUtf8(kRows[int(tab)].title); }
QString icon(SettingsTab tab)
{
    ensureIcons();
    return QString::fromLatin1(kRows[int(tab)].icon);
}

void ensureIcons()
{
    static const bool ready = initSettingsIcons();
    (void)ready;
}

std::optional<SettingsTab> fromTitle(const QString& text)
{
    for (const Row& r : kRows)
        if (text == QString::fromUtf8(r.title))
            return r.tab;
    return std::nullopt;
}

const QList<Group>& sidebarGroups()
{
    using T = SettingsTab;
    static const QList<Group> groups{
        {QStringLiteral("Voice & Transcription"), {T::dictation, T::hotkeys, T::language, T::diarization, T::microphone}},
        {QStringLiteral("AI & Enhancement"), {T::personalization, T::autoComplete, T::customPrompts}},
        {QStringLiteral("Recording & Data"), {T::transcriptions, T::tags, T::storage, T::models, T::meetings}},
        {QStringLiteral("Personalization"), {T::appearance, T::readAloud}},
        {QStringLiteral("Support"), {T::integrations, T::extensions, T::permissions, T::advanced, T::feedback, T::about}},
    };
    return groups;
}
}
