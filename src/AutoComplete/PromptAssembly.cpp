#include "AutoComplete/PromptAssembly.h"

#include "AutoComplete/SuggestionTextChecks.h"

#include <QLocale>
#include <unicode/locid.h>
#include <unicode/uloc.h>

using namespace SuggestionTextChecks;

namespace PromptAssembly {

int tokenLimit(int maxWords) { return std::max(0, maxWords) * 3 + 5; }

LlamaModel::Sampling sampling(int maxWords)
{
    LlamaModel::Sampling s;
    s.maxTokens = tokenLimit(maxWords);
    s.topK = 20;
    s.temperature = 0.1f;
    s.topP = 0.7f;
    s.minP = 0.08f;
    s.repeatPenalty = 1.05f;
    return s;
}

QString languageName(const QString& languageCode)
{
    const QByteArray code = languageCode.toUtf8();
    const auto nameIn = [&](const QByteArray& display) -> QString {
        UChar buffer[128];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = uloc_getDisplayLanguage(code.constData(), display.constData(), buffer, 128, &status);
        // ICU answers the code itself (with a warning) when it has no name for it.
        if (U_FAILURE(status) || n <= 0 || status == U_USING_DEFAULT_WARNING)
            return {};
        const QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), n);
        return name == languageCode ? QString() : name;
    };
    QString name = nameIn(QLocale().name().toUtf8());
    if (name.isEmpty()) // the C locale names nothing: English names then
        name = nameIn(QByteArrayLiteral("en"));
    return name.isEmpty() ? languageCode : name;
}

QString currentLanguageCode()
{
    const QString name = QLocale().name();
    const QString code = name.section(QLatin1Char('_'), 0, 0);
    if (code.isEmpty() || code == QLatin1String("C"))
        return QStringLiteral("en");
    return code;
}

namespace {
QString exampleLine(const QString& draft, const QString& continuation)
{
    return QStringLiteral("\"%1\" \u2192 \"%2\"").arg(draft, continuation);
}
}

QString exampleBlock(AppKind kind)
{
    QStringList lines{QStringLiteral("Examples \u2014 continue the draft, never restart, greet, or answer:")};
    const QString followUp = exampleLine(QStringLiteral("I just wanted to follow up on the"),
                                         QStringLiteral("proposal we discussed last week."));
    const QString thanks = exampleLine(QStringLiteral("Thanks Sarah \u2014 I'll review the"),
                                       QStringLiteral("draft and send notes tomorrow."));
    const QString total = exampleLine(QStringLiteral("def total(items): return"), QStringLiteral("sum(i.price for i in items)"));
    switch (kind) {
    case AppKind::code:
        lines << total
              << exampleLine(QStringLiteral("for i in range(len(items)):"), QStringLiteral("\\n    process(items[i])"));
        break;
    case AppKind::mail: lines << followUp << thanks; break;
    case AppKind::chat:
        lines << exampleLine(QStringLiteral("sounds good, I'll ping you"), QStringLiteral("when it's ready"))
              << exampleLine(QStringLiteral("on my way, be there in"), QStringLiteral("10 min"));
        break;
    case AppKind::other: lines << followUp << thanks << total; break;
    }
    lines << QStringLiteral("(The quotes and arrow mark the examples only \u2014 output just the continuation text.)");
    return lines.join(QLatin1Char('\n'));
}

QString FillInMiddle::display() const
{
    return QStringLiteral("[FIM PREFIX]\n") + prefix + QStringLiteral("\n[FIM SUFFIX]\n") + suffix;
}

FillInMiddle fillInMiddle(const PromptContext& context, const QString& languageCode)
{
    FillInMiddle f;
    if (!context.notes.isEmpty())
        f.prefix = context.notes + QStringLiteral("\n\n");
    if (languageCode != QLatin1String("en"))
        f.prefix += QStringLiteral("[Continue in ") + languageName(languageCode) + QStringLiteral("]\n");
    f.prefix += trimTrailingSpacesAndTabs(context.before);
    f.suffix = context.after;
    return f;
}

QString Chat::display(const QString& untrimmedBefore) const
{
    return QStringLiteral("[SYSTEM]\n") + system + QStringLiteral("\n\n[USER]\n") + user
        + QStringLiteral("\n\n[ASSISTANT-PREFILL]\n") + untrimmedBefore;
}

Chat chat(const PromptContext& context, const QString& languageCode, bool small, const std::optional<QString>& bundleId)
{
    const QString language = languageCode == QLatin1String("en")
        ? QString()
        : QStringLiteral(" Write in ") + languageName(languageCode) + QLatin1Char('.');
    Chat c;
    QStringList user;
    if (small) {
        c.system = QStringLiteral("Continue the user's text from where it stops, in their voice. Output only the next few "
                                  "words to insert \u2014 no quotes, no explanation, do not restate their text.")
            + language;
        if (!context.after.isEmpty())
            user << QStringLiteral("Text right after the cursor (lead into it, don't repeat it):\n") + context.after;
        user << QStringLiteral("Continue:");
        c.tag = QStringLiteral("-slim");
    } else {
        c.system = QStringLiteral(
                       "You are an inline autocomplete engine embedded in the user's app. Continue the user's text from "
                       "exactly where it stops, as if you were them. Output ONLY the next few words/sentence that should be "
                       "inserted \u2014 no preamble, no quotes, no restating what they already wrote, no explanations. Use the "
                       "on-screen text, field, and context notes to make the continuation specific: pick up the right names, "
                       "answer the right question, match what the user is responding to \u2014 but never copy or repeat that "
                       "text verbatim; write new words that continue the user's own draft.\n"
                       "Write in the writer's voice: apply their profile and instructions from the context to tone and "
                       "content. They shape WHAT you write, never the output format above.")
            + language + QStringLiteral("\n\n") + exampleBlock(PromptContextRules::appKind(bundleId));
        if (!context.notes.isEmpty())
            user << context.notes;
        if (!context.after.isEmpty())
            user << QStringLiteral("Text immediately AFTER the cursor (your continuation must lead into this, do not "
                                   "repeat it):\n")
                    + context.after;
        user << QStringLiteral("Continue the text below from where it stops:");
    }
    c.user = user.join(QStringLiteral("\n\n"));
    c.prefill = trimTrailingSpacesAndTabs(context.before);
    return c;
}

QString plainContinuation(const QString& notes, const QString& before)
{
    QString prompt = QStringLiteral("The following is text a person is writing on their computer, shown with what is on "
                                    "their screen.\n\n");
    if (!notes.isEmpty())
        prompt += notes + QStringLiteral("\n\n");
    prompt += QStringLiteral("Their text so far:\n") + trimTrailingSpacesAndTabs(before);
    return prompt;
}

QString learnedExamples(const QStringList& recentSamples, int maxWords)
{
    if (recentSamples.size() <= 2)
        return {};
    QStringList examples;
    for (const QString& sample : recentSamples.mid(0, 2)) {
        const QStringList words = sample.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() < 4)
            continue;
        const int headCount = int(words.size()) * 3 / 5;
        const QStringList tail = words.mid(headCount);
        examples << QStringLiteral("\"%1\" \u2192 \"%2\"")
                        .arg(words.mid(0, headCount).join(QLatin1Char(' ')),
                             tail.mid(0, std::max(0, maxWords)).join(QLatin1Char(' ')));
    }
    if (examples.isEmpty())
        return {};
    return QStringLiteral("Examples: ") + examples.join(QStringLiteral(" | "));
}

QString onDeviceInstructions(const QString& languageCode, const QString& styleSummary, const QString& customInstructions,
                             const QString& learned)
{
    QStringList lines{
        QStringLiteral("You complete partially-typed text. The user is the author; you write the next few words they "
                       "would type, in their voice."),
        QStringLiteral("Output the continuation only: no greeting, no sign-off, no quotes, no markdown, no labels, no "
                       "explanation."),
        QStringLiteral("Continue from immediately after the existing text. Never repeat or restate what the user already "
                       "wrote, and never copy text that appears after the cursor."),
        QStringLiteral("Match the existing language, register, casing, and punctuation, and continue the current sentence "
                       "or thought rather than restarting it.")
            + (languageCode == QLatin1String("en") ? QString()
                                                   : QStringLiteral(" Continue in ") + languageName(languageCode) + QLatin1Char('.'))};
    const QString custom = trimmed(customInstructions);
    if (!styleSummary.isEmpty() || !custom.isEmpty()) {
        lines << QStringLiteral("Style preferences (apply only when they fit the continuation naturally; never break the "
                                "rules above):");
        if (!styleSummary.isEmpty())
            lines << QStringLiteral("- ") + styleSummary;
        if (!custom.isEmpty())
            lines << QStringLiteral("- ") + custom;
    }
    lines << (learned.isEmpty() ? exampleBlock(AppKind::other) : learned);
    return lines.join(QLatin1Char('\n'));
}

QString onDevicePrompt(const QString& before, const std::optional<QString>& bundleId, int maxWords)
{
    QStringList lines;
    switch (PromptContextRules::appKind(bundleId)) {
    case AppKind::mail:
        lines << QStringLiteral("The user is writing an email, so keep the same register and finish the current thought.");
        break;
    case AppKind::code: lines << QStringLiteral("The user is writing code, so the continuation should be code, not prose."); break;
    case AppKind::chat: lines << QStringLiteral("The user is in a chat app, so keep the continuation short and informal."); break;
    case AppKind::other: break;
    }
    lines << QStringLiteral("Text before the cursor:") << trimTrailingSpacesAndTabs(before) << QString()
          << QStringLiteral("Write only the next 1-%1 words to insert at the cursor. Do not repeat any of the text above.")
                 .arg(maxWords);
    return lines.join(QLatin1Char('\n'));
}

QString promptBuiltLine(const QString& text)
{
    return QStringLiteral("Auto-complete prompt built (%1 chars)").arg(scalars(text).size());
}

}
