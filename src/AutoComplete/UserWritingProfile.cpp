#include "AutoComplete/UserWritingProfile.h"

#include "AutoComplete/AutoCompleteLog.h"
#include "Platform/SharedRegistry.h"
#include "Platform/TextUnits.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {
QSet<QString> setOf(std::initializer_list<const char*> words)
{
    QSet<QString> s;
    for (const char* w : words)
        s.insert(QLatin1String(w));
    return s;
}

const QSet<QString>& stopWords()
{
    static const QSet<QString> words = setOf({"the", "a", "an", "and", "or", "but", "in", "on", "at", "to", "for", "of", "with", "by", "from", "is", "are",
                              "was", "were", "be", "been", "being", "have", "has", "had", "do", "does", "did", "will", "would", "could",
                              "should", "may", "might", "shall", "can", "this", "that", "these", "those", "it", "its", "not", "no", "so",
                              "if", "then", "than", "too", "very", "just", "about", "also", "more", "some", "any", "all", "each", "every",
                              "both", "few", "most", "other", "such", "only", "own", "same", "into", "over", "after", "before", "between",
                              "out", "up", "down", "off", "here", "there", "when", "where", "how", "what", "which", "who", "whom", "why",
                              "because", "while", "during", "through", "above", "below", "again", "once", "i", "me", "my", "mine", "we",
                              "us", "our", "you", "your", "he", "him", "his", "she", "her", "they", "them", "their"});
    return words;
}
const QSet<QString>& casualMarkers()
{
    static const QSet<QString> words = setOf({"i'm", "i'll", "i've", "i'd", "don't", "doesn't", "didn't", "can't", "won't", "wouldn't", "couldn't",
                              "shouldn't", "isn't", "aren't", "wasn't", "weren't", "haven't", "hasn't", "hadn't", "that's", "there's",
                              "here's", "what's", "who's", "it's", "let's", "we're", "they're", "you're", "he's", "she's", "gonna",
                              "wanna", "gotta", "kinda", "sorta"});
    return words;
}
const QSet<QString>& formalMarkers()
{
    static const QSet<QString> words = setOf({"therefore", "however", "furthermore", "moreover", "nevertheless", "consequently", "accordingly",
                              "regarding", "concerning", "pursuant", "hereby", "whereas", "notwithstanding", "subsequently",
                              "additionally", "specifically", "respectively"});
    return words;
}

QStringList whitespaceSplit(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return text.split(space, Qt::SkipEmptyParts);
}

QString trimPunctuation(const QString& word)
{
    qsizetype a = 0, b = word.size();
    while (a < b && word.at(a).isPunct())
        ++a;
    while (b > a && word.at(b - 1).isPunct())
        --b;
    return word.mid(a, b - a);
}

/// Entries counted at least `min` times, most first (ties in first-seen order), at most `take`.
QStringList strongest(const QHash<QString, int>& counts, const QStringList& order, int min, int take)
{
    QStringList keys;
    for (const QString& k : order)
        if (counts.value(k) >= min)
            keys << k;
    std::stable_sort(keys.begin(), keys.end(), [&](const QString& a, const QString& b) { return counts.value(a) > counts.value(b); });
    return keys.mid(0, take);
}

double formality(const QStringList& lowercasedWords)
{
    int casual = 0, formal = 0;
    for (const QString& w : lowercasedWords) {
        casual += casualMarkers().contains(w) ? 1 : 0;
        formal += formalMarkers().contains(w) ? 1 : 0;
    }
    return casual + formal == 0 ? 0.5 : double(formal) / double(casual + formal);
}
}

UserWritingProfile::UserWritingProfile(std::function<QList<DictationHistory::HistoryEntry>()> history, QObject* parent)
    : QObject(parent), m_history(std::move(history))
{
    if (!m_history)
        m_history = [] { return DictationHistory::shared().entries(); };
}

UserWritingProfile& UserWritingProfile::shared() { return SharedRegistry::get<UserWritingProfile>(); }

void UserWritingProfile::rebuild()
{
    const QList<DictationHistory::HistoryEntry> entries = m_history();
    if (entries.isEmpty())
        return;
    QStringList texts, words;
    for (const auto& e : entries) {
        texts << e.text;
        for (const QString& w : whitespaceSplit(e.text))
            words << w.toLower();
    }

    QHash<QString, int> wordCounts;
    QStringList wordOrder;
    for (const QString& raw : std::as_const(words)) {
        const QString w = trimPunctuation(raw);
        if (TextUnits::graphemeCount(w) < 3 || stopWords().contains(w))
            continue;
        if (!wordCounts.contains(w))
            wordOrder << w;
        wordCounts[w] += 1;
    }
    signatureWords = strongest(wordCounts, wordOrder, 3, 30);
    emit changed();

    QHash<QString, int> phraseCounts;
    QStringList phraseOrder;
    for (const QString& text : std::as_const(texts)) {
        QStringList pieces = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (QString& p : pieces)
            p = p.toLower();
        if (pieces.size() < 2)
            continue;
        for (qsizetype n = 2; n <= std::min<qsizetype>(5, pieces.size()); ++n)
            for (qsizetype start = 0; start + n <= pieces.size(); ++start) {
                const QStringList part = pieces.mid(start, n);
                const QString phrase = part.join(QLatin1Char(' '));
                if (TextUnits::graphemeCount(phrase) < 6)
                    continue;
                if (std::all_of(part.begin(), part.end(), [](const QString& p) { return stopWords().contains(trimPunctuation(p)); }))
                    continue;
                if (!phraseCounts.contains(phrase))
                    phraseOrder << phrase;
                phraseCounts[phrase] += 1;
            }
    }
    signaturePhrases = strongest(phraseCounts, phraseOrder, 2, 20);
    emit changed();

    static const QRegularExpression enders(QStringLiteral("[.!?]"));
    int sentenceCount = 0, sentenceWords = 0;
    for (const QString& text : std::as_const(texts))
        for (const QString& piece : text.split(enders)) {
            QString t = piece;
            while (!t.isEmpty() && (t.front() == u' ' || t.front() == u'\t'))
                t.remove(0, 1);
            while (!t.isEmpty() && (t.back() == u' ' || t.back() == u'\t'))
                t.chop(1);
            if (t.isEmpty())
                continue;
            ++sentenceCount;
            sentenceWords += int(whitespaceSplit(piece).size());
        }
    avgSentenceLength = sentenceCount == 0 ? 0 : double(sentenceWords) / double(sentenceCount);
    emit changed();
    styleIndicators = StyleIndicators{avgSentenceLength, formality(words)};
    emit changed();

    QStringList samples;
    QSet<QString> seen;
    for (const auto& e : entries) {
        const QString t = e.text.trimmed();
        const qsizetype length = TextUnits::graphemeCount(t);
        if (length < 10 || length > 200 || seen.contains(t.toLower()))
            continue;
        seen.insert(t.toLower());
        samples << t;
        if (samples.size() == 15)
            break;
    }
    recentSamples = samples;
    emit changed();

    QHash<QString, QStringList> groups;
    for (const auto& e : entries)
        if (e.app && !e.app->isEmpty())
            groups[*e.app] << e.text;
    QHash<QString, AppWritingPattern> patterns;
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it) {
        if (it->size() < 3)
            continue;
        QStringList groupWords;
        for (const QString& t : *it)
            for (const QString& w : whitespaceSplit(t))
                groupWords << w.toLower();
        patterns.insert(it.key(), AppWritingPattern{it.key(), double(groupWords.size()) / double(it->size()), formality(groupWords),
                                                    int(it->size())});
    }
    appPatterns = patterns;
    emit changed();
    AutoCompleteLog::log(QStringLiteral("Writing profile rebuilt: %1 signature words, %2 phrases, %3 samples, %4 app patterns")
                             .arg(signatureWords.size())
                             .arg(signaturePhrases.size())
                             .arg(recentSamples.size())
                             .arg(appPatterns.size()),
                         AutoCompleteLog::Level::info);
}

QString UserWritingProfile::styleSummary() const
{
    QStringList parts;
    if (styleIndicators.formalityScore > 0.6)
        parts << QStringLiteral("formal");
    else if (styleIndicators.formalityScore < 0.3)
        parts << QStringLiteral("casual");
    if (avgSentenceLength > 0)
        parts << (avgSentenceLength < 8 ? QStringLiteral("short sentences")
                                        : avgSentenceLength < 15 ? QStringLiteral("medium sentences") : QStringLiteral("long sentences"));
    if (!signatureWords.isEmpty())
        parts << QStringLiteral("vocab: ") + signatureWords.mid(0, 5).join(QStringLiteral(", "));
    return parts.join(QStringLiteral(", "));
}

#include "moc_UserWritingProfile.cpp"
