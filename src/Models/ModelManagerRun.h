#pragma once
// One download of the model manager as it runs (inside ModelManager only): its files, the
// bytes so far, who waits for it, and the transfer under way.

#include "Models/ModelDownloadDelegate.h"
#include "Models/ModelManager.h"

#include <QPointer>
#include <QSet>
#include <QStringList>

/// The manager's log lines on standard output and the texts they are made of.
namespace ModelManagerText {
void say(const QString& message);
/// ["a", "b"], as the log writes a list.
QString bracketed(const QStringList& items);
QString bracketed(const QSet<QString>& set);
QString parentOf(const QString& folder);
/// "1.2 GB" in the C locale, as the file manager writes it.
QString byteCountFileStyle(qint64 bytes);
}

struct ModelManager::Run {
    QString modelId;
    ModelDefinition entry;
    QString folder;
    QList<ProgressHandler> handlers;
    QList<std::function<void()>> finished;
    QStringList files;
    QStringList urls; ///< per file, for a model outside the catalogue; empty: the entry's download URL + file
    int index = 0;
    qint64 finishedBytes = 0;
    qint64 expectedTotal = 0;
    std::optional<QString> firstFailure;
    bool cancelled = false;
    bool stopped = false;
    int lastPrintedPercent = -1;
    QPointer<ModelDownloadDelegate> current;

    void report(qint64 bytes, qint64 total, bool complete, std::optional<QString> failure = std::nullopt) const
    {
        const DownloadProgress p{modelId, bytes, total, complete, std::move(failure)};
        const auto copy = handlers;
        for (const ProgressHandler& h : copy)
            if (h)
                h(p);
    }
};
