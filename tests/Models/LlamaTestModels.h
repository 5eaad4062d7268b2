#pragma once
// Tiny random-weight GGUF models for the llama tests, written once per test run by the
// quorvel-test-llama-gguf helper from llama.cpp's real tokenizer files. Their output is noise;
// the control tokens (end of generation included) get a zero embedding, so with top-k sampling
// they are never drawn and a run emits exactly the requested number of tokens.

#include <QString>
#include <QStringList>

namespace LlamaTestModels {

/// Path of a model called `name` (file name `name`.gguf) made with the helper's `args`.
QString make(const QString& name, const QStringList& args);

/// A Qwen-style model with the qwen2 tokenizer (ChatML markers).
inline QString qwen() { return make(QStringLiteral("tiny-qwen"), {QStringLiteral("--vocab"), QStringLiteral("qwen2")}); }
/// A model with the starcoder tokenizer (fill-in-the-middle tokens).
inline QString starcoder() { return make(QStringLiteral("tiny-starcoder"), {QStringLiteral("--vocab"), QStringLiteral("starcoder")}); }
/// A "gemma" model: the llama SPM tokenizer plus the Gemma turn markers as control tokens.
inline QString gemma()
{
    return make(QStringLiteral("tiny-gemma"), {QStringLiteral("--vocab"), QStringLiteral("llama-spm"),
                                              QStringLiteral("--add-special"), QStringLiteral("<start_of_turn>"),
                                              QStringLiteral("--add-special"), QStringLiteral("<end_of_turn>")});
}
/// A newer Gemma tokenizer whose turn markers differ from the built-in format's.
inline QString gemma4() { return make(QStringLiteral("tiny-gemma4"), {QStringLiteral("--vocab"), QStringLiteral("gemma-4")}); }

}
