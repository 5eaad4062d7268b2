// Consuming the suggestion on screen: all of it (Tab), a word (Right arrow, backtick), what
// the user types through, or an emoji for its shortcode. Decides exactly which characters
// reach the app so that a suggestion never glues onto the word before the caret and never
// leaves a space before a full stop or comma.

#include "AutoComplete/AutoCompleteEngine.h"
#include "Platform/TextUnits.h"
#include "AutoComplete/AutoCompleteLog.h"
#include "AutoComplete/SuggestionTextChecks.h"

using Level = AutoCompleteLog::Level;

namespace {
bool isWhitespace(QChar c) { return c.isSpace(); }
bool isPunctuation(QChar c) { return c.isPunct(); }
}

bool AutoCompleteEngine::isSentenceAttachingPunctuation(QChar c)
{
    return c == u'.' || c == u',' || c == u'!' || c == u'?' || c == u';' || c == u':';
}

bool AutoCompleteEngine::needsLeadingSpace(const QString& t) const
{
    if (m_wordsAccepted != 0 || !m_contextTail || t.isEmpty())
        return false;
    const QChar tail = *m_contextTail;
    const QChar first = t.front();
    return !isWhitespace(tail) && !isPunctuation(tail) && !isWhitespace(first) && !isPunctuation(first) && tail.isLetterOrNumber();
}

bool AutoCompleteEngine::needsStraySpaceDeletion(const QString& t) const
{
    return !t.isEmpty() && isSentenceAttachingPunctuation(t.front()) && m_contextTail && isWhitespace(*m_contextTail);
}

QString AutoCompleteEngine::insertionText(const QString& text, bool includeTrailingSpace) const
{
    QString t = text;
    if (m_wordsAccepted == 0 && m_contextTail && isWhitespace(*m_contextTail))
        while (t.startsWith(QLatin1Char(' ')))
            t.remove(0, 1);
    if (needsLeadingSpace(t))
        t.prepend(QLatin1Char(' '));
    if (includeTrailingSpace && !t.endsWith(QLatin1Char(' ')))
        t.append(QLatin1Char(' '));
    return t;
}

void AutoCompleteEngine::recordAcceptance(const QString& text)
{
    noteAccepted(text);
    if (m_env.countAcceptance)
        m_env.countAcceptance();
}

void AutoCompleteEngine::postStrayDelete()
{
    if (m_env.injector)
        m_env.injector->deleteBackward(1);
}

void AutoCompleteEngine::moveAnchorAndShow(const QString& text)
{
    const double w = m_env.textWidth ? m_env.textWidth(text) : 0;
    if (m_env.panel) {
        if (const auto at = m_env.panel->lastCursorPosition(); at && w > 0)
            m_env.panel->setLastCursorPosition(*at + QPointF(w, 0));
        m_env.panel->show();
    }
    noteLocalAdvance(text.endsWith(QLatin1Char(' ')));
}

void AutoCompleteEngine::acceptSuggestion()
{
    const QString s = m_currentSuggestion;
    if (s.isEmpty())
        return;
    if (m_emojiQueryLength >= 1)
        return acceptEmoji();
    AutoCompleteLog::log(QStringLiteral("Auto-complete: accepting suggestion (%1 chars)").arg(SuggestionTextChecks::scalars(s).size()),
                         Level::info);
    recordAcceptance(s);
    const auto app = m_env.frontApp ? m_env.frontApp() : std::nullopt;
    const std::optional<QString> bundleId = app ? std::optional<QString>(app->bundleId) : std::nullopt;
    const bool stray = needsStraySpaceDeletion(s);
    const QString text = insertionText(s, m_env.includeTrailingSpace && m_env.includeTrailingSpace());
    dismissSuggestion();
    if (stray) {
        AutoCompleteLog::log(QStringLiteral("Auto-complete: deleting stray space before sentence-attaching punctuation"));
        postStrayDelete();
    }
    if (!text.isEmpty() && m_env.injector) {
        // "More than 40 characters" counts what the user sees (grapheme clusters).
        if (TextUnits::graphemeCount(text) > 40 || text.contains(QLatin1Char('\n')))
            m_env.injector->pasteText(text);
        else
            m_env.injector->typeText(text);
    }
    if (!text.isEmpty())
        m_contextTail = text.back();
    if (m_env.learnEntities)
        m_env.learnEntities(s, bundleId);
}

void AutoCompleteEngine::acceptNextWord()
{
    const QString s = m_currentSuggestion;
    const qsizetype space = s.indexOf(QLatin1Char(' '));
    const QString word = space < 0 ? s : s.left(space);
    const QString rest = space < 0 ? QString() : s.mid(space + 1);
    const qsizetype remaining = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
    AutoCompleteLog::log(QStringLiteral("Auto-complete: accepting word (%1 chars, %2 words remaining)")
                             .arg(SuggestionTextChecks::scalars(word).size())
                             .arg(rest.isEmpty() ? QStringLiteral("no") : QString::number(remaining)),
                         Level::info);
    const bool stray = needsStraySpaceDeletion(word);
    const QString text = insertionText(word, true);
    if (stray) {
        AutoCompleteLog::log(QStringLiteral("Auto-complete: deleting stray space before sentence-attaching punctuation (word-accept)"));
        postStrayDelete();
    }
    if (m_env.injector && !text.isEmpty())
        m_env.injector->typeText(text);
    if (!text.isEmpty())
        m_contextTail = text.back();
    m_wordsAccepted += 1;
    if (rest.isEmpty()) {
        recordAcceptance(s);
        m_wordsAccepted = 0;
        dismissSuggestion();
        return;
    }
    setSuggestion(rest);
    moveAnchorAndShow(text);
}

void AutoCompleteEngine::acceptWordAfterBacktick()
{
    if (m_currentSuggestion.isEmpty())
        return;
    // The backtick the key put into the field goes first.
    postStrayDelete();
    acceptNextWord();
}

void AutoCompleteEngine::acceptWordIfShowing()
{
    if (m_currentSuggestion.isEmpty())
        return;
    acceptNextWord();
}

bool AutoCompleteEngine::advanceLocally(const QString& typed)
{
    if (!m_currentSuggestion.startsWith(typed))
        return false;
    const QString rest = m_currentSuggestion.mid(typed.size());
    if (SuggestionTextChecks::trimmed(rest).isEmpty())
        return false;
    setSuggestion(rest);
    if (m_wordsAccepted == 0)
        m_wordsAccepted = 1;
    if (!typed.isEmpty())
        m_contextTail = typed.back();
    moveAnchorAndShow(typed);
    return true;
}

void AutoCompleteEngine::acceptEmoji()
{
    const QString e = m_currentSuggestion;
    const int n = m_emojiQueryLength;
    m_emojiQueryLength = 0;
    dismissSuggestion();
    if (m_env.injector) {
        m_env.injector->deleteBackward(n);
        m_env.injector->typeText(e);
    }
    if (m_env.monitor) {
        QString buffer = m_env.monitor->keystrokeBuffer();
        if (n > 0 && buffer.size() >= n)
            buffer.chop(n);
        buffer += e;
        m_env.monitor->setKeystrokeBuffer(buffer.size() > 500 ? buffer.right(500) : buffer);
    }
}
