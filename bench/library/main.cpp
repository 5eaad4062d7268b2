// A search keystroke in the Library tab over 2,000 transcripts of 5 KB and 200 meetings, from
// the key to the list painted again by the event loop, against `grep -rilF` on the transcripts folder in the same run.
//   first: the first keystroke after the tab opened, when no file has been read yet;
//   second: the next one, a different word, over the texts read by the first.
// Both sides must find the same transcripts, or the bench fails. Medians of 9 runs each, taken in
// turns.

#include "common/BenchResult.h"
#include "common/BenchStats.h"

#include "Meetings/MeetingStorage.h"
#include "State/AppState.h"
#include "UI/Kit/ListScreenWidgets.h"
#include "UI/MainWindow/Library/LibraryListView.h"
#include "UI/MainWindow/Library/LibraryView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {
using BenchStats::median;

constexpr int kTranscripts = 2000;
constexpr int kMeetings = 200;
constexpr int kRuns = 9;

const QStringList kWords = QStringLiteral(
    "the a we and to of in that it is for on with as was at by this be from or have an they which you were her all she there would "
    "their will when who him been has more if no out so said what up its about into than them can only other new some could time "
    "these two may then do first any my now such like our over man me even most made after also did many before must through back "
    "years where much your way well down should because each just those people how too little state good very make world still own "
    "see men work long get here between both life being under never day same another know while last might us great old year off "
    "come since against go came right used take three plan release review budget quarter launch design meeting notes customer")
                               .split(' ');

/// A text of about 5 KB from a fixed stream of words, with `extra` words mixed in.
QString transcript(QRandomGenerator& random, const QStringList& extra)
{
    QStringList words;
    int size = 0;
    while (size < 5000) {
        const QString& w = kWords[random.bounded(int(kWords.size()))];
        words << w;
        size += int(w.size()) + 1;
    }
    for (const QString& e : extra)
        words.insert(random.bounded(int(words.size())), e);
    return words.join(' ');
}

struct Search {
    double ms = 0;
    QStringList found;
};

/// grep over the folder: the files whose text holds `word`, ignoring case.
Search grep(const QString& folder, const QString& word)
{
    QElapsedTimer clock;
    clock.start();
    QProcess p;
    p.start(QStringLiteral("grep"), {QStringLiteral("-rilF"), word, folder});
    p.waitForFinished(60000);
    Search s;
    s.ms = double(clock.nsecsElapsed()) / 1e6;
    s.found = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    s.found.sort();
    return s;
}

/// Counts the paints of a widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

/// Types `word` into the search field (one change of its text) and waits until the list is
/// painted again, as the event loop does it.
Search keystroke(LibraryView& view, const QString& word)
{
    PaintCounter counter;
    QWidget* list = view.list()->widget();
    list->installEventFilter(&counter);
    QElapsedTimer clock;
    clock.start();
    view.searchField()->field()->setText(word);
    while (counter.paints == 0 && clock.elapsed() < 5000)
        QCoreApplication::processEvents();
    list->removeEventFilter(&counter);
    Search s;
    s.ms = double(clock.nsecsElapsed()) / 1e6;
    for (const LibraryFile& f : view.filteredFiles())
        if (f.category == LibraryCategory::transcripts)
            s.found << f.path();
    s.found.sort();
    return s;
}
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("QUORVEL_HOME", home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // The export tree and the meeting store. The words searched for are in no file name.
    const QString folder = home.path() + "/Documents/Quorvel/Transcripts";
    QDir().mkpath(folder);
    QRandomGenerator random(55);
    for (int i = 0; i < kTranscripts; ++i) {
        QStringList extra;
        if (i % 7 == 0)
            extra << QStringLiteral("Harbour");
        if (i % 11 == 0)
            extra << QStringLiteral("lantern");
        QFile f(QStringLiteral("%1/dictation_%2.txt").arg(folder).arg(i, 4, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(transcript(random, extra).toUtf8());
    }
    MeetingStorage& meetings = MeetingStorage::shared();
    for (int i = 0; i < kMeetings; ++i) {
        MeetingRecording m;
        m.title = QStringLiteral("Weekly sync %1").arg(i);
        m.processingState = MeetingRecording::ProcessingState::completed;
        m.duration = 1800 + i;
        m.createdAt = QDateTime::currentDateTimeUtc().addSecs(-3600 * i);
        MeetingSummary summary;
        summary.overview = transcript(random, i % 5 == 0 ? QStringList{QStringLiteral("harbour")} : QStringList{}).left(400);
        m.summary = summary;
        meetings.addMeeting(m);
    }
    meetings.waitForSaves();

    AppState state;
    std::vector<double> firstOurs, firstGrep, secondOurs, secondGrep;
    int shownRows = 0;
    for (int run = 0; run < kRuns; ++run) {
        // A fresh tab that has read no file yet, as when the user opens it.
        LibraryContents contents;
        LibraryStores stores;
        stores.contents = &contents;
        LibraryView view({state.windowState(), state.meetingState(), state.notices(), state}, ScreenServices(), stores);
        view.resize(1000, 760);
        view.show();
        QCoreApplication::processEvents();

        // The sides take turns: grep goes first every other run, so neither always runs just
        // after the other.
        const bool grepFirst = run % 2;
        Search firstRef, secondRef;
        if (grepFirst)
            firstRef = grep(folder, QStringLiteral("harbour"));
        const Search first = keystroke(view, QStringLiteral("harbour"));
        if (!grepFirst)
            firstRef = grep(folder, QStringLiteral("harbour"));
        if (grepFirst)
            secondRef = grep(folder, QStringLiteral("lantern"));
        const Search second = keystroke(view, QStringLiteral("lantern"));
        if (!grepFirst)
            secondRef = grep(folder, QStringLiteral("lantern"));
        if (!BenchResult::sameOrFail("library", first.found == firstRef.found, first.found.join(' '), firstRef.found.join(' '))
            || !BenchResult::sameOrFail("library", second.found == secondRef.found, second.found.join(' '), secondRef.found.join(' ')))
            return 1;
        if (first.found.size() != (kTranscripts + 6) / 7 || second.found.size() != (kTranscripts + 10) / 11) {
            std::fprintf(stderr, "library: %lld and %lld transcripts found, not the ones written\n", qlonglong(first.found.size()),
                         qlonglong(second.found.size()));
            return 1;
        }
        shownRows = int(view.filteredFiles().size());
        firstOurs.push_back(first.ms);
        firstGrep.push_back(firstRef.ms);
        secondOurs.push_back(second.ms);
        secondGrep.push_back(secondRef.ms);
    }
    const double a = median(firstOurs), b = median(firstGrep), c = median(secondOurs), d = median(secondGrep);
    std::printf("library search: first keystroke %.1f ms (grep %.1f ms), second %.1f ms (grep %.1f ms); %d items listed\n", a, b, c, d, shownRows);
    BenchResult::record(BenchResult::pairedTime(
        QStringLiteral("library search first keystroke"), firstOurs, firstGrep, 1.5,
        QStringLiteral("the first search of a fresh Library tab over %1 transcripts of 5 KB and %2 meetings, from the key to the "
                       "redrawn list (every transcript read), against grep -rilF on the transcripts folder; the same %3 transcripts "
                       "found; median of %4 turns' ratios")
            .arg(kTranscripts)
            .arg(kMeetings)
            .arg((kTranscripts + 6) / 7)
            .arg(kRuns)));
    BenchResult::record(BenchResult::pairedTime(
        QStringLiteral("library search second keystroke"), secondOurs, secondGrep, 1.0,
        QStringLiteral("the next search, another word, over the texts the first one read, to the redrawn list, against grep -rilF "
                       "on the folder; the same %1 transcripts found; median of %2 turns' ratios")
            .arg((kTranscripts + 10) / 11)
            .arg(kRuns)));
    return 0;
}
