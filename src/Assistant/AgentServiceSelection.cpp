// Requests about selected text: told apart by what they ask (formatting, a rewrite, a question)
// and answered by the model in the user's tone.

#include "Assistant/AgentService.h"

#include "Base/DebugConsole.h"
#include "Assistant/AppAutomationService.h"
#include "Assistant/AssistantLLM.h"
#include "Assistant/ShellCommandRunner.h"
#include "Dictation/DictationEngine.h"
#include "Models/LlamaContainerCache.h"
#include "Models/LlamaModel.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Assistant/SettingsTable.h"
#include "Platform/SharedRegistry.h"
#include "System/CommandModeHandler.h"
#include "System/TextAccessibilityHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <cmath>
#include <QtConcurrent/QtConcurrentRun>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using Level = DebugConsole::LogLevel;

// ---- selected text ---------------------------------------------------------------------------------

bool AgentService::isVisualFormattingRequest(const QString& request)
{
    static const QRegularExpression pattern(QStringLiteral(
        "\\b(font size|font colou?r|bigger font|smaller font|change the font|bold|italic|underline|headings?|heading \\d|"
        "(text |font )?colou?r (it |this )?(red|blue|green|yellow|black|white|orange|purple)|make it (red|blue|green|yellow|orange|purple)|highlight)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(request).hasMatch();
}

QString AgentService::classifySelectedTextRequest(const QString& request)
{
    const QString lower = request.toLower();
    struct Rule {
        const char* kind;
        QStringList phrases;
    };
    static const std::vector<Rule> rules = {
        {"proofread", {"proofread", "fix grammar", "fix the grammar", "check spelling", "fix spelling", "fix typos"}},
        {"reply", {"write a reply", "reply", "respond"}},
        {"compose", {"write an email", "as an email", "draft based on", "draft an email", "compose"}},
        {"key_points", {"key points", "main points", "bullet points"}},
        {"summarize", {"summarize", "summarise", "summary", "tldr", "tl;dr", "gist"}},
        {"list", {"make a list", "convert to bullets", "as a list", "into a list"}},
        {"table", {"make a table", "tabulate", "as a table", "into a table"}},
        {"friendly", {"friendly", "friendlier", "more casual", "casual", "warmer"}},
        {"professional", {"professional", "more formal", "formal"}},
        {"concise", {"more concise", "concise"}},
        {"shorter", {"shorter", "shorten", "trim it", "cut it down"}},
        {"longer", {"longer", "expand", "more detail", "elaborate"}},
        {"translate", {"translate"}},
        {"simplify", {"simplify", "simpler", "plain english"}},
        {"explain", {"explain", "what does this mean", "what does it mean"}},
        {"continue", {"continue", "keep writing", "finish this"}},
        {"extract", {"extract", "pull out"}},
        {"rewrite", {"rewrite", "rephrase", "paraphrase", "make it better", "improve", "polish"}},
    };
    for (const Rule& rule : rules)
        for (const QString& phrase : rule.phrases)
            if (lower.contains(phrase))
                return QString::fromLatin1(rule.kind);
    static const QRegularExpression language(QStringLiteral("^\\s*(in|into|to) (spanish|french|german|italian|portuguese|dutch|japanese|chinese|korean|russian|arabic|english|polish|swedish|turkish|hindi)\\b"));
    if (language.match(lower).hasMatch())
        return QStringLiteral("translate");
    static const QRegularExpression question(QStringLiteral("^\\s*(what|who|when|where|why|how|which|is|are|does|do|can|did)\\b|\\?\\s*$"));
    if (question.match(lower).hasMatch())
        return QStringLiteral("answer");
    return QStringLiteral("custom");
}

void AgentService::handleSelectedTextRequest(const QString& request, const QString& selectedText, TonePreference tone,
                                             std::function<void(std::optional<SelectedTextResult>)> done)
{
    const QString trimmed = request.trimmed();
    if (trimmed.isEmpty() || m_utility.handles(trimmed) || m_env.isSystemCommand(trimmed) || shellRequest(trimmed))
        return done(std::nullopt);
    if (isVisualFormattingRequest(trimmed)) {
        log(QStringLiteral("Agent: visual formatting is not possible through dictation"), int(Level::info));
        return done(SelectedTextResult{QStringLiteral("Formatting such as fonts, colours, bold, italic, underline and headings can't be "
                                                      "changed by voice: I can only change the words. Use your app's formatting tools for that."),
                                       QStringLiteral("unsupported")});
    }
    const QString kind = classifySelectedTextRequest(trimmed);
    if (noModelConfigured()) {
        // The general agent mode that follows shows the model picker and says why.
        log(QStringLiteral("Agent: no language model for a selected-text request"), int(Level::info));
        return done(std::nullopt);
    }
    static const QHash<QString, QString> tasks = {
        {"proofread", "Correct spelling, grammar and punctuation; keep the wording otherwise."},
        {"rewrite", "Rewrite the text so it reads better, keeping its meaning."},
        {"summarize", "Summarize the text in a few sentences."},
        {"key_points", "List the key points of the text as short bullet points."},
        {"list", "Turn the text into a bulleted list."},
        {"table", "Turn the text into a plain-text table."},
        {"friendly", "Rewrite the text in a friendly, warm tone."},
        {"professional", "Rewrite the text in a professional tone."},
        {"concise", "Make the text more concise."},
        {"shorter", "Make the text shorter, keeping what matters."},
        {"longer", "Make the text longer with more detail."},
        {"translate", "Translate the text as the request asks."},
        {"explain", "Explain what the text means in plain words."},
        {"simplify", "Rewrite the text in simpler words."},
        {"compose", "Write the message the request asks for, based on the text."},
        {"reply", "Write a reply to the text."},
        {"continue", "Continue the text in the same style."},
        {"extract", "Extract what the request asks for from the text."},
        {"answer", "Answer the question about the text."},
        {"custom", "Do what the request asks with the text."},
    };
    const QString instructions = tasks.value(kind) + QStringLiteral(" Tone: ") + displayName(tone)
        + QStringLiteral(". Answer with the resulting text only, without comments or quotation marks.");
    const QString input = QStringLiteral("Request: %1\n\nText:\n%2").arg(trimmed, selectedText);
    QPointer<AgentService> self(this);
    generate(instructions, input, [self, kind, done](std::optional<QString> answer) {
        if (!self)
            return;
        if (!answer || answer->trimmed().isEmpty()) {
            self->log(QStringLiteral("Agent: LLM returned empty response"), int(Level::warning));
            return done(std::nullopt);
        }
        done(SelectedTextResult{answer->trimmed(), kind});
    }, [done] { done(std::nullopt); });
}
