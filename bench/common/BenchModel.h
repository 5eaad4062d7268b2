#pragma once
// The benchmarks' GGUF model: a random-weight model of a realistic size (the shape of a
// 0.5B-parameter Qwen-style model, quantized to Q4_0), written once into the runtime cache.
// Header only (a folder without sources builds no benchmark).

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdio>

namespace BenchModel {

/// Runs a tool to its end; its standard output goes to `out` when given.
inline bool run(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(out ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForFinished(30 * 60 * 1000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "failed: %s %s\n%s\n", qPrintable(program), qPrintable(args.join(' ')),
                     p.readAllStandardError().constData());
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

/// The text llama-completion generated, from its standard output (the prompt not shown): the
/// tool ends its output with two newlines, after " [end of text]\n" when the model ended the
/// text itself; neither is part of what it generated.
inline QString completionText(const QByteArray& standardOutput)
{
    QString text = QString::fromUtf8(standardOutput);
    if (text.endsWith(QLatin1String("\n\n")))
        text.chop(2);
    const QLatin1String ended(" [end of text]\n");
    if (text.endsWith(ended))
        text.chop(ended.size());
    return text;
}

/// The model's path, writing it first when it is not there yet ("" on failure).
inline QString ensure(const QString& dir, const QString& binDir, const QString& llamaToolsDir)
{
    QDir().mkpath(dir);
    const QString model = dir + QStringLiteral("/qwen-0.5b-shape-random-q4_0.gguf");
    if (QFileInfo::exists(model))
        return model;
    const QString f16 = dir + QStringLiteral("/qwen-0.5b-shape-random-f16.gguf");
    std::printf("writing the benchmark model (once) into %s\n", qPrintable(dir));
    std::fflush(stdout);
    if (!run(binDir + QStringLiteral("/quorvel-test-llama-gguf"),
             {"--vocab", "qwen2", "--out", f16, "--type", "f16", "--embd", "896", "--layers", "24", "--ff", "4864",
              "--heads", "14", "--kv-heads", "2", "--ctx", "32768", "--seed", "7", "--tied"}))
        return {};
    const QString partial = model + QStringLiteral(".part");
    if (!run(llamaToolsDir + QStringLiteral("/llama-quantize"), {f16, partial, "Q4_0"}))
        return {};
    QFile::remove(f16);
    QFile::rename(partial, model);
    return model;
}
}
