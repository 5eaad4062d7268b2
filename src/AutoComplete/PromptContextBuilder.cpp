#include "AutoComplete/PromptContextBuilder.h"

#include "AutoComplete/AutoCompleteLog.h"
#include "AutoComplete/SuggestionCleaner.h"
#include "AutoComplete/SuggestionTextChecks.h"
#include "AutoComplete/TerminalChromeFilters.h"
#include "Platform/Clock.h"

using namespace SuggestionTextChecks;

namespace {
template <class T>
T ask(const std::function<T()>& f, T fallback = T())
{
    return f ? f() : fallback;
}
}

PromptContextBuilder::PromptContextBuilder(Dependencies sources, Clock& clock) : m_sources(std::move(sources)), m_clock(clock) {}

QString PromptContextBuilder::activityLine(const std::optional<QString>& bundleId, const std::optional<QString>& screenText)
{
    QString appName = ask(m_sources.frontAppName);
    if (appName.isEmpty())
        appName = QStringLiteral("this app");
    std::optional<QString> label;
    if (const auto url = ask(m_sources.browserUrl))
        label = PromptContextRules::labelForUrl(*url);
    if (!label)
        if (const auto title = ask(m_sources.focusedWindowTitle))
            label = PromptContextRules::labelForWindowTitle(*title);
    return PromptContextRules::activityLine(appName, label.value_or(QString()), bundleId.value_or(QString()).toLower(),
                                            screenText);
}

PromptEntityLists PromptContextBuilder::extracted(const QStringList& texts, int limit)
{
    // The on-screen text is read once per field and kept: while it and the clipboard text stay
    // the same, so do their names.
    if (limit != m_extractedLimit || texts != m_extractedTexts) {
        m_extractedNames = m_sources.extractEntities(texts, limit);
        m_extractedTexts = texts;
        m_extractedLimit = limit;
    }
    return m_extractedNames;
}

PromptContext PromptContextBuilder::build(const QString& before, const std::optional<QString>& bundleId)
{
    const double totalStart = m_clock.monotonicSeconds();
    const auto msSince = [&](double start) { return (m_clock.monotonicSeconds() - start) * 1000.0; };
    QStringList blocks;

    QStringList writer;
    if (const QString name = trimmed(ask(m_sources.userName)); !name.isEmpty())
        writer << QStringLiteral("Name: ") + name;
    if (const QString about = trimmed(ask(m_sources.globalUserContext)); !about.isEmpty())
        writer << about;
    if (!writer.isEmpty())
        blocks << QStringLiteral("About the writer:\n") + writer.join(QLatin1Char('\n'));

    if (const auto field = ask(m_sources.fieldIdentity))
        blocks << QStringLiteral("The user is typing in: ") + *field;

    QStringList instructions;
    if (const QString general = trimmed(ask(m_sources.aiCustomInstructions)); !general.isEmpty())
        instructions << QStringLiteral("General: ") + general;
    if (bundleId && m_sources.appInstructions)
        if (const auto app = m_sources.appInstructions(*bundleId); app && !trimmed(*app).isEmpty())
            instructions << QStringLiteral("For this app: ") + trimmed(*app);
    if (!instructions.isEmpty())
        blocks << QStringLiteral("Custom instructions (follow these for tone and content; they never change the output "
                                 "format):\n")
                + instructions.join(QLatin1Char('\n'));

    const double backgroundStart = m_clock.monotonicSeconds();
    std::optional<QString> screenText;
    QStringList entitySources;
    if (const auto ax = ask(m_sources.axContentContext)) {
        const QString filtered = TerminalChromeFilters::filterTerminalChrome(*ax);
        bool letter = false;
        for (const char32_t c : scalars(filtered))
            letter = letter || isLetter(c);
        if (letter)
            if (const auto kept = SuggestionCleaner::filterOnScreenText(filtered, before)) {
                const QString text = firstCharacters(*kept, 1200);
                AutoCompleteLog::log(QStringLiteral("Auto-complete: on-screen context from accessibility (%1 chars)").arg(scalars(text).size()));
                blocks << QStringLiteral("On screen:\n") + text;
                screenText = text;
                entitySources << text;
            }
    }
    if (!screenText) {
        if (const auto ocr = ask(m_sources.screenOCRContext)) {
            AutoCompleteLog::log(QStringLiteral("Auto-complete: on-screen context from OCR (%1 chars)").arg(scalars(*ocr).size()));
            if (const auto kept = SuggestionCleaner::filterOnScreenText(*ocr, before)) {
                const QString text = firstCharacters(*kept, 800);
                AutoCompleteLog::log(QStringLiteral("Auto-complete: OCR context after removing the typing (%1 chars)").arg(scalars(text).size()));
                blocks << QStringLiteral("On screen:\n") + text;
                screenText = text;
            } else {
                AutoCompleteLog::log(QStringLiteral("Auto-complete (OCR after-strip): dropped (only contained the user's own typing)"));
            }
        }
    }
    if (!screenText)
        AutoCompleteLog::log(QStringLiteral("Auto-complete: no background context (AX + OCR both unavailable)"));
    const double backgroundMs = msSince(backgroundStart);

    const double activityStart = m_clock.monotonicSeconds();
    const QString activity = QStringLiteral("Right now: ") + activityLine(bundleId, screenText);
    const double activityMs = msSince(activityStart);
    qsizetype onScreenAt = -1;
    for (qsizetype i = 0; i < blocks.size() && onScreenAt < 0; ++i)
        if (blocks[i].startsWith(QStringLiteral("On screen:")))
            onScreenAt = i;
    blocks.insert(onScreenAt < 0 ? blocks.size() : onScreenAt, activity);

    if (const auto clip = ask(m_sources.clipboardContext)) {
        if (const auto kept = PromptContextRules::relevantClipboard(*clip, before)) {
            AutoCompleteLog::log(QStringLiteral("Auto-complete: clipboard context used (%1 chars)").arg(scalars(*kept).size()));
            blocks << QStringLiteral("Recently copied:\n") + *kept;
            entitySources << *kept;
        } else {
            AutoCompleteLog::log(QStringLiteral("Auto-complete: clipboard present but shares no tokens with typing \u2014 dropped"));
        }
    }

    const double followingStart = m_clock.monotonicSeconds();
    QString after;
    if (m_sources.captureTextAfterCursor)
        if (const auto following = m_sources.captureTextAfterCursor(400))
            after = firstCharacters(trimmed(*following), 400);
    const double followingMs = msSince(followingStart);

    const double entitiesStart = m_clock.monotonicSeconds();
    const PromptEntityLists extracted = entitySources.isEmpty() || !m_sources.extractEntities
        ? PromptEntityLists{}
        : this->extracted(entitySources, 5);
    const PromptEntityLists learned = m_sources.learnedEntities ? m_sources.learnedEntities(bundleId, 5) : PromptEntityLists{};
    const PromptEntityLists mentioned = PromptContextRules::mentionedEntities(learned, before, screenText);
    const QString names = PromptContextRules::knownNamesLine(PromptContextRules::mergeEntities(extracted, mentioned));
    if (!names.isEmpty())
        blocks << names;
    const double entitiesMs = msSince(entitiesStart);

    const double totalMs = msSince(totalStart);
    AutoCompleteLog::log(QStringLiteral("Auto-complete timing [context]: background(AX/OCR)=%1ms intent/url=%2ms following=%3ms "
                                        "entities=%4ms \u2014 total context=%5ms")
                             .arg(backgroundMs, 0, 'f', 0)
                             .arg(activityMs, 0, 'f', 0)
                             .arg(followingMs, 0, 'f', 0)
                             .arg(entitiesMs, 0, 'f', 0)
                             .arg(totalMs, 0, 'f', 0));
    if (totalMs > 200)
        AutoCompleteLog::log(QStringLiteral("Auto-complete: context capture took %1ms on main \u2014 may delay native typing "
                                            "system-wide")
                                 .arg(totalMs, 0, 'f', 0),
                             AutoCompleteLog::Level::warning);
    return PromptContext{blocks.join(QStringLiteral("\n\n")), before, after};
}
