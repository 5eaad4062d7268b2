// One playback tick of a long note against the tick's 50 ms period, at each of several lengths
// of transcript (1, 10 and 60 minutes of speech, 150 words a minute: 150 to 9,000 words): the
// highlight moves to the next word (the worst case: every tick restyles), the paragraph's layout
// is asked for and the visible part around the word is painted. The reference is the same tick
// with the whole transcript built again, as a transcript rebuilt on every redraw would cost; both
// must end with the same document (text and every word's style), or the benchmark fails. Medians
// of 200 ticks from the middle of the note, a row for each length (goal under 5 ms), and the
// curve printed, so that a tick whose cost grows with the note shows:
//   notes tick: 60 min (9000 words) 0.21 ms (50 ms period, goal < 5 ms), whole rebuild 290.3 ms, ratio 0.001
//   QUORVEL_BENCH_NOTES_MINUTES="1 10 60"    the lengths (minutes of speech)

#include "common/BenchResult.h"
#include "common/BenchStats.h"

#include "UI/Notes/WordHighlightText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {
using BenchStats::median;

struct Transcript {
    QString text;
    QList<TimedWord> words;
};

/// `count` words of a repeated sentence, one every 0.4 s (150 a minute).
Transcript transcriptOf(int count)
{
    const QStringList sentence = QStringLiteral(
        "Today we went through the plan for the next release , and everyone agreed that the notes should follow the speaker word by word .")
                                     .split(' ');
    Transcript t;
    QStringList all;
    double at = 0;
    while (t.words.size() < count) {
        for (const QString& w : sentence) {
            if (t.words.size() == count)
                break;
            t.words << TimedWord{w, at, at + 0.3};
            all << w;
            at += 0.4;
        }
    }
    t.text = all.join(' ');
    return t;
}

/// Asks where word `index` sits (the layout of its paragraph) and paints the widget around it,
/// highlight included.
void layOutAndPaint(WordHighlightText& view, int index, QImage& canvas)
{
    QTextCursor cursor(view.document());
    cursor.setPosition(view.wordRange(index).first);
    const QRect word = view.cursorRect(cursor);
    const QRect area(0, std::max(0, word.center().y() - canvas.height() / 2), canvas.width(), canvas.height());
    QPainter painter(&canvas);
    view.render(&painter, QPoint(), QRegion(area));
}

/// The document's text, every word's link and how every word is drawn.
QString styleKey(WordHighlightText& view, int words)
{
    QString key = view.toPlainText();
    QTextCursor cursor(view.document());
    for (int i = 0; i < words; ++i) {
        cursor.setPosition(view.wordRange(i).first + 1);
        const WordHighlightText::WordLook look = view.lookOf(i);
        key += cursor.charFormat().anchorHref() + (look.bold ? "B" : "") + (look.background.isValid() ? look.background.name(QColor::HexArgb) : "");
    }
    return key;
}

struct Tick {
    double ours = 0;
    double rebuild = 0;
};

/// The median tick at one length, or none when the two sides ended with different documents.
std::optional<Tick> tickAt(int minutes, QImage& canvas)
{
    const Transcript t = transcriptOf(minutes * 150);
    const int words = int(t.words.size());
    WordHighlightText ours;
    ours.resize(700, 400);
    ours.setContent(t.text, t.words);
    ours.setPlaying(true);
    WordHighlightText reference;
    reference.resize(700, 400);
    reference.setContent(t.text, t.words);
    reference.setPlaying(true);

    const int ticks = std::min(200, words - 1), first = std::max(0, words / 2 - ticks / 2);
    std::vector<double> oursMs, referenceMs;
    for (int i = 0; i < ticks; ++i) {
        const int word = first + i;
        const double time = t.words[word].startTime + 0.01;
        QElapsedTimer clock;
        clock.start();
        ours.setCurrentTime(time);
        layOutAndPaint(ours, word, canvas);
        oursMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (ours.lastRestyleCount() == 0) {
            std::fprintf(stderr, "notes: tick %d restyled nothing\n", i);
            return std::nullopt;
        }
        if (i % 20 == 0) { // the reference is slow: every twentieth tick
            clock.restart();
            reference.rebuildAt(time);
            layOutAndPaint(reference, word, canvas);
            referenceMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }
    reference.rebuildAt(t.words[first + ticks - 1].startTime + 0.01);
    if (!BenchResult::sameOrFail("notes", styleKey(ours, words) == styleKey(reference, words),
                                 QStringLiteral("the highlight moved tick by tick"), QStringLiteral("the transcript rebuilt at the last tick")))
        return std::nullopt;
    return Tick{median(oursMs), median(referenceMs)};
}
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QImage canvas(700, 400, QImage::Format_ARGB32_Premultiplied);
    QList<int> lengths;
    for (const QString& m : qEnvironmentVariable("QUORVEL_BENCH_NOTES_MINUTES", QStringLiteral("1 10 60")).split(' ', Qt::SkipEmptyParts))
        if (m.toInt() > 0)
            lengths << m.toInt();
    QStringList curve;
    for (int minutes : lengths) {
        const std::optional<Tick> tick = tickAt(minutes, canvas);
        if (!tick)
            return 1;
        const int words = minutes * 150;
        std::printf("notes tick: %d min (%d words) %.2f ms (50 ms period, goal < 5 ms), whole rebuild %.1f ms, ratio %.3f\n", minutes, words,
                    tick->ours, tick->rebuild, tick->ours / tick->rebuild);
        curve << QStringLiteral("  %1 min, %2 words: tick %3 ms, whole rebuild %4 ms").arg(minutes, 3).arg(words, 5).arg(tick->ours, 0, 'f', 3).arg(tick->rebuild, 0, 'f', 1);
        // The budget is a tenth of the tick's period; the rebuild shows what the incremental
        // highlight saves, on the same document.
        BenchResult::record(BenchResult::time(QStringLiteral("notes playback tick, %1 min").arg(minutes), tick->ours, 5.0, 1.0,
                                              QStringLiteral("one highlight tick of a %1-minute note, %2 words (restyle, layout, paint) "
                                                             "against a 5 ms budget, a tenth of the 50 ms period; the whole transcript "
                                                             "rebuilt for the same tick took %3 ms and gave the same document")
                                                  .arg(minutes)
                                                  .arg(words)
                                                  .arg(tick->rebuild, 0, 'f', 1)));
    }
    std::printf("notes: the curve (the median tick and the whole rebuild per length)\n%s\n", qPrintable(curve.join('\n')));
    return 0;
}
