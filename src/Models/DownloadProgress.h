#pragma once
// One report of a model download: bytes so far of the expected total, and how it ended (complete,
// or a failure text). The download engine hands these to whoever started the download.
//
// The type belongs to the app state's small value types; when those are present this header
// uses them, so there is one definition either way.

#if __has_include("App/AppStateTypes.h")
#include "App/AppStateTypes.h"
#else
#include <QString>
#include <optional>

struct DownloadProgress {
    QString modelId;
    qint64 bytesDownloaded = 0;
    qint64 totalBytes = 0;
    bool isComplete = false;
    std::optional<QString> failureMessage; ///< none while running or when it succeeded

    bool operator==(const DownloadProgress&) const = default;
};
#endif
