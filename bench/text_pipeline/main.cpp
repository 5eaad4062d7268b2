// The whole text pipeline of a dictation (clean-up with normalisation, then spoken punctuation),
// timed two ways:
// - 150 dictated sentences mixed across every class of written form (numbers, times, dates,
//   money, measures, phone numbers, addresses, codes, plain prose), taken in turn from the
//   classes of the written-forms table of the tests; each must come out as the table writes it,
//   or the bench fails and records nothing;
// - a corpus of 1,000 generated dictations of several sentences each.
// No tool does this work to compare with, so the median time per sentence is measured against
// a physical target: 1 ms. A plain copy-and-lowercase pass over the same texts is printed
// beside it for scale only.

#include "common/BenchResult.h"
#include "common/BenchStats.h"
#include "TextProcessing/TranscriptCleanup.h"
#include "TextProcessing/TranscriptProcessor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

const char* const kOnes[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
                             "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen",
                             "nineteen"};
const char* const kTens[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};

QString spell(int n)
{
    if (n < 20)
        return kOnes[n];
    if (n < 100)
        return n % 10 ? QString("%1 %2").arg(kTens[n / 10], kOnes[n % 10]) : QString(kTens[n / 10]);
    if (n < 1000)
        return n % 100 ? QString("%1 hundred %2").arg(kOnes[n / 100], spell(n % 100)) : QString("%1 hundred").arg(kOnes[n / 100]);
    return n % 1000 ? QString("%1 thousand %2").arg(spell(n / 1000), spell(n % 1000)) : QString("%1 thousand").arg(spell(n / 1000));
}

QString digits(std::mt19937& random, int count)
{
    QStringList words;
    std::uniform_int_distribution<int> d(0, 9);
    for (int i = 0; i < count; ++i)
        words << kOnes[d(random)];
    return words.join(' ');
}

std::vector<QString> corpus()
{
    std::mt19937 random(1234);
    auto pick = [&](const QStringList& list) { return list[std::uniform_int_distribution<int>(0, int(list.size()) - 1)(random)]; };
    auto number = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const QStringList names = {"john", "maria", "alex", "priya", "sam", "chen"};
    const QStringList hosts = {"example", "acme", "mail", "northwind", "contoso"};
    const QStringList months = {"january", "march", "may", "july", "september", "november"};
    const QStringList ordinals = {"first", "second", "third", "fourth", "fifth", "twenty first", "twenty third", "thirtieth"};
    const QStringList streets = {"main street", "oak avenue", "park place", "elm drive", "sunset boulevard"};
    const QStringList prose = {
        "um so I was thinking that we could move the review to next week if that works for everyone",
        "thanks for the update comma I will take a look at the draft tonight and get back to you tomorrow",
        "please remember to bring the slides new paragraph also uh the budget needs another pass",
        "I think the main issue is that the build takes too long and nobody owns the flaky tests",
        "can you send me the notes from the meeting question mark I missed the last part",
        "the first thing we need is a clear plan scratch that the first thing we need is a budget",
        "great job on the launch everyone thumbs up emoji",
        "let's keep it simple bullet point write the tests bullet point ship it bullet point celebrate",
    };
    std::vector<QString> out;
    out.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
        QString text;
        switch (i % 10) {
        case 0:
        case 1:
            text = pick(prose);
            break;
        case 2:
            text = QString("let's meet on the %1 of %2 at %3 %4 pm to go over the numbers")
                       .arg(pick(ordinals), pick(months), spell(number(1, 12)), spell(number(10, 59)));
            break;
        case 3:
            text = QString("the invoice comes to %1 dollars and %2 cents and the plan is %3 %4 per month")
                       .arg(spell(number(2, 9999)), spell(number(1, 99)), spell(number(2, 99)), spell(number(10, 99)));
            break;
        case 4:
            text = QString("you can reach me at %1 or write to %2 dot %3 at %4 dot com")
                       .arg(digits(random, 10), pick(names), pick(names), pick(hosts));
            break;
        case 5:
            text = QString("the office is at %1 %2 suite %3 and the zip code is California %4")
                       .arg(spell(number(100, 299)).replace(" hundred ", " "), pick(streets), spell(number(100, 999)), digits(random, 5));
            break;
        case 6:
            text = QString("patient is a %1-year-old with blood pressure one %2 over %3 and LDL one %4 period "
                           "start %5 to %6 milligrams per day")
                       .arg(spell(number(20, 90)).replace(' ', '-'), spell(number(20, 60)), spell(number(60, 95)),
                            spell(number(20, 60)), spell(number(1, 5)), spell(number(6, 20)));
            break;
        case 7:
            text = QString("we grew by %1 point %2 percent in twenty twenty %3 and hired %4 people across %5 offices")
                       .arg(spell(number(1, 30)), kOnes[number(1, 9)], kOnes[number(1, 5)], spell(number(20, 4000)), spell(number(2, 12)));
            break;
        case 8:
            text = QString("open parenthesis version %1 point %2 point %3 close parenthesis shipped to room %4 for gate B %5")
                       .arg(spell(number(1, 9)), spell(number(0, 20)), spell(number(0, 9)), spell(number(100, 999)), spell(number(1, 40)));
            break;
        case 9:
            text = QString("it was between %1 and %2 degrees and the run took %3 and a half hours new line total distance %4 kilometers")
                       .arg(spell(number(50, 70)), spell(number(71, 95)), spell(number(1, 9)), spell(number(5, 99)));
            break;
        }
        out.push_back(text);
    }
    return out;
}

using BenchStats::median;

struct Dictated {
    QString spoken;
    QString written;
};

/// `count` rows of the written-forms table, one class after another in turn, so every class
/// is in the mix.
std::vector<Dictated> mixedDictation(int count)
{
    QFile file(QStringLiteral(QUORVEL_WRITTEN_FORMS));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QMap<QString, std::vector<Dictated>> classes;
    QString current;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).chopped(1);
        if (line.startsWith('[') && line.endsWith(']'))
            current = line.mid(1, line.size() - 2);
        else if (const qsizetype tab = line.indexOf('\t'); tab > 0 && !line.startsWith('#'))
            classes[current].push_back({line.left(tab), line.mid(tab + 1)});
    }
    std::vector<Dictated> mixed;
    for (size_t row = 0; int(mixed.size()) < count; ++row) {
        bool any = false;
        for (const auto& rows : classes) {
            if (row < rows.size() && int(mixed.size()) < count) {
                mixed.push_back(rows[row]);
                any = true;
            }
        }
        if (!any)
            break;
    }
    return mixed;
}

/// The fastest of `rounds` runs of each text, in microseconds.
template <class Run>
std::vector<double> bestTimes(const std::vector<QString>& texts, int rounds, Run&& run, qsizetype& sink)
{
    std::vector<double> best(texts.size(), 1e300);
    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < texts.size(); ++i) {
            timer.start();
            sink += run(texts[i]).size();
            best[i] = std::min(best[i], double(timer.nsecsElapsed()) / 1000.0);
        }
    }
    return best;
}

double percentile95(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[size_t(double(times.size()) * 0.95)];
}

}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("QUORVEL_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);

    const TranscriptProcessor& processor = TranscriptProcessor::shared();
    auto pipeline = [&](const QString& text) {
        return processor.replaceSpokenPunctuation(TranscriptCleanup::cleanTranscript(text, true, true, QStringLiteral("en-US")));
    };
    auto reference = [](const QString& text) {
        QString copy = text;
        copy.detach();
        return copy.toLower();
    };
    constexpr double targetUs = 1000.0; // 1 ms per sentence
    constexpr int rounds = 5;
    qsizetype sink = 0;

    // The 150 dictated sentences: each must come out as the table writes it.
    const std::vector<Dictated> dictation = mixedDictation(150);
    if (dictation.size() != 150) {
        std::fprintf(stderr, "text_pipeline: the written-forms table %s gave %zu sentences, not 150\n", QUORVEL_WRITTEN_FORMS, dictation.size());
        return 1;
    }
    std::vector<QString> sentences;
    for (const Dictated& d : dictation) {
        const QString written = pipeline(d.spoken); // also the warm-up: builds the rule tables once
        if (!BenchResult::sameOrFail("text_pipeline", written == d.written, written, d.written))
            return 1;
        sentences.push_back(d.spoken);
    }
    const std::vector<double> sentenceTimes = bestTimes(sentences, rounds, pipeline, sink);
    const double sentenceMedian = median(sentenceTimes);
    std::printf("text pipeline on %zu dictated sentences mixed across every class of written form (best of %d rounds each)\n",
                sentences.size(), rounds);
    const auto slowest = std::max_element(sentenceTimes.begin(), sentenceTimes.end());
    std::printf("  median %.1f us, p95 %.1f us per sentence; all %zu as the table writes them\n", sentenceMedian,
                percentile95(sentenceTimes), sentences.size());
    std::printf("  slowest %.1f us: \"%s\"\n", *slowest, qPrintable(sentences[size_t(slowest - sentenceTimes.begin())]));
    BenchResult::record(BenchResult::time(QStringLiteral("text pipeline, 150 sentences"), sentenceMedian / 1000.0, targetUs / 1000.0, 1.0,
                                          QStringLiteral("median per dictated sentence of 150 mixed across every class of written form, "
                                                         "each checked against the table; no tool does this work: against 1 ms")));

    // The corpus of longer generated dictations.
    const std::vector<QString> texts = corpus();
    for (const QString& t : texts)
        sink += pipeline(t).size() + reference(t).size();
    const std::vector<double> pipelineBest = bestTimes(texts, rounds, pipeline, sink);
    const std::vector<double> referenceBest = bestTimes(texts, rounds, reference, sink);
    const double pipelineMedian = median(pipelineBest);
    const double referenceMedian = median(referenceBest);

    std::printf("text pipeline on %zu dictations (best of %d rounds each), one thread\n", texts.size(), rounds);
    std::printf("  no reference tool does this work: measured against a physical target of 1 ms per dictation\n");
    std::printf("  pipeline (clean-up, normalisation, spoken punctuation): median %.1f us, p95 %.1f us per dictation\n",
                pipelineMedian, percentile95(pipelineBest));
    std::printf("  for scale only (not a reference): copying and lowercasing the same text takes %.2f us\n", referenceMedian);
    std::printf("  (checksum %lld)\n", static_cast<long long>(sink));
    BenchResult::Figure figure = BenchResult::time(QStringLiteral("text pipeline"), pipelineMedian / 1000.0, targetUs / 1000.0, 1.0,
                                                   QStringLiteral("median of the dictations: clean-up, normalisation, spoken "
                                                                  "punctuation; no tool does this work: against a physical target of 1 ms"));
    BenchResult::record(figure);
    return 0;
}
