#pragma once
// Completions of model voice operations run later on the main thread, never inside the call.

#include "Speech/SpeechModelEngines.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace SpeechModels {
inline void completeLater(Completion done, const std::optional<QString>& failure)
{
    if (!done)
        return;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [done = std::move(done), failure] { done(failure); }, Qt::QueuedConnection);
}
}
