#include "KokoroTestModel.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace KokoroTestModel {

QString write(const QString& folder)
{
    QDir().mkpath(folder + "/onnx");
    QDir().mkpath(folder + "/voices");
    QProcess p;
    p.start("/usr/bin/python3", {QUORVEL_TEST_FIXTURES "/speech/make_kokoro.py", folder + "/onnx/model_quantized.onnx"});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The phoneme vocabulary: every symbol espeak-ng uses for English, one id each.
    QJsonObject vocab;
    const QString symbols = QStringLiteral(" abcdefghijklmnopqrstuvwxyzæçðøħŋœǀǁǂǃɐɑɒɓɔɕɖɗɘəɚɛɜɞɟɠɡɢɣɤɥɦɧɨɪɫɬɭɮɯɰɱɲɳɴɵɶɸɹɺɻɽɾʀʁʂʃʄʈʉʊʋʌʍʎʏʐʑʒʔʕʘʙʛʜʝʟʡʢʲʼˈˌːˑ˞ᵻ.,!?;:");
    int id = 1;
    for (const uint code : symbols.toUcs4())
        vocab.insert(QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1), id++);
    QFile tokenizer(folder + "/tokenizer.json");
    EXPECT_TRUE(tokenizer.open(QIODevice::WriteOnly));
    tokenizer.write(QJsonDocument(QJsonObject{{"model", QJsonObject{{"vocab", vocab}}}}).toJson());
    for (const char* voice : {"af_heart", "bm_lewis"})
        QFile::remove(folder + "/voices/" + voice + ".bin");
    for (const char* voice : {"af_heart", "bm_lewis"})
        EXPECT_TRUE(QFile::copy(QString(QUORVEL_KOKORO_TEST_VOICES) + "/" + voice + ".bin", folder + "/voices/" + voice + ".bin"))
            << "the kokoro-js voices are missing: run scripts/setup";
    return folder;
}
}
