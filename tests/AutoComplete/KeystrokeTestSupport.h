#pragma once
// A recording stand-in for the engine the keystroke monitor drives.

#include <QStringList>

#include "AutoComplete/KeystrokeMonitor.h"

class RecordingEngine : public KeystrokeMonitor::Engine {
public:
    bool enabled = true;
    bool active = false;
    QString suggestion;
    int emoji = 0;
    QStringList typed;
    QStringList calls;
    int dismissals = 0;

    bool isEnabled() const override { return enabled; }
    bool isActive() const override { return active; }
    QString currentSuggestion() const override { return suggestion; }
    int emojiQueryLength() const override { return emoji; }
    void handleTyping(const QString& characters, bool) override { typed << characters; }
    void dismissSuggestion() override
    {
        ++dismissals;
        active = false;
        suggestion.clear();
    }
    void acceptSuggestion() override { calls << QStringLiteral("accept"); }
    void acceptWordAfterBacktick() override { calls << QStringLiteral("backtick"); }
    void acceptWordIfShowing() override { calls << QStringLiteral("word"); }
    QString insertionText(const QString& text, bool trailingSpace) const override
    {
        return QLatin1Char(' ') + text + (trailingSpace ? QStringLiteral(" ") : QString());
    }
};
