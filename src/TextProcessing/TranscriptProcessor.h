#pragma once
// The personal, rule-based steps of every dictation in one shared object: spoken brackets,
// braces, quotes and line breaks become characters, and it holds the shared dictionary and
// snippet managers that the text pipeline applies right after (corrections, then voice
// triggers).

#include "Platform/IcuRegex.h"

#include <QString>
#include <optional>
#include <vector>

class DictionaryManager;
class SnippetManager;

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

    DictionaryManager& dictionaryManager() const { return *m_dictionaryManager; }
    SnippetManager& snippetManager() const { return *m_snippetManager; }

private:
    std::vector<SpokenPunctuation> m_spokenPunctuation;
    std::vector<std::optional<IcuRegex>> m_patterns; // one per row; empty when it does not compile
    DictionaryManager* m_dictionaryManager = nullptr;
    SnippetManager* m_snippetManager = nullptr;
};
