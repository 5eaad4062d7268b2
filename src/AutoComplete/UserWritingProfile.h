#pragma once
// How the user writes, learned from what they dictated: characteristic words and phrases,
// sentence length, register (casual or formal), per-app patterns and recent samples, for
// autocomplete prompts in the user's own style. In memory only; rebuilt from the dictation
// history on demand. Main thread.

#include <QHash>
#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

#include "TextProcessing/DictationHistory.h"

class UserWritingProfile : public QObject {
    Q_OBJECT
public:
    struct StyleIndicators {
        double avgSentenceLength = 0;
        double formalityScore = 0.5;
        bool operator==(const StyleIndicators&) const = default;
    };
    struct AppWritingPattern {
        QString appName;
        double avgWordCount = 0;
        double formalityScore = 0.5;
        int sampleCount = 0;
        bool operator==(const AppWritingPattern&) const = default;
    };

    /// `history`: the dictation history's entries, newest first (none: the shared history).
    explicit UserWritingProfile(std::function<QList<DictationHistory::HistoryEntry>()> history = {}, QObject* parent = nullptr);
    static UserWritingProfile& shared();

    void rebuild();
    QString styleSummary() const;

    QStringList signatureWords;
    QStringList signaturePhrases;
    double avgSentenceLength = 0;
    StyleIndicators styleIndicators;
    QStringList recentSamples;
    QHash<QString, AppWritingPattern> appPatterns;

signals:
    void changed();

private:
    std::function<QList<DictationHistory::HistoryEntry>()> m_history;
};
