// A writer process for the meetings store's kill -9 test: it opens the store in the folder it
// is given and changes it until it is killed, printing one line per change as soon as the
// store has taken it ("<monotonic ns> <A|U|D> <meeting id> <change number> <files written so
// far>"), and one line each time another write of the file has landed ("W <monotonic ns>
// <files written so far>"). The first line is "READY <meetings loaded>".
//
//   quorvel-test-meetings-writer DATA_FOLDER ticker|mixed SEED FIRST_CHANGE_NUMBER
//   quorvel-test-meetings-writer - quit SEED FIRST_CHANGE_NUMBER
//
// ticker: progress updates only, one every 20 ms, spread over three meetings (what the
//         processing pipeline's progress ticker does);
// mixed:  about a hundred changes a second: adds (each with an audio file in the meetings
//         folder and a transcript, so every write has some weight), updates and deletes;
// quit:   the app's shared store (in the data folder of QUORVEL_HOME, and never destroyed, as in
//         the app): two adds, an update of each, then the application quits at once and the
//         process ends.

#include "Meetings/MeetingStorage.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void acknowledge(char op, const QUuid& id, qint64 change, int written)
{
    std::printf("%lld %c %s %lld %d\n", static_cast<long long>(nowNs()), op, id.toString(QUuid::WithoutBraces).toLatin1().constData(),
                static_cast<long long>(change), written);
    std::fflush(stdout);
}

DiarizedTranscript transcript(qint64 change)
{
    DiarizedTranscript t;
    t.createdAt = QDateTime(QDate(2026, 3, 2), QTime(14, 6), Qt::UTC);
    for (int i = 0; i < 12; ++i) {
        DiarizedSegment s;
        s.speaker = Speaker(QStringLiteral("speaker_%1").arg(i % 3), std::nullopt, i % 3);
        s.text = QStringLiteral("Segment %1 of change %2 says a few words about the plan. ").arg(i).arg(change).repeated(8);
        s.startTime = i * 10;
        s.endTime = i * 10 + 9;
        t.segments.append(s);
    }
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s DATA_FOLDER ticker|mixed SEED FIRST_CHANGE_NUMBER\n", argv[0]);
        return 2;
    }
    const bool ticker = QByteArray(argv[2]) == "ticker";
    const bool quit = QByteArray(argv[2]) == "quit";
    QRandomGenerator random(quint32(QByteArray(argv[3]).toUInt()));
    qint64 change = QByteArray(argv[4]).toLongLong();
    std::unique_ptr<MeetingStorage> own = quit ? nullptr : std::make_unique<MeetingStorage>(QString::fromLocal8Bit(argv[1]));
    MeetingStorage& store = quit ? MeetingStorage::shared() : *own;
    std::printf("READY %lld\n", static_cast<long long>(store.meetings().size()));
    std::fflush(stdout);

    auto add = [&] {
        MeetingRecording m;
        m.title = QStringLiteral("Meeting %1").arg(change);
        m.createdAt = QDateTime(QDate(2026, 3, 2), QTime(14, 5, 9), Qt::UTC);
        m.processingStatus = QStringLiteral("s%1").arg(change);
        const QString audio = store.meetingsDirectory() + QStringLiteral("/meeting_%1.m4a").arg(change);
        QFile file(audio);
        if (file.open(QIODevice::WriteOnly))
            file.write("audio");
        file.close();
        m.audioURL = QUrl::fromLocalFile(audio);
        m.transcript = transcript(change);
        store.addMeeting(m);
        acknowledge('A', m.id, change, store.savesWritten());
    };
    auto update = [&](int index) {
        MeetingRecording m = store.meetings()[index];
        m.processingStatus = QStringLiteral("s%1").arg(change);
        m.processingProgress = double(change % 1000) / 1000.0;
        store.updateMeeting(m);
        acknowledge('U', m.id, change, store.savesWritten());
    };
    auto remove = [&](int index) {
        const MeetingRecording m = store.meetings()[index];
        store.deleteMeeting(m);
        acknowledge('D', m.id, change, store.savesWritten());
    };

    if (quit) {
        add();
        ++change;
        add();
        for (int index : {0, 1}) {
            ++change;
            update(index);
        }
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        return app.exec();
    }

    // Each write that lands, seen within a few milliseconds.
    int reported = 0;
    QTimer writes;
    writes.setInterval(2);
    QObject::connect(&writes, &QTimer::timeout, [&] {
        if (const int written = store.savesWritten(); written != reported) {
            reported = written;
            std::printf("W %lld %d\n", static_cast<long long>(nowNs()), written);
            std::fflush(stdout);
        }
    });
    writes.start();

    QTimer timer;
    timer.setInterval(ticker ? 20 : 10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++change;
        const int count = int(store.meetings().size());
        if (ticker) {
            if (count < 3)
                add();
            else
                update(int(change % 3));
            return;
        }
        const int roll = int(random.bounded(100));
        if (count < 5 || (count < 40 && roll < 40))
            add();
        else if (roll < 75 || count == 0)
            update(int(random.bounded(count)));
        else
            remove(int(random.bounded(count)));
    });
    timer.start();
    return app.exec();
}
