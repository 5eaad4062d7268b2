#include "Dictation/SpeechModelUsage.h"

void SpeechModelUsage::record(ModelMemoryManager::ModelType type)
{
    ModelMemoryManager::shared().markUsed(type);
}

QDateTime SpeechModelUsage::lastUsage(ModelMemoryManager::ModelType type)
{
    return ModelMemoryManager::shared().lastUsageTime(type).value_or(QDateTime());
}

ManagedSpeechEngine::~ManagedSpeechEngine()
{
    if (m_memoryManager)
        m_memoryManager->unregisterEngine(m_type, this);
}

void ManagedSpeechEngine::registerWithMemoryManager(ModelMemoryManager::ModelType type)
{
    if (m_memoryManager)
        m_memoryManager->unregisterEngine(m_type, this);
    m_type = type;
    m_memoryManager = &ModelMemoryManager::shared();
    m_memoryManager->registerEngine(type, this);
}
