#pragma once
// What a log line may say about an address or a file instead of the thing itself. Logs are
// copied into bug reports: they carry lengths and categories, never a visited address, its
// host, a file name or a folder (which names the user).

#include <QString>

namespace LogText {

/// "an address (host of 11 characters)", or "an address without a host".
QString address(const QString& url);

/// "a .srt file under Documents", "a .json file in the app's data folder", "a file under the
/// home folder", "a file elsewhere": the extension and where the file lies, no name.
QString path(const QString& path);

/// A folder or file of the app's own (its models folder, a runtime it found) shown with the home
/// folder written as "~": "~/.local/share/Halcyra/Models". The home folder's own path names the
/// user; what lies below it in the app's folders does not.
QString place(const QString& path);

}
