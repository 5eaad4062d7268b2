// Text preparation for the system voice: Markdown and chat output become one flowing line of
// plain sentences, so the synthesizer neither reads the marks out nor pauses on them wrongly.

#include "Speech/ReadAloudEngine.h"

#include "Platform/IcuRegex.h"

namespace {
struct Step {
    enum class Kind { plain, expression, lineExpression } kind;
    QString pattern;
    QString replacement;
};

const QList<Step>& steps()
{
    using K = Step::Kind;
    static const QList<Step> list = {
        {K::plain, QStringLiteral("**"), QString()},
        {K::plain, QStringLiteral("__"), QString()},
        {K::plain, QStringLiteral("*"), QString()},
        {K::plain, QStringLiteral("_"), QStringLiteral(" ")},
        {K::expression, QStringLiteral(R"(\[([^\]]+)\]\([^)]+\))"), QStringLiteral("$1")},
        {K::lineExpression, QStringLiteral(R"(^#{1,6}\s*)"), QString()},
        {K::plain, QStringLiteral("```"), QString()},
        {K::plain, QStringLiteral("`"), QString()},
        {K::lineExpression, QStringLiteral(R"(^[\s]*[-•*]\s+)"), QString()},
        {K::lineExpression, QStringLiteral(R"(^[\s]*\d+\.\s+)"), QString()},
        {K::expression, QStringLiteral(R"([.!?,;:]\s*\n{2,})"), QStringLiteral(". ")},
        {K::expression, QStringLiteral(R"(\n{2,})"), QStringLiteral(". ")},
        {K::plain, QStringLiteral("\n"), QStringLiteral(" ")},
        {K::expression, QStringLiteral(R"(\s{2,})"), QStringLiteral(" ")},
    };
    return list;
}
}

QString ReadAloudEngine::stripMarkdownForSpeech(const QString& text)
{
    QString result = text;
    for (const Step& step : steps()) {
        if (step.kind == Step::Kind::plain) {
            result.replace(step.pattern, step.replacement);
            continue;
        }
        const auto regex = IcuRegex::compile(step.pattern, step.kind == Step::Kind::lineExpression ? IcuRegex::Multiline : IcuRegex::NoFlags);
        if (regex)
            result = regex->replaceAll(result, step.replacement);
    }
    static const QString removed = QStringLiteral("[]{}|\\<>~^");
    QString filtered;
    filtered.reserve(result.size());
    for (const QChar c : std::as_const(result))
        if (!removed.contains(c))
            filtered.append(c);
    return filtered.trimmed();
}
