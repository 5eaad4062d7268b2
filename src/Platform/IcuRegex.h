#pragma once
// Regular expressions with ICU's syntax and semantics (look-behinds, Unicode \w and \b), the
// syntax the app's text rules are written in. Works directly on QString's UTF-16 text; match
// positions are UTF-16 indices into the QString.
//
//   auto re = IcuRegex::compile(R"(\b(\d+)\s*%)", IcuRegex::CaseInsensitive);
//   if (!re) ... re.error() says why the pattern does not compile ...
//   QString out = re->replaceAll(text, "$1 percent");

#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <memory>
#include <vector>

#include <unicode/uversion.h>
U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

class IcuRegex {
public:
    enum Flag : unsigned {
        NoFlags = 0,
        CaseInsensitive = 1u << 0,
        Multiline = 1u << 1,       ///< ^ and $ match at line ends
        DotAll = 1u << 2,          ///< . matches line ends
        Comments = 1u << 3,        ///< white space and #comments in the pattern
        UnicodeWordBoundaries = 1u << 4,
    };

    struct Match {
        qsizetype start = 0;      ///< UTF-16 index of the whole match
        qsizetype length = 0;
        QStringList groups;       ///< group 0 is the whole match; unmatched groups are null
        std::vector<std::pair<qsizetype, qsizetype>> ranges; ///< (start, length) per group; start -1 when unmatched
        QString group(int i) const { return i < groups.size() ? groups[i] : QString(); }
        bool matched(int i) const { return i < int(ranges.size()) && ranges[size_t(i)].first >= 0; }
    };

    static std::expected<IcuRegex, QString> compile(const QString& pattern, unsigned flags = NoFlags);
    /// For patterns known to be valid (the app's own rules): aborts with the ICU error otherwise,
    /// so a broken rule is found by the first test that runs it.
    static IcuRegex must(const QString& pattern, unsigned flags = NoFlags);

    QString pattern() const { return m_pattern; }

    bool matches(const QString& text) const;            ///< the whole text matches
    bool contains(const QString& text) const;           ///< some part matches
    std::optional<Match> firstMatch(const QString& text, qsizetype from = 0) const;
    std::vector<Match> allMatches(const QString& text) const;
    /// ICU replacement syntax: $1, ${name}, \$ for a dollar.
    QString replaceAll(const QString& text, const QString& replacement) const;
    QString replaceFirst(const QString& text, const QString& replacement) const;
    /// Replaces each match with what `with` returns for it.
    QString replaceAll(const QString& text, const std::function<QString(const Match&)>& with) const;
    QStringList split(const QString& text) const;

    /// Escapes `literal` so it matches itself.
    static QString escape(const QString& literal);

private:
    IcuRegex(std::shared_ptr<icu::RegexPattern> pattern, QString text) : m_compiled(std::move(pattern)), m_pattern(std::move(text)) {}
    std::shared_ptr<icu::RegexPattern> m_compiled;
    QString m_pattern;
};
