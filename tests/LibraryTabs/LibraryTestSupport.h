#pragma once
// What the library tabs' tests share: files written with a chosen modification time, an export
// tree in the test's home, and meetings stored through the real meeting store.

#include "Meetings/MeetingRecording.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace LibraryTest {

/// Sets the modification time of a file or folder.
inline void setModified(const QString& path, const QDateTime& modified)
{
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = modified.toSecsSinceEpoch();
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
}

inline void write(const QString& path, const QByteArray& bytes, const QDateTime& modified = QDateTime())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    f.close();
    if (modified.isValid())
        setModified(path, modified);
}

inline QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// The export folders of the test's file save manager.
inline QString exportBase() { return QDir(TestSupport::homeFolder()).filePath(QStringLiteral("Documents/Quorvel")); }
inline QString exportFile(const QString& folder, const QString& name) { return exportBase() + "/" + folder + "/" + name; }

/// A completed meeting with a transcript of `segments` (none: no transcript) and a summary
/// overview (none: no summary).
inline MeetingRecording meeting(const QString& title, const QDateTime& created, double duration, const QStringList& segments = {},
                                const std::optional<QString>& overview = std::nullopt,
                                MeetingRecording::ProcessingState state = MeetingRecording::ProcessingState::completed)
{
    MeetingRecording m;
    m.title = title;
    m.createdAt = created;
    m.duration = duration;
    m.processingState = state;
    if (!segments.isEmpty()) {
        DiarizedTranscript t;
        for (const QString& s : segments) {
            DiarizedSegment seg;
            seg.text = s;
            t.segments.append(seg);
        }
        m.transcript = t;
    }
    if (overview) {
        MeetingSummary summary;
        summary.overview = *overview;
        m.summary = summary;
    }
    return m;
}

/// Today at `hh:mm` local time.
inline QDateTime today(int hour, int minute) { return QDateTime(QDate::currentDate(), QTime(hour, minute)); }

}
