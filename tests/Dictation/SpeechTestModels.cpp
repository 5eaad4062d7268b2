#include "SpeechTestModels.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

#include "Dictation/SpeechToolkitModels.h"
#include "Dictation/WhisperSTTEngine.h"

namespace SpeechTestModels {

namespace {
QTemporaryDir& store()
{
    static QTemporaryDir dir;
    return dir;
}

QString generate(const QString& kind)
{
    const QString out = store().filePath(kind == u"nemotron" ? kind : kind + QStringLiteral(".bin"));
    if (QFileInfo::exists(out))
        return out;
    // "whisper-words": the generator's "words" size of the Whisper model.
    const QString size = kind.contains(u'-') ? kind.section(u'-', 1) : QStringLiteral("test");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(QUORVEL_TEST_FIXTURES "/speech/make_models.py"), kind.section(u'-', 0, 0), out, size});
    p.waitForFinished(120000);
    if (p.exitCode() != 0 || !QFileInfo::exists(out))
        ADD_FAILURE() << "model generator failed: " << p.readAllStandardError().toStdString();
    return out;
}

void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    if (QFileInfo(from).isFile()) {
        QFile::copy(from, QDir(to).filePath(QFileInfo(from).fileName()));
        return;
    }
    for (const QFileInfo& f : QDir(from).entryInfoList(QDir::Files))
        QFile::copy(f.filePath(), QDir(to).filePath(f.fileName()));
}
}

QString path(const QString& kind) { return generate(kind); }

void installWhisper(const QString& variant, const QString& fileName)
{
    const QString dir = QDir(WhisperSTTEngine::modelStorageURL()).filePath(variant);
    QDir().mkpath(dir);
    QFile::copy(path(QStringLiteral("whisper")), QDir(dir).filePath(fileName));
}

void useWhisperTestOptions(WhisperSTTEngine& engine)
{
    WhisperRuntime::Options o;
    o.suppressEndOfText = true;
    o.threads = 1;
    engine.setBaseOptions(o);
}

void useWhisperTestModel(WhisperSTTEngine& engine)
{
    installWhisper(QStringLiteral("openai_whisper-small"), QStringLiteral("ggml-small.bin"));
    useWhisperTestOptions(engine);
}

void installParakeet(const QString& folderName, const QString& kind)
{
    const QString dir = QDir(SpeechToolkitModels::root()).filePath(folderName);
    QDir().mkpath(dir);
    // Under the file name the catalogue downloads, so the model store counts it as present.
    const QString version = folderName.contains(QLatin1String("v2")) ? QStringLiteral("v2") : QStringLiteral("v3");
    QFile::copy(path(kind), QDir(dir).filePath(QStringLiteral("ggml-parakeet-tdt-0.6b-%1-q8_0.bin").arg(version)));
}

void installNemotron(const QString& folderName)
{
    copyTree(path(QStringLiteral("nemotron")), QDir(SpeechToolkitModels::root()).filePath(folderName));
}

QString speak(const QString& text)
{
    const QString name = QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
    const QString out = store().filePath(name + QStringLiteral(".wav"));
    if (QFileInfo::exists(out))
        return out;
    const QString raw = store().filePath(name + QStringLiteral("-raw.wav"));
    QProcess p;
    p.start(QStringLiteral("flite"), {QStringLiteral("-voice"), QStringLiteral("kal16"), QStringLiteral("-t"), text,
                                      QStringLiteral("-o"), raw});
    p.waitForFinished(60000);
    if (p.exitCode() != 0)
        ADD_FAILURE() << "flite failed: " << p.readAllStandardError().toStdString();
    QFile::rename(raw, out);
    return out;
}

std::vector<float> signal(double seconds)
{
    std::vector<float> s(size_t(seconds * 16000));
    uint32_t seed = 12345;
    for (size_t i = 0; i < s.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = double(seed >> 8) / double(1u << 24) - 0.5;
        s[i] = float(0.3 * std::sin(2 * M_PI * 220.0 * double(i) / 16000.0) * std::sin(double(i) / 4000.0) + 0.1 * noise);
    }
    return s;
}

QString closedHubUrl()
{
    return TestSupport::closedLoopbackUrl();
}

}
