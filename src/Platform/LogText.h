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

}
