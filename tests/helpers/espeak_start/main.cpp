// Starts the system voice in a fresh process, as the app does when it starts, and makes a few
// words with it. Prints "<output rate> <samples made>" and exits 0 when both worked.

#include "Speech/EspeakSynthesizer.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto rate = EspeakSynthesizer::outputRate();
    if (!rate)
        return 1;
    SpeechSynthesizer::Utterance utterance;
    utterance.text = QStringLiteral("Three short words.");
    qint64 audible = 0;
    const auto made = EspeakSynthesizer::synthesizePcm16(utterance, [&](const qint16* block, size_t count) {
        for (size_t i = 0; i < count; ++i)
            audible += block[i] != 0;
        return true;
    });
    std::printf("%d %lld\n", *rate, made ? (long long)*made : -1LL);
    return made && audible > 0 ? 0 : 1;
}
