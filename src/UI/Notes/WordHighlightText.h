#pragma once
// A transcript that follows playback: while playing, each timed word is a "seek://<seconds>"
// link (drawn in the text colour, not as a link), the current word is drawn bold on the
// highlight colour and the two before it keep a fainter trail, and what the words do not cover
// follows after a blank line as plain text. A click on a word seeks there. Otherwise the
// transcript is plain, selectable text.
//
// The document is built once per text and keeps its shaped lines; the highlight lies over it
// (the text's own formats never change while playing), so a playback tick touches only the
// words whose style changed and lays nothing out again: a transcript is usually one long
// paragraph, and restyling its text would reflow all of it, tens of milliseconds for a long
// note. The bold of the current word is drawn over its glyphs, which keep their place. The
// widget is as tall as its text (the page around it scrolls).

#include "Dictation/TimedSegment.h"
#include "Notes/WordHighlight.h"

#include <QColor>
#include <QTextBrowser>
#include <functional>
#include <optional>

class WordHighlightText : public QTextBrowser {
    Q_OBJECT
public:
    explicit WordHighlightText(QWidget* parent = nullptr);

    /// The transcript and its word timings; rebuilds the document.
    void setContent(const QString& text, const QList<TimedWord>& words);
    void setPlaying(bool playing);
    /// Moves the highlight; only the words whose style changes are touched.
    void setCurrentTime(double seconds);
    void setColors(const QColor& highlight, const QColor& trail);

    bool isPlaying() const { return m_playing; }
    bool showsLinks() const { return m_playing && !m_words.isEmpty(); }
    std::optional<int> currentWord() const { return m_current; }
    /// Words whose style the last `setCurrentTime` changed.
    int lastRestyleCount() const { return m_lastRestyled; }
    /// How word `index` is drawn now: its highlight colour, and whether it is drawn bold.
    struct WordLook {
        QColor background;
        bool bold = false;
    };
    WordLook lookOf(int index) const;
    /// The character range of word `index` in the document (playing form).
    std::pair<int, int> wordRange(int index) const;
    WordHighlight::Style styleAt(int index) const;

    /// What a click on a link does: a "seek://" link calls `onSeek` (when set) and is handled;
    /// any other link is left to the system.
    WordHighlight::LinkAction handleSeekURL(const QString& link);
    /// Builds the whole document again for `seconds` (what every tick would cost without the
    /// restyle of the changed words; the benchmark's reference).
    void rebuildAt(double seconds);
    std::function<void(double)> onSeek;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    /// The highlight of word `m_current` and its trail, laid over the text.
    void showHighlight();
    void fitHeight();

    QString m_text;
    QList<TimedWord> m_words;
    QList<double> m_earliestStarts; ///< of m_words: the current word found by halving
    QList<int> m_starts;
    bool m_playing = false;
    double m_time = 0;
    std::optional<int> m_current;
    QColor m_highlight;
    QColor m_trail;
    int m_lastRestyled = 0;
};
