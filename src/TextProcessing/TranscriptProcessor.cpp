#include "TextProcessing/TranscriptProcessor.h"

#include "Platform/IcuRegex.h"
#include "Platform/SharedRegistry.h"

#ifdef QUORVEL_HAS_PERSONAL_TEXT_MANAGERS
#include "TextProcessing/DictionaryManager.h"
#include "TextProcessing/SnippetManager.h"
#endif

TranscriptProcessor::TranscriptProcessor()
    : m_spokenPunctuation{
          {QStringLiteral("open parenthesis"), QStringLiteral("(")},
          {QStringLiteral("close parenthesis"), QStringLiteral(")")},
          {QStringLiteral("open bracket"), QStringLiteral("[")},
          {QStringLiteral("close bracket"), QStringLiteral("]")},
          {QStringLiteral("open brace"), QStringLiteral("{")},
          {QStringLiteral("close brace"), QStringLiteral("}")},
          {QStringLiteral("open quote"), QStringLiteral("\"")},
          {QStringLiteral("close quote"), QStringLiteral("\"")},
          {QStringLiteral("new line"), QStringLiteral("\n")},
          {QStringLiteral("new paragraph"), QStringLiteral("\n\n")},
      }
{
#ifdef QUORVEL_HAS_PERSONAL_TEXT_MANAGERS
    // Obtaining the shared managers creates them (they load their files and start their sync).
    m_dictionaryManager = &DictionaryManager::shared();
    m_snippetManager = &SnippetManager::shared();
#endif
}

TranscriptProcessor& TranscriptProcessor::shared()
{
    return SharedRegistry::get<TranscriptProcessor>();
}

QString TranscriptProcessor::replaceSpokenPunctuation(const QString& text) const
{
    QString result = text;
    for (const SpokenPunctuation& row : m_spokenPunctuation) {
        const auto re = IcuRegex::compile(QStringLiteral("\\b") + IcuRegex::escape(row.pattern) + QStringLiteral("\\b"),
                                          IcuRegex::CaseInsensitive);
        if (!re)
            continue;
        result = re->replaceAll(result, [&](const IcuRegex::Match&) { return row.replacement; });
    }
    return result;
}
