#pragma once
// The work journal's two records: a sample of what was in front at one minute, and a note the
// model wrote about an hour or a day. Both travel as compact JSON objects whose keys follow the
// field order; dates are UTC to the whole second with "Z".

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <optional>

struct WorkJournalSample {
    QString id;
    QDateTime timestamp;
    QString appName;
    QString bundleID;
    std::optional<QString> windowTitle;
    std::optional<QString> text;
    bool operator==(const WorkJournalSample&) const = default;
};

enum class WorkJournalSummaryKind { hour, day };

struct WorkJournalSummary {
    QString id;
    WorkJournalSummaryKind kind = WorkJournalSummaryKind::hour;
    QDateTime periodStart;
    QString text;
    QString engine;
    QDateTime createdAt;
    bool operator==(const WorkJournalSummary&) const = default;
};

/// Hour and day boundaries of the journal, in a time zone (the user's calendar).
namespace WorkJournalCalendar {
/// The start of the local hour containing `date` (a repeated hour on a fall-back day gives
/// two distinct starts).
QDateTime hourStart(const QDateTime& date, const QTimeZone& zone);
/// Local midnight of the day containing `date`.
QDateTime dayStart(const QDateTime& date, const QTimeZone& zone);
}

namespace WorkJournalCoding {
QString rawValue(WorkJournalSummaryKind kind);
std::optional<WorkJournalSummaryKind> summaryKind(const QString& raw);

/// The JSON array of a day file or of the summaries file.
QByteArray encodeSamples(const QList<WorkJournalSample>& samples);
QByteArray encodeSummaries(const QList<WorkJournalSummary>& summaries);
/// None when the text is not such an array (a missing key, a wrong type, an unknown kind or a
/// date in another form spoils the whole file).
std::optional<QList<WorkJournalSample>> decodeSamples(const QByteArray& json);
std::optional<QList<WorkJournalSummary>> decodeSummaries(const QByteArray& json);

/// A new record id: a random UUID, upper case, without braces.
QString newID();
}
