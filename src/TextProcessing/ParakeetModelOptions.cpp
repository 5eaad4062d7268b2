#include "TextProcessing/ParakeetModelOptions.h"

QList<STTModelOption> parakeetModelOptions()
{
    return {STTModelOption{QStringLiteral("parakeet-tdt-v3"), QStringLiteral("Parakeet V3 (Multilingual)"), true, false}};
}
