// One playback tick of a 10,000-word note against the tick's 50 ms period: the highlight moves
// to the next word (the worst case: every tick restyles), the paragraph's layout is asked for
// and the visible part around the word is painted. The reference is the same tick with the whole transcript built
// again, as a transcript rebuilt on every redraw would cost; both must end with the same
// document (text and every word's style), or the benchmark fails. Medians of 200 ticks:
//   notes tick: 10,000 words 1.9 ms (50 ms period, goal < 5 ms), whole rebuild 310.4 ms, ratio 0.006

#include "common/BenchResult.h"
#include "common/BenchStats.h"

#include "UI/Notes/WordHighlightText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <cstdio>
#include <vector>

namespace {
using BenchStats::median;

struct Transcript {
    QString text;
    QList<TimedWord> words;
};

Transcript tenThousandWords()
{
    const QStringList sentence = QStringLiteral(
        "Today we went through the plan for the next release , and everyone agreed that the notes should follow the speaker word by word .")
                                     .split(' ');
    Transcript t;
    QStringList all;
    double at = 0;
    while (t.words.size() < 10000) {
        for (const QString& w : sentence) {
            if (t.words.size() == 10000)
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
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Transcript t = tenThousandWords();
    QImage canvas(700, 400, QImage::Format_ARGB32_Premultiplied);

    WordHighlightText ours;
    ours.resize(700, 400);
    ours.setContent(t.text, t.words);
    ours.setPlaying(true);
    WordHighlightText reference;
    reference.resize(700, 400);
    reference.setContent(t.text, t.words);
    reference.setPlaying(true);

    const int first = 5000, ticks = 200;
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
            return 1;
        }
        if (i % 20 == 0) { // the reference is slow: every twentieth tick
            clock.restart();
            reference.rebuildAt(time);
            layOutAndPaint(reference, word, canvas);
            referenceMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }
    reference.rebuildAt(t.words[first + ticks - 1].startTime + 0.01);
    if (!BenchResult::sameOrFail("notes", styleKey(ours, int(t.words.size())) == styleKey(reference, int(t.words.size())),
                                 QStringLiteral("the highlight moved tick by tick"), QStringLiteral("the transcript rebuilt at the last tick")))
        return 1;
    const double a = median(oursMs), b = median(referenceMs);
    std::printf("notes tick: 10,000 words %.2f ms (50 ms period, goal < 5 ms), whole rebuild %.1f ms, ratio %.3f\n", a, b, a / b);
    // The budget is a tenth of the tick's period; the rebuild shows what the incremental
    // highlight saves, on the same document.
    BenchResult::record(BenchResult::time(QStringLiteral("notes playback tick"), a, 5.0, 1.0,
                                          QStringLiteral("one highlight tick of a 10,000-word note (restyle, layout, paint) against a "
                                                         "5 ms budget, a tenth of the 50 ms period; the whole transcript rebuilt for "
                                                         "the same tick took %1 ms and gave the same document")
                                              .arg(b, 0, 'f', 1)));
    return 0;
}
