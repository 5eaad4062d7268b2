#include "UI/Study/QuizSheetView.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Notes/NoteStore.h"
#include "Study/StudyRecordStore.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Kit/SymbolWidgets.h"
#include "UI/Study/StudyWidgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
QColor red() { return Theme::themeError(); }

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        else if (QLayout* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

/// The header's progress bar: one segment per active question.
class SegmentBar : public QWidget {
public:
    explicit SegmentBar(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("quizProgress")); }
    void setColors(const QList<QColor>& colors)
    {
        m_colors = colors;
        setFixedSize(sizeHint());
        update();
    }
    qreal segmentWidth() const { return m_colors.isEmpty() ? 0 : std::max(200.0 / qreal(m_colors.size()) - 2, 4.0); }
    QSize sizeHint() const override
    {
        const qreal n = qreal(m_colors.size());
        return {int(std::ceil(n * segmentWidth() + std::max(0.0, n - 1) * 4)), 4};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        qreal x = 0;
        for (const QColor& c : m_colors) {
            QPainterPath path;
            path.addRoundedRect(QRectF(x, 0, segmentWidth(), 4), 2, 2);
            p.fillPath(path, c);
            x += segmentWidth() + 4;
        }
    }

private:
    QList<QColor> m_colors;
};

/// The results' ring: a faint circle, the share in the band colour from the top clockwise,
/// the percentage and "score" in the middle.
class ScoreRing : public QWidget {
public:
    ScoreRing(int percent, QColor color, QWidget* parent) : QWidget(parent), m_percent(percent), m_color(std::move(color))
    {
        setObjectName(QStringLiteral("scoreRing"));
        setFixedSize(100, 100);
        setAccessibleName(QStringLiteral("%1% score").arg(percent));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
        p.setPen(QPen(ScreenWidgets::withAlpha(Theme::themeTextSecondary(), 0.15), 8));
        p.drawEllipse(r);
        QPen arc(m_color, 8);
        arc.setCapStyle(Qt::RoundCap);
        p.setPen(arc);
        p.drawArc(r, 90 * 16, -int(std::round(360.0 * 16 * m_percent / 100.0)));
        p.setPen(m_color);
        p.setFont(Theme::font(22, QFont::DemiBold, Theme::FontDesign::Rounded));
        const QFontMetrics big(p.font());
        const QFont small = Theme::font(12, QFont::Medium);
        const QFontMetrics smallMetrics(small);
        const int total = big.height() + 2 + smallMetrics.height();
        const int top = (height() - total) / 2;
        p.drawText(QRect(0, top, width(), big.height()), Qt::AlignCenter, QStringLiteral("%1%").arg(m_percent));
        p.setPen(Theme::themeTextSecondary());
        p.setFont(small);
        p.drawText(QRect(0, top + big.height() + 2, width(), smallMetrics.height()), Qt::AlignCenter, QStringLiteral("score"));
    }

private:
    int m_percent;
    QColor m_color;
};
}

// ---- OptionRow ------------------------------------------------------------------------------------

OptionRow::OptionRow(const QString& label, qint64 index, bool selected, std::optional<bool> correct, QWidget* parent)
    : HoverTracking(parent), m_label(label), m_index(index), m_selected(selected), m_correct(correct)
{
    setObjectName(QStringLiteral("quizOption"));
    setText(label);
    setAccessibleName(letter(index) + QStringLiteral(": ") + label);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::font(14, QFont::Normal));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setEnabled(!correct.has_value());
    if (correct)
        setToolTip(QStringLiteral("This question is answered; retake the quiz to answer it again."));
}

QString OptionRow::letter(qint64 index)
{
    static const QStringList letters{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
    return index >= 0 && index < 4 ? letters[index] : QStringLiteral("?");
}

QColor OptionRow::markColor() const
{
    if (m_correct == true)
        return ScreenWidgets::green();
    if (m_correct == false && m_selected)
        return red();
    return Qt::transparent;
}

QString OptionRow::trailingSymbol() const
{
    if (m_correct == true)
        return QStringLiteral("checkmark.circle.fill");
    if (m_correct == false && m_selected)
        return QStringLiteral("xmark.circle.fill");
    return {};
}

namespace {
constexpr int kBadge = 24, kTrailing = 18, kPadX = 12, kPadY = 8, kGap = 12;
}

int OptionRow::heightForWidth(int width) const
{
    const int textWidth = std::max(40, width - 2 * kPadX - kBadge - kGap - kGap - kTrailing);
    const QRect text = QFontMetrics(font()).boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, m_label);
    return std::max(kBadge, text.height()) + 2 * kPadY;
}

QSize OptionRow::sizeHint() const { return {300, heightForWidth(300)}; }

void OptionRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor mark = markColor();
    const bool marked = mark.alpha() > 0;
    QColor fill = Theme::themeSurface();
    if (marked)
        fill = ScreenWidgets::withAlpha(mark, 0.15);
    else if (isHovered())
        fill = ScreenWidgets::withAlpha(QApplication::palette().color(QPalette::Highlight), 0.08);
    const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath shape;
    shape.addRoundedRect(r, 8, 8);
    p.fillPath(shape, fill);
    if (marked) {
        p.setPen(QPen(mark, 1.5));
        p.drawPath(shape);
    }
    const int cy = height() / 2;
    const QRectF badge(kPadX, cy - kBadge / 2.0, kBadge, kBadge);
    p.setPen(Qt::NoPen);
    p.setBrush(ScreenWidgets::withAlpha(marked ? mark : QColor(Qt::transparent), 0.2));
    p.drawEllipse(badge);
    p.setPen(marked ? mark : Theme::themeTextSecondary());
    p.setFont(Theme::font(12, QFont::DemiBold));
    p.drawText(badge, Qt::AlignCenter, letter(m_index));
    const int textLeft = kPadX + kBadge + kGap;
    const int textWidth = width() - textLeft - kGap - kTrailing - kPadX;
    p.setPen(Theme::themeTextPrimary());
    p.setFont(font());
    p.drawText(QRect(textLeft, kPadY, textWidth, height() - 2 * kPadY), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, m_label);
    if (const QString symbol = trailingSymbol(); !symbol.isEmpty())
        p.drawPixmap(width() - kPadX - kTrailing, cy - kTrailing / 2, Icons::symbol(symbol, mark).pixmap(kTrailing, kTrailing));
}

// ---- QuizSheetView --------------------------------------------------------------------------------

QuizSheetView::QuizSheetView(qint64 persistentId, StudyScreenServices services, QWidget* parent)
    : QDialog(parent), m_id(persistentId), m_services(std::move(services))
{
    QVBoxLayout* column = StudySheet::frame(this, QStringLiteral("QuizSheetView"), QStringLiteral("Quiz"));
    setMinimumSize(580, 500);
    resize(600, 640);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 16, 24, 16);
    header->addLayout(StudySheet::titles(this, QStringLiteral("Quiz"), nullptr, &m_position));
    m_position->setObjectName(QStringLiteral("quizPosition"));
    header->addStretch(1);
    m_progress = new SegmentBar(this);
    header->addWidget(m_progress, 0, Qt::AlignVCenter);
    header->addSpacing(12);
    header->addWidget(StudySheet::closeButton(this), 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(ScreenWidgets::line(this));
    m_problem = StudySheet::problemLine(this, QStringLiteral("quizProblem"));
    column->addWidget(m_problem);
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_body, 1);
    loadQuiz();
}

void QuizSheetView::loadQuiz()
{
    const std::optional<Meeting> note = m_services.store->note(m_id);
    m_quiz = note ? note->toolOutput<TranscriptionQuiz>(ToolID::quiz) : std::nullopt;
    rebuild();
}

QList<TranscriptionQuiz::QuizQuestion> QuizSheetView::activeQuestions() const
{
    QList<TranscriptionQuiz::QuizQuestion> active;
    if (m_quiz)
        for (const auto& q : m_quiz->questions)
            if (!q.wasReportedWrong)
                active << q;
    return active;
}

QuizSheetView::Score QuizSheetView::score() const
{
    Score s;
    for (const auto& q : activeQuestions()) {
        if (!q.userAnswerIndex)
            continue;
        ++s.total;
        if (*q.userAnswerIndex == q.correctIndex)
            ++s.correct;
    }
    return s;
}

bool QuizSheetView::allAnswered() const
{
    const auto active = activeQuestions();
    return std::all_of(active.begin(), active.end(), [](const auto& q) { return q.userAnswerIndex.has_value(); });
}

int QuizSheetView::percent(const Score& score)
{
    if (score.total <= 0)
        return 0;
    return int(std::trunc(double(score.correct) / double(score.total) * 100.0));
}

QuizSheetView::Band QuizSheetView::band(int percent)
{
    if (percent >= 80)
        return {ScreenWidgets::green(), QStringLiteral("Great work! \U0001F389")};
    if (percent >= 60)
        return {ScreenWidgets::orange(), QStringLiteral("Good effort \u2014 review the missed questions.")};
    return {red(), QStringLiteral("Keep studying \u2014 try the flashcards too.")};
}

QList<QColor> QuizSheetView::segmentColors() const
{
    QList<QColor> colors;
    const auto active = activeQuestions();
    for (qsizetype i = 0; i < active.size(); ++i) {
        if (i == m_currentIndex)
            colors << Color::accent();
        else if (active[i].userAnswerIndex)
            colors << (*active[i].userAnswerIndex == active[i].correctIndex ? ScreenWidgets::green() : red());
        else
            colors << ScreenWidgets::withAlpha(Theme::themeTextSecondary(), 0.2);
    }
    return colors;
}

QString QuizSheetView::problem() const { return m_problem->isHidden() ? QString() : m_problem->text(); }

void QuizSheetView::writeBack()
{
    const StudyRecordStore::Outcome outcome = StudyRecordStore::store(*m_services.store, m_id, *m_quiz, ToolID::quiz);
    m_problem->setText(outcome.message);
    m_problem->setVisible(!outcome.message.isEmpty());
}

void QuizSheetView::selectOption(qint64 index)
{
    if (!m_quiz)
        return;
    const auto active = activeQuestions();
    if (m_currentIndex < 0 || m_currentIndex >= active.size() || active[m_currentIndex].userAnswerIndex)
        return;
    for (auto& q : m_quiz->questions)
        if (q.id == active[m_currentIndex].id) {
            q.userAnswerIndex = index;
            m_showingExplanation = false;
            writeBack();
            rebuild();
            return;
        }
}

void QuizSheetView::reportCurrent()
{
    if (!m_quiz)
        return;
    const auto active = activeQuestions();
    if (m_currentIndex >= 0 && m_currentIndex < active.size()) {
        for (auto& q : m_quiz->questions)
            if (q.id == active[m_currentIndex].id) {
                q.wasReportedWrong = true;
                writeBack();
                break;
            }
    }
    // The question that followed the reported one now sits at the position; past the end,
    // the new last question is shown.
    const qsizetype count = activeQuestions().size();
    m_currentIndex = std::max<qint64>(0, std::min<qint64>(m_currentIndex, count - 1));
    m_showingExplanation = false;
    rebuild();
}

void QuizSheetView::goTo(qint64 position)
{
    const qsizetype count = activeQuestions().size();
    m_currentIndex = std::max<qint64>(0, std::min<qint64>(position, count - 1));
    m_showingExplanation = false;
    rebuild();
}

void QuizSheetView::retake()
{
    if (!m_quiz)
        return;
    for (auto& q : m_quiz->questions)
        q.userAnswerIndex.reset();
    writeBack();
    m_currentIndex = 0;
    m_showingExplanation = false;
    m_submitted = false;
    rebuild();
}

void QuizSheetView::toggleExplanation()
{
    m_showingExplanation = !m_showingExplanation;
    rebuild();
}

void QuizSheetView::showResults()
{
    if (!allAnswered())
        return;
    m_submitted = true;
    rebuild();
}

void QuizSheetView::rebuild()
{
    const auto active = activeQuestions();
    const bool asking = !active.isEmpty() && !m_submitted;
    m_position->setText(QStringLiteral("Question %1 of %2").arg(m_currentIndex + 1).arg(active.size()));
    m_position->setVisible(asking);
    static_cast<SegmentBar*>(m_progress)->setColors(asking ? segmentColors() : QList<QColor>());
    m_progress->setVisible(asking);

    clearLayout(m_body);
    if (active.isEmpty()) {
        m_content = StudySheet::emptyState(QStringLiteral("questionmark.circle"), QStringLiteral("No quiz questions"), QStringLiteral("quizEmpty"), this);
    } else if (m_submitted) {
        m_content = buildResults();
    } else {
        m_content = buildQuestion(active[std::clamp<qint64>(m_currentIndex, 0, active.size() - 1)]);
    }
    m_body->addWidget(m_content);
}

QWidget* QuizSheetView::buildQuestion(const TranscriptionQuiz::QuizQuestion& question)
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("quizQuestion"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);
    auto* prompt = ScreenWidgets::text(question.prompt, Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), page);
    prompt->setObjectName(QStringLiteral("quizPrompt"));
    prompt->setWordWrap(true);
    prompt->setTextFormat(Qt::PlainText);
    column->addWidget(prompt);

    const bool answered = question.userAnswerIndex.has_value();
    auto* options = new QVBoxLayout;
    options->setSpacing(8);
    for (qsizetype i = 0; i < question.options.size(); ++i) {
        const std::optional<bool> correct = answered ? std::optional<bool>(i == question.correctIndex) : std::nullopt;
        auto* row = new OptionRow(question.options[i], i, answered && *question.userAnswerIndex == i, correct, page);
        connect(row, &QAbstractButton::clicked, this, [this, i] { selectOption(i); });
        options->addWidget(row);
    }
    column->addLayout(options);

    if (answered && m_showingExplanation) {
        auto* box = new Card(page, Theme::themeSurface(), QColor(), 8);
        box->setObjectName(QStringLiteral("quizExplanation"));
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(12, 12, 12, 12);
        inner->setSpacing(8);
        auto* heading = new QHBoxLayout;
        heading->setSpacing(4);
        heading->addWidget(ScreenWidgets::symbol(QStringLiteral("lightbulb"), Theme::themeTextSecondary(), 12, box));
        heading->addWidget(StudyLook::label(QStringLiteral("Explanation"), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), box));
        heading->addStretch(1);
        inner->addLayout(heading);
        auto* text = ScreenWidgets::text(question.explanation, Theme::font(14, QFont::Normal), Theme::themeTextPrimary(), box);
        text->setWordWrap(true);
        text->setTextFormat(Qt::PlainText);
        inner->addWidget(text);
        column->addWidget(box);
    }

    auto* bottom = new QHBoxLayout;
    if (answered) {
        auto* explain = StudyLook::textButton(QStringLiteral("lightbulb"), m_showingExplanation ? QStringLiteral("Hide explanation") : QStringLiteral("Show explanation"),
                                              [] { return Color::accent(); }, 13, Theme::font(13, QFont::Normal), page);
        explain->setObjectName(QStringLiteral("quizExplanationToggle"));
        connect(explain, &QAbstractButton::clicked, this, &QuizSheetView::toggleExplanation);
        bottom->addWidget(explain);
        bottom->addStretch(1);
        auto* report = StudyLook::textButton(QStringLiteral("flag"), QStringLiteral("Report"), [] { return Theme::themeTextSecondary(); }, 12,
                                             Theme::font(12, QFont::Medium), page);
        report->setObjectName(QStringLiteral("quizReport"));
        report->setToolTip(QStringLiteral("Report this question as wrong: it leaves the quiz"));
        connect(report, &QAbstractButton::clicked, this, &QuizSheetView::reportCurrent);
        bottom->addWidget(report);
    }
    bottom->addStretch(1);
    const qsizetype count = activeQuestions().size();
    if (m_currentIndex >= 1) {
        auto* back = StudyLook::textButton(QStringLiteral("chevron.left"), QStringLiteral("Back"), [] { return Theme::themeTextSecondary(); }, 13,
                                           Theme::font(13, QFont::Normal), page);
        back->setObjectName(QStringLiteral("quizBack"));
        connect(back, &QAbstractButton::clicked, this, [this] { goTo(m_currentIndex - 1); });
        bottom->addWidget(back);
        bottom->addSpacing(12);
    }
    if (m_currentIndex < count - 1) {
        auto* next = new StyledButton(QStringLiteral("Next"), ArcButtonStyle{ArcButtonStyle::Variant::primary}, page);
        next->setObjectName(QStringLiteral("quizNext"));
        next->setIcon(Icons::symbol(QStringLiteral("chevron.right"), Color::accentContrastText()));
        next->setLayoutDirection(Qt::RightToLeft);
        next->setFont(Theme::font(13, QFont::Normal));
        connect(next, &QAbstractButton::clicked, this, [this] { goTo(m_currentIndex + 1); });
        bottom->addWidget(next);
    } else if (allAnswered()) {
        auto* results = new StyledButton(QStringLiteral("See results"), ArcButtonStyle{ArcButtonStyle::Variant::primary}, page);
        results->setObjectName(QStringLiteral("quizSeeResults"));
        results->setFont(Theme::font(13, QFont::Normal));
        connect(results, &QAbstractButton::clicked, this, &QuizSheetView::showResults);
        bottom->addWidget(results);
    }
    column->addLayout(bottom);
    column->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

QWidget* QuizSheetView::buildResults()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("quizResults"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);
    column->addStretch(1);
    const Score s = score();
    const int p = percent(s);
    const Band b = band(p);
    column->addWidget(new ScoreRing(p, b.color, page), 0, Qt::AlignHCenter);
    auto* line = StudyLook::label(QStringLiteral("%1 of %2 correct").arg(s.correct).arg(s.total), Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded),
                                  Theme::themeTextPrimary(), page);
    line->setObjectName(QStringLiteral("quizResultLine"));
    column->addWidget(line, 0, Qt::AlignHCenter);
    auto* message = ScreenWidgets::text(b.message, Theme::font(14, QFont::Normal), Theme::themeTextSecondary(), page);
    message->setObjectName(QStringLiteral("quizBandMessage"));
    message->setAlignment(Qt::AlignCenter);
    column->addWidget(message, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addStretch(1);
    auto* again = StudyLook::textButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Retake quiz"), [] { return Color::accent(); }, 13,
                                        Theme::font(13, QFont::Normal), page);
    again->setObjectName(QStringLiteral("quizRetake"));
    connect(again, &QAbstractButton::clicked, this, &QuizSheetView::retake);
    row->addWidget(again);
    auto* done = new StyledButton(QStringLiteral("Done"), ArcButtonStyle{ArcButtonStyle::Variant::primary}, page);
    done->setObjectName(QStringLiteral("quizDone"));
    done->setFont(Theme::font(13, QFont::Normal));
    connect(done, &QAbstractButton::clicked, this, &QDialog::close);
    row->addWidget(done);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    return page;
}

#include "moc_QuizSheetView.cpp"
