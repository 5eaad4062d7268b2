#pragma once
// whisper-cli as a bench's reference for a dictation's recognition, and the speech bench's
// random-weight Whisper models. Needs QUORVEL_WHISPER_TOOLS, QUORVEL_SPEECH_BENCH_MODELS and
// QUORVEL_SPEECH_MODEL_MAKER defined (the bench's bench.cmake).
// Header only (a folder without sources builds no benchmark).

#include "BenchModel.h"
#include "BenchWait.h"
#include "Dictation/WhisperSTTEngine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <cstdio>
#include <optional>
#include <utility>

namespace WhisperReference {

/// A transcript as the speech bench compares it: no segment times, lower case, spaces collapsed.
inline QString plain(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\[[0-9:.]+ --> [0-9:.]+\\]")));
    return text.toLower().simplified();
}

/// whisper-cli on the file as a dictation hears it (greedy, no temperature fallback, English):
/// the milliseconds of its recognition call (whisper_full, from the line it prints just before
/// it to the one it prints just after, each timed as it arrives) and what it heard.
inline std::optional<std::pair<double, QString>> whisperCli(const QString& model, const QString& audio, int threads)
{
    QProcess p;
    p.setReadChannel(QProcess::StandardError);
    p.start(QStringLiteral(QUORVEL_WHISPER_TOOLS "/whisper-cli"),
            {"-m", model, "-f", audio, "-t", QString::number(threads), "-bs", "1", "-nf", "-l", "en"});
    QElapsedTimer clock;
    clock.start();
    double from = -1, to = -1;
    QByteArray pending;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
        if (p.bytesAvailable() == 0 && !p.waitForReadyRead(100))
            continue;
        pending += p.readAll();
        const double now = double(clock.nsecsElapsed()) / 1e6;
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (from < 0 && line.contains("main: processing"))
                from = now;
            else if (from >= 0 && to < 0 && line.contains(" load time ="))
                to = now;
        }
    }
    p.waitForFinished(-1);
    if (p.exitCode() != 0 || from < 0 || to < 0) {
        std::fprintf(stderr, "whisper-cli failed or printed no timed lines\n");
        return std::nullopt;
    }
    return std::pair{to - from, plain(QString::fromUtf8(p.readAllStandardOutput()))};
}

/// The speech bench's random-weight Whisper model of `size` ("tiny", "base"), written once
/// beside the runtime cache; empty when it cannot be made.
inline QString model(const QString& size)
{
    const QString dir = QStringLiteral(QUORVEL_SPEECH_BENCH_MODELS);
    const QString model = dir + QStringLiteral("/whisper-%1.bin").arg(size);
    if (QFileInfo::exists(model))
        return model;
    QDir().mkpath(dir);
    std::printf("generating the random-weight whisper %s model (once)\n", qPrintable(size));
    std::fflush(stdout);
    if (!BenchModel::run(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUORVEL_SPEECH_MODEL_MAKER), "whisper", model + ".tmp", size})
        || !QFile::rename(model + ".tmp", model))
        return {};
    return model;
}

/// Our Whisper engine on `modelFile` (placed as the "Small" model of a private QUORVEL_HOME),
/// with the decoding whisper-cli is given above, loaded before it returns. False when it did not load.
inline bool loadEngine(const QString& modelFile, int threads)
{
    const QString dir = WhisperSTTEngine::modelStorageURL() + QStringLiteral("/openai_whisper-small");
    QDir().mkpath(dir);
    QFile::link(modelFile, dir + QStringLiteral("/ggml-small.bin"));
    WhisperSTTEngine& whisper = WhisperSTTEngine::shared();
    WhisperRuntime::Options options;
    options.threads = threads;
    options.temperatureIncrement = 0; // as the CLI's --no-fallback
    options.language = "en";
    options.suppressBlank = true;     // whisper-cli's default
    whisper.setBaseOptions(options);
    bool loaded = false, ok = false;
    whisper.loadModel(QStringLiteral("whisper-small-mlx"), [&](WhisperSTTEngine::Result<void> r) {
        ok = r.has_value();
        loaded = true;
    });
    BenchWait::until([&] { return loaded; });
    if (!ok)
        std::fprintf(stderr, "the Whisper model did not load\n");
    return ok;
}

}
