#pragma once
// Tags a parsed document before it is stored: structure tags on headings, name tags (people,
// organisations, places) on sections, up to fifteen keyword tags on the document, a
// classification of sections by their titles (references, index, contents, ...) that decides
// what reading aloud skips, and the document's language. The language analysis is a port, so
// the passes can be checked with scripted tokens.

#include "Documents/Model/DocumentModel.h"

#include <QSet>
#include <memory>

/// Word-level analysis of a text: names, lemmas, the language.
class DocumentLanguageAnalysis {
public:
    enum class NameKind { person, organization, place };
    struct NameToken {
        qsizetype start = 0, length = 0; ///< UTF-16 range in the text
        std::optional<NameKind> kind;    ///< none for a word that is no name
    };
    struct WordToken {
        qsizetype start = 0, length = 0;
        std::optional<QString> lemma;
    };
    virtual ~DocumentLanguageAnalysis() = default;
    /// Reads what the analysis needs (its dictionaries) now, so that the first call does not
    /// wait for it; any thread, any number of times. The calls below do it themselves.
    virtual void prepare() {}
    /// Word tokens (no punctuation or white space), names of several words joined into one.
    virtual QList<NameToken> nameTokens(const QString& text) = 0;
    /// Word tokens with their lemma where one is known.
    virtual QList<WordToken> wordTokens(const QString& text) = 0;
    /// The language code of the text, or none when it cannot be told.
    virtual std::optional<QString> dominantLanguage(const QString& text) = 0;
};

/// ICU word breaks, hunspell stems with the US English dictionary, a rule-based name finder
/// (capitalised runs with titles, place and organisation words) and libexttextcat's guess.
/// The dictionary and the language profiles are read on first use (or `prepare`); the calls
/// may come from any thread.
class SystemLanguageAnalysis : public DocumentLanguageAnalysis {
public:
    SystemLanguageAnalysis();
    ~SystemLanguageAnalysis() override;
    void prepare() override;
    QList<NameToken> nameTokens(const QString& text) override;
    QList<WordToken> wordTokens(const QString& text) override;
    std::optional<QString> dominantLanguage(const QString& text) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

class DocumentTagger {
public:
    struct SectionPattern {
        QString pattern;
        TagType tagType;
        SectionType sectionType;
        bool shouldSkipTTS;
    };
    /// `analysis`: the system's analysis when none is given.
    explicit DocumentTagger(std::shared_ptr<DocumentLanguageAnalysis> analysis = {});

    ParsedDocument tag(const ParsedDocument& document) const;
    /// The analysis's `prepare`: an import calls it while the file is parsed.
    void prepare() const { m_analysis->prepare(); }
    ParsedDocument addStructureTags(const ParsedDocument& document) const;
    ParsedDocument addEntityTags(const ParsedDocument& document) const;
    ParsedDocument addKeywordTags(const ParsedDocument& document) const;
    ParsedDocument classifySections(const ParsedDocument& document) const;
    ParsedDocument detectLanguage(const ParsedDocument& document) const;

    static const QSet<QString>& stopWords();
    static const QList<SectionPattern>& sectionPatterns();
    /// True when the whole word reads as a C-locale floating-point number.
    static bool readsAsNumber(const QString& word);

private:
    std::shared_ptr<DocumentLanguageAnalysis> m_analysis;
};
