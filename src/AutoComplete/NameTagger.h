#pragma once
// Finds names in text: runs of capitalised words (a multi-word name is one token), tagged as a
// personal, organization or place name by simple cues: a company or institution word at the
// end makes an organization, a place preposition before it ("in", "at", "from", "to", "near")
// a place, anything else a person. Leading function words ("The", "We", "Hello") are not part
// of a name. A small stand-in for a statistical tagger; the extraction works with any tagger.

#include <QList>
#include <QString>

class NameTagger {
public:
    enum class Tag { personalName, organizationName, placeName, other };
    struct Token {
        QString text;
        Tag tag = Tag::other;
        bool operator==(const Token&) const = default;
    };
    virtual ~NameTagger() = default;
    /// The tagged tokens of `text`, in text order.
    virtual QList<Token> tag(const QString& text) const;
};
