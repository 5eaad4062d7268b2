#pragma once
// Keeps the start of the prompt's text window where it was from one keystroke to the next, so
// the model can reuse the cached prefix of the previous prompt. Counts characters (grapheme
// clusters) of the text before the caret.

#include <QString>

class StablePromptWindow {
public:
    static constexpr int windowChars = 1500;
    static constexpr int windowSlack = 300;
    static constexpr int headLength = 48;

    /// The window of `text` (the whole text up to 1500 characters).
    QString window(const QString& text);
    int windowCutOffset() const { return m_windowCutOffset; }
    const QString& windowHead() const { return m_windowHead; }

private:
    int m_windowCutOffset = 0;
    QString m_windowHead;
};
