#pragma once
// The tiny random Kokoro model of the tests (the export's inputs and outputs, noise for output)
// with a tokenizer covering espeak-ng's English phonemes and two real voice files of the
// kokoro-js package ("af_heart", "bm_lewis").

#include <QString>

namespace KokoroTestModel {
/// Writes the model folder layout the engine reads into `folder`; returns `folder`.
QString write(const QString& folder);
}
