#pragma once
// The exact texts the language models receive for a suggestion, in the four forms: fill in
// the middle, chat (full or slim) with the user's text as the assistant's prefill, plain
// continuation for the base model, and instructions plus prompt for an on-device model.
// Pure; the generator runs them on the model.

#include <QString>
#include <QStringList>

#include "AutoComplete/PromptContext.h"
#include "Models/LlamaModel.h"

namespace PromptAssembly {

/// The word budget (a negative stored budget counts as 0) times 3 plus 5.
int tokenLimit(int maxWords);
/// The shared sampling of the three local forms: top-k 20, temperature 0.1, top-p 0.7,
/// min-p 0.08, repetition penalty 1.05, the token limit.
LlamaModel::Sampling sampling(int maxWords);

/// The localized display name of a language code, or the code itself.
QString languageName(const QString& languageCode);
/// The language code of the current locale ("en" when it has none).
QString currentLanguageCode();

QString exampleBlock(AppKind kind);

struct FillInMiddle {
    QString prefix;
    QString suffix;
    QString display() const;
};
FillInMiddle fillInMiddle(const PromptContext& context, const QString& languageCode);

struct Chat {
    QString system;
    QString user;
    QString prefill;
    QString tag; ///< "-slim" or ""
    QString display(const QString& untrimmedBefore) const;
};
Chat chat(const PromptContext& context, const QString& languageCode, bool small, const std::optional<QString>& bundleId);

QString plainContinuation(const QString& notes, const QString& before);

QString learnedExamples(const QStringList& recentSamples, int maxWords);
QString onDeviceInstructions(const QString& languageCode, const QString& styleSummary, const QString& customInstructions,
                             const QString& learned);
QString onDevicePrompt(const QString& before, const std::optional<QString>& bundleId, int maxWords);

QString promptBuiltLine(const QString& text);
}
