#include "UI/Notes/WordHighlightText.h"

#include "Base/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>

WordHighlightText::WordHighlightText(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    document()->setDocumentMargin(0);
    document()->setDefaultFont(Theme::themeBody());
    const QColor accent = QApplication::palette().color(QPalette::Highlight);
    m_highlight = accent;
    m_highlight.setAlphaF(0.3);
    m_trail = accent;
    m_trail.setAlphaF(0.1);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { fitHeight(); });
    rebuild();
}

void WordHighlightText::setContent(const QString& text, const QList<TimedWord>& words)
{
    if (text == m_text && words == m_words)
        return;
    m_text = text;
    m_words = words;
    m_earliestStarts = WordHighlight::earliestStarts(words);
    rebuild();
}

void WordHighlightText::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    rebuild();
}

void WordHighlightText::setColors(const QColor& highlight, const QColor& trail)
{
    m_highlight = highlight;
    m_trail = trail;
    rebuild();
}

std::pair<int, int> WordHighlightText::wordRange(int index) const
{
    if (index < 0 || index >= m_starts.size())
        return {-1, 0};
    return {m_starts[index], int(m_words[index].word.size())};
}

WordHighlight::Style WordHighlightText::styleAt(int index) const { return WordHighlight::styleOf(index, showsLinks() ? m_current : std::nullopt); }

void WordHighlightText::rebuild()
{
    m_lastRestyled = 0;
    m_starts.clear();
    setExtraSelections({});
    QTextDocument* doc = document();
    if (!showsLinks()) {
        m_current.reset();
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        doc->setPlainText(m_text);
    } else {
        setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        doc->clear();
        QTextCursor cursor(doc);
        cursor.beginEditBlock(); // laid out once, at the end
        const QTextCharFormat plain;
        const WordHighlight::Built built = WordHighlight::build(m_words);
        m_starts = built.starts;
        for (int i = 0; i < m_words.size(); ++i) {
            QTextCharFormat format;
            format.setAnchor(true);
            format.setAnchorHref(WordHighlight::seekLink(m_words[i].startTime));
            format.setForeground(Theme::themeTextPrimary());
            cursor.insertText(m_words[i].word, format);
            if (i + 1 < m_words.size() && WordHighlight::spaceBefore(m_words[i + 1].word))
                cursor.insertText(QStringLiteral(" "), plain);
        }
        const QString tail = WordHighlight::untimedTail(built.text, m_text);
        if (!tail.isEmpty()) {
            cursor.insertBlock();
            cursor.insertBlock();
            cursor.insertText(tail, plain);
        }
        cursor.endEditBlock();
    }
    // Six points between lines, in either form; each paragraph keeps its shaped text, so the
    // highlight's repaints and a click's hit test do not shape a long paragraph again.
    QTextCursor all(doc);
    all.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(6, QTextBlockFormat::LineDistanceHeight);
    all.mergeBlockFormat(spacing);
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    if (showsLinks()) {
        m_current = WordHighlight::currentWordIndex(m_earliestStarts, m_time);
        showHighlight();
    }
    fitHeight();
}

WordHighlightText::WordLook WordHighlightText::lookOf(int index) const
{
    switch (styleAt(index)) {
    case WordHighlight::Style::current: return {m_highlight, true};
    case WordHighlight::Style::trail: return {m_trail, false};
    case WordHighlight::Style::plain: break;
    }
    return {};
}

void WordHighlightText::showHighlight()
{
    QList<QTextEdit::ExtraSelection> marks;
    if (m_current)
        for (int i = std::max(0, *m_current - 2); i <= *m_current; ++i) {
            const WordLook look = lookOf(i);
            QTextEdit::ExtraSelection mark;
            mark.cursor = QTextCursor(document());
            mark.cursor.setPosition(m_starts[i]);
            mark.cursor.setPosition(m_starts[i] + int(m_words[i].word.size()), QTextCursor::KeepAnchor);
            mark.format.setBackground(look.background);
            mark.format.setForeground(Theme::themeTextPrimary());
            if (look.bold)
                mark.format.setTextOutline(QPen(Theme::themeTextPrimary(), 0.7)); // bold without moving a glyph
            marks << mark;
        }
    setExtraSelections(marks);
}

void WordHighlightText::setCurrentTime(double seconds)
{
    m_time = seconds;
    m_lastRestyled = 0;
    if (!showsLinks())
        return;
    const std::optional<int> next = WordHighlight::currentWordIndex(m_earliestStarts, seconds);
    if (next == m_current)
        return;
    const std::optional<int> previous = m_current;
    m_current = next;
    // Only the words of the old and the new highlight can change style.
    QList<int> touched;
    for (const std::optional<int>& c : {previous, next})
        if (c)
            for (int i = *c - 2; i <= *c; ++i)
                if (i >= 0 && !touched.contains(i))
                    touched << i;
    for (int i : touched)
        if (WordHighlight::styleOf(i, previous) != WordHighlight::styleOf(i, next))
            ++m_lastRestyled;
    showHighlight();
}

void WordHighlightText::rebuildAt(double seconds)
{
    m_time = seconds;
    rebuild();
}

WordHighlight::LinkAction WordHighlightText::handleSeekURL(const QString& link)
{
    if (const auto seconds = WordHighlight::seekSeconds(link)) {
        if (onSeek)
            onSeek(*seconds);
        return WordHighlight::LinkAction::handled;
    }
    return WordHighlight::LinkAction::openWithSystem;
}

void WordHighlightText::mouseReleaseEvent(QMouseEvent* event)
{
    if (showsLinks() && event->button() == Qt::LeftButton) {
        // The link's own text: QUrl would read "seek://12.5" as the host 12.0.0.5.
        const QString link = anchorAt(event->position().toPoint());
        if (!link.isEmpty()) {
            if (handleSeekURL(link) == WordHighlight::LinkAction::openWithSystem)
                QDesktopServices::openUrl(QUrl(link));
            event->accept();
            return;
        }
    }
    QTextBrowser::mouseReleaseEvent(event);
}

void WordHighlightText::resizeEvent(QResizeEvent* event)
{
    QTextBrowser::resizeEvent(event);
    fitHeight();
}

void WordHighlightText::fitHeight()
{
    const int h = int(std::ceil(document()->size().height())) + 2 * frameWidth() + 2;
    if (h != height())
        setFixedHeight(std::max(h, fontMetrics().height() + 2));
}

QSize WordHighlightText::sizeHint() const { return {QTextBrowser::sizeHint().width(), height()}; }

QSize WordHighlightText::minimumSizeHint() const { return {100, height()}; }

#include "moc_WordHighlightText.cpp"
