#pragma once
// The one-time import of the meetings file ("meetings.json" in the app's data folder) into the
// record store: every meeting of the file becomes a `Meeting` record (transcript and summary as
// the record's JSON blobs, type "Meeting"), and "meetingsJsonMigrated" says it is done. The file
// is read strictly (whole-second ISO 8601 dates, the five processing states): one bad element
// and nothing is imported. It is never changed or deleted.
//
// All records go in in one transaction, so a failed write leaves none behind; a meeting whose id
// the store already holds is skipped, so a run repeated after a failure, or over records that
// are already there, adds no duplicates. Lines go to standard output ("[Migration] ...").

#include <QString>
#include <functional>

class RecordStore;
class SettingsStore;

namespace LegacyMeetingMigration {

/// `<data folder>/meetings.json`.
QString sourcePath();
/// The flag is unset and the file exists.
bool isNeeded(const SettingsStore& settings);
bool isNeeded();
/// Imports the file into `context` (see above). Never throws.
void migrate(RecordStore& context, SettingsStore& settings, const QString& source = sourcePath());
void migrate(RecordStore& context);
/// Installs the import into the store's launch preparation.
void install();

}
