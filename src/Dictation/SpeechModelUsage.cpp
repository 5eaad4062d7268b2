#include "Dictation/SpeechModelUsage.h"

#include "Platform/SharedRegistry.h"

SpeechModelUsage& SpeechModelUsage::shared()
{
    return SharedRegistry::get<SpeechModelUsage>();
}

std::optional<ModelMemoryManager::ModelType> SpeechModelUsage::modelType(const QString& type)
{
    using T = ModelMemoryManager::ModelType;
    if (type == u"whisper")
        return T::whisper;
    if (type == u"parakeet")
        return T::parakeet;
    if (type == u"nemotron")
        return T::nemotron;
    return std::nullopt;
}

void SpeechModelUsage::record(const QString& type)
{
    if (const auto t = modelType(type))
        ModelMemoryManager::shared().markUsed(*t);
}

QDateTime SpeechModelUsage::lastUsage(const QString& type) const
{
    const auto t = modelType(type);
    if (!t)
        return {};
    return ModelMemoryManager::shared().lastUsageTime(*t).value_or(QDateTime());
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
