#pragma once
// The personal, rule-based steps of every dictation in one shared object: spoken brackets,
// braces, quotes and line breaks become characters, and it holds the shared dictionary and
// snippet managers that the text pipeline applies right after (corrections, then voice
// triggers).

#include "Platform/IcuRegex.h"

#include <QString>
#include <optional>
#include <vector>

#if __has_include("TextProcessing/DictionaryManager.h") && __has_include("TextProcessing/SnippetManager.h")
#define QUORVEL_HAS_PERSONAL_TEXT_MANAGERS 1
class DictionaryManager;
class SnippetManager;
#endif

class TranscriptProcessor {
public:
    struct SpokenPunctuation {
        QString pattern;     ///< the spoken phrase
        QString replacement; ///< the written text
    };

    TranscriptProcessor();
    static TranscriptProcessor& shared();

    /// The ten rows, always in this order.
    const std::vector<SpokenPunctuation>& spokenPunctuation() const { return m_spokenPunctuation; }

    /// Each phrase, between word boundaries and matched case-insensitively, is replaced by its
    /// text, rows one after another on the evolving text; the blanks around it stay.
    QString replaceSpokenPunctuation(const QString& text) const;

#ifdef QUORVEL_HAS_PERSONAL_TEXT_MANAGERS
    DictionaryManager& dictionaryManager() const { return *m_dictionaryManager; }
    SnippetManager& snippetManager() const { return *m_snippetManager; }
#endif

private:
    std::vector<SpokenPunctuation> m_spokenPunctuation;
    std::vector<std::optional<IcuRegex>> m_patterns; // one per row; empty when it does not compile
#ifdef QUORVEL_HAS_PERSONAL_TEXT_MANAGERS
    DictionaryManager* m_dictionaryManager = nullptr;
    SnippetManager* m_snippetManager = nullptr;
#endif
};
