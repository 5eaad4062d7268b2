#include "TextProcessing/TranscriptProcessor.h"

#include "Platform/IcuRegex.h"
#include "Platform/SharedRegistry.h"

#include "TextProcessing/DictionaryManager.h"
#include "TextProcessing/SnippetManager.h"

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
    // The table never changes, so its expressions are built once.
    for (const SpokenPunctuation& row : m_spokenPunctuation) {
        auto re = IcuRegex::compile(QStringLiteral("\\b") + IcuRegex::escape(row.pattern) + QStringLiteral("\\b"), IcuRegex::CaseInsensitive);
        m_patterns.push_back(re ? std::optional<IcuRegex>(*re) : std::nullopt);
    }
    // Obtaining the shared managers creates them (they load their files and start their sync).
    m_dictionaryManager = &DictionaryManager::shared();
    m_snippetManager = &SnippetManager::shared();
}

TranscriptProcessor& TranscriptProcessor::shared()
{
    return SharedRegistry::get<TranscriptProcessor>();
}

QString TranscriptProcessor::replaceSpokenPunctuation(const QString& text) const
{
    QString result = text;
    for (size_t i = 0; i < m_spokenPunctuation.size(); ++i) {
        const SpokenPunctuation& row = m_spokenPunctuation[i];
        // A text without the phrase cannot match it: skip the expression.
        if (!m_patterns[i] || !result.contains(row.pattern, Qt::CaseInsensitive))
            continue;
        result = m_patterns[i]->replaceAll(result, [&](const IcuRegex::Match&) { return row.replacement; });
    }
    return result;
}
