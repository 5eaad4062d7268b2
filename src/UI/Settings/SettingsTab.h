#pragma once
// The Settings window's tabs: 21 of them, each known by its title (the text of its sidebar
// row), all listed in the sidebar in five groups. Meetings, Extensions and Advanced have rows
// too: nothing else in the app leads to them.

#include <QList>
#include <QString>
#include <optional>

enum class SettingsTab {
    dictation, hotkeys, language, diarization, microphone, personalization, customPrompts, transcriptions, tags, storage,
    models, appearance, readAloud, integrations, permissions, feedback, about, autoComplete, extensions, meetings, advanced
};

namespace SettingsTabs {
/// Every tab in declaration order.
const QList<SettingsTab>& all();
QString title(SettingsTab tab);
/// The icon's symbol name (see App/Base/Icons).
QString icon(SettingsTab tab);
/// Registers the Settings window's icons with Icons (done by `icon` too).
void ensureIcons();
/// The tab whose title is exactly `title` (case-sensitive); none for any other text.
std::optional<SettingsTab> fromTitle(const QString& title);

struct Group {
    QString title;
    QList<SettingsTab> tabs;
};
/// The sidebar's groups, top to bottom.
const QList<Group>& sidebarGroups();
}
