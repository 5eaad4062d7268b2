#pragma once
// Gathers the context blocks a prompt carries in front of the user's text: the writer, the
// field, the user's instructions (general and for this app), what the user is doing right now,
// the text on screen (accessibility first, else a screen reading), a recent relevant copy and
// the names the user writes about; plus the text after the caret. Every missing source only
// removes its own block. Logs lengths and timings, never the texts.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "AutoComplete/PromptContext.h"

class Clock;

class PromptContextBuilder {
public:
    struct Dependencies {
        std::function<QString()> userName;
        std::function<QString()> globalUserContext;
        std::function<QString()> aiCustomInstructions;
        /// The app's own instructions (the user's, else the built-in ones).
        std::function<std::optional<QString>(const QString& bundleId)> appInstructions;
        std::function<std::optional<QString>()> fieldIdentity;
        std::function<std::optional<QString>()> axContentContext;
        std::function<std::optional<QString>()> screenOCRContext;
        std::function<std::optional<QString>()> clipboardContext;
        std::function<std::optional<QString>(int maxLength)> captureTextAfterCursor;
        /// The front app's name ("" when none).
        std::function<QString()> frontAppName;
        /// The front browser's page address, when the front app is a supported browser.
        std::function<std::optional<QString>()> browserUrl;
        std::function<std::optional<QString>()> focusedWindowTitle;
        /// A function of its arguments only: the same texts give the same names (so the names of
        /// texts that did not change since the last request are not extracted again).
        std::function<PromptEntityLists(const QStringList& texts, int limit)> extractEntities;
        std::function<PromptEntityLists(const std::optional<QString>& bundleId, int limit)> learnedEntities;
    };

    PromptContextBuilder(Dependencies sources, Clock& clock);
    PromptContext build(const QString& before, const std::optional<QString>& bundleId);
    /// The activity line of the front app and the screen text.
    QString activityLine(const std::optional<QString>& bundleId, const std::optional<QString>& screenText);

private:
    PromptEntityLists extracted(const QStringList& texts, int limit);
    Dependencies m_sources;
    /// The last extraction: its texts, limit and names.
    QStringList m_extractedTexts;
    int m_extractedLimit = -1;
    PromptEntityLists m_extractedNames;
    Clock& m_clock;
};
