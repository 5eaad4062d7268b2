#pragma once
// One report of a model download: bytes so far of the expected total, and how it ended (complete,
// or a failure text). The download engine hands these to whoever started the download.

#include <QMetaType>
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
Q_DECLARE_METATYPE(DownloadProgress)
