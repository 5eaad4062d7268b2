#include "Notes/WordHighlight.h"

#include "Platform/TextUnits.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>
#include <charconv>
#include <string>

namespace WordHighlight {

std::optional<int> currentWordIndex(const QList<TimedWord>& words, double currentTime)
{
    return currentWordIndex(earliestStarts(words), currentTime);
}

QList<double> earliestStarts(const QList<TimedWord>& words)
{
    QList<double> earliest(words.size());
    double least = std::numeric_limits<double>::infinity();
    for (qsizetype i = words.size() - 1; i >= 0; --i) {
        const double start = std::isnan(words[i].startTime) ? -std::numeric_limits<double>::infinity() : words[i].startTime;
        least = std::min(least, start);
        earliest[i] = least;
    }
    return earliest;
}

std::optional<int> currentWordIndex(const QList<double>& earliestStarts, double currentTime)
{
    // Word i or one after it has started exactly when earliestStarts[i] is not after the time;
    // the last such i is the last word started.
    const auto after = std::partition_point(earliestStarts.begin(), earliestStarts.end(), [&](double e) { return !(e > currentTime); });
    if (after == earliestStarts.begin())
        return std::nullopt;
    return int(after - earliestStarts.begin()) - 1;
}

Style styleOf(int index, std::optional<int> current)
{
    if (!current)
        return Style::plain;
    if (index == *current)
        return Style::current;
    if (index == *current - 1 || index == *current - 2)
        return Style::trail;
    return Style::plain;
}

QString seekLink(double seconds)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), seconds);
    return QStringLiteral("seek://") + QString::fromLatin1(buffer, int(result.ptr - buffer));
}

std::optional<double> seekSeconds(const QString& link)
{
    static const QString scheme = QStringLiteral("seek://");
    if (!link.startsWith(scheme, Qt::CaseSensitive))
        return std::nullopt;
    const std::string rest = link.mid(scheme.size()).toStdString();
    if (rest.empty())
        return std::nullopt;
    double value = 0;
    const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (result.ec != std::errc() || result.ptr != rest.data() + rest.size())
        return std::nullopt;
    return value;
}

bool spaceBefore(const QString& word)
{
    if (word.isEmpty())
        return true;
    static const QString punctuation = QStringLiteral(",.!?;:");
    return !punctuation.contains(word.front());
}

Built build(const QList<TimedWord>& words)
{
    Built built;
    built.starts.reserve(words.size());
    for (int i = 0; i < words.size(); ++i) {
        built.starts.append(int(built.text.size()));
        built.text += words[i].word;
        if (i + 1 < words.size() && spaceBefore(words[i + 1].word))
            built.text += QLatin1Char(' ');
    }
    return built;
}

namespace {
QString normalised(const QString& text)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString single = text;
    single.replace(whiteSpace, QStringLiteral(" "));
    int from = 0, to = int(single.size());
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (from < to && blank(single[from]))
        ++from;
    while (to > from && blank(single[to - 1]))
        --to;
    return single.mid(from, to - from);
}
}

QString untimedTail(const QString& builtText, const QString& text)
{
    const QString built = normalised(builtText);
    const QString whole = normalised(text);
    if (TextUnits::graphemeCount(built) >= TextUnits::graphemeCount(whole))
        return {};
    const qsizetype at = whole.indexOf(built, 0, Qt::CaseSensitive);
    if (at < 0)
        return {};
    return normalised(whole.mid(at + built.size()));
}

}
