#include "Dictation/SpeechModelUsage.h"

#include "Platform/Clock.h"
#include "Platform/SharedRegistry.h"

SpeechModelUsage& SpeechModelUsage::shared()
{
    return SharedRegistry::get<SpeechModelUsage>();
}

void SpeechModelUsage::record(const QString& type)
{
    const QDateTime now = Clock::shared().now();
    m_times.insert(type, now);
    if (m_listener)
        m_listener(type, now);
}
