#include "Base/AppStateTypes.h"

namespace TranscriptionModes {
QString rawValue(TranscriptionMode mode)
{
    return mode == TranscriptionMode::agent ? QStringLiteral("agent") : QStringLiteral("direct");
}

std::optional<TranscriptionMode> fromRawValue(const QString& raw)
{
    for (auto m : allCases())
        if (rawValue(m) == raw)
            return m;
    return std::nullopt;
}

QList<TranscriptionMode> allCases() { return {TranscriptionMode::direct, TranscriptionMode::agent}; }
}

namespace AIEnhancementModes {
QString rawValue(AIEnhancementMode mode)
{
    switch (mode) {
    case AIEnhancementMode::proofread:
        return QStringLiteral("proofread");
    case AIEnhancementMode::concise:
        return QStringLiteral("concise");
    case AIEnhancementMode::professional:
        return QStringLiteral("professional");
    case AIEnhancementMode::friendly:
        return QStringLiteral("friendly");
    }
    return {};
}

std::optional<AIEnhancementMode> fromRawValue(const QString& raw)
{
    for (auto m : allCases())
        if (rawValue(m) == raw)
            return m;
    return std::nullopt;
}

QList<AIEnhancementMode> allCases()
{
    return {AIEnhancementMode::proofread, AIEnhancementMode::concise, AIEnhancementMode::professional,
            AIEnhancementMode::friendly};
}
}

namespace AppTabs {
namespace {
struct Row {
    AppTab tab;
    const char* title;
    const char* icon;
};
const Row rows[] = {
    {AppTab::dictation, "Dictation", "mic.fill"},
    {AppTab::autoComplete, "Autocomplete", "text.cursor"},
    {AppTab::readAloud, "Read Aloud", "speaker.wave.2.fill"},
    {AppTab::documents, "Documents", "doc.text.fill"},
    {AppTab::notes, "Notes", "note.text"},
    {AppTab::canvas, "Canvas", "rectangle.3.group.fill"},
    {AppTab::voiceDesign, "Voice Design", "wand.and.stars"},
    {AppTab::subtitles, "Subtitles", "captions.bubble.fill"},
    {AppTab::meetings, "Meetings", "video.fill"},
    {AppTab::projects, "Projects", "folder.fill"},
    {AppTab::library, "Library", "tray.full.fill"},
    {AppTab::dictionary, "Dictionary", "character.book.closed.fill"},
    {AppTab::snippets, "Snippets", "text.insert"},
    {AppTab::extensions, "Extensions", "puzzlepiece.extension.fill"},
    {AppTab::models, "Models", "square.stack.3d.down.right.fill"},
    {AppTab::documentation, "Help", "book.fill"},
    {AppTab::iphoneApp, "iPhone App", "iphone"},
};
}

QString title(AppTab tab)
{
    for (const auto& r : rows)
        if (r.tab == tab)
            return QString::fromUtf8(r.title);
    return {};
}

QString icon(AppTab tab)
{
    for (const auto& r : rows)
        if (r.tab == tab)
            return QString::fromUtf8(r.icon);
    return {};
}

std::optional<AppTab> fromTitle(const QString& title)
{
    for (const auto& r : rows)
        if (title == QLatin1String(r.title))
            return r.tab;
    return std::nullopt;
}

QList<AppTab> allCases()
{
    QList<AppTab> all;
    for (const auto& r : rows)
        all << r.tab;
    return all;
}
}
