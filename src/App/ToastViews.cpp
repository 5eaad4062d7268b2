#include "App/ToastViews.h"

#include "Base/Icons.h"
#include "Base/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

StyledCard::StyledCard(QColor border, qreal shadowOpacity, int shadowRadius, QWidget* parent)
    : QWidget(parent), m_border(border), m_shadowOpacity(shadowOpacity), m_shadowRadius(shadowRadius)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void StyledCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(8, 8, -8, -8);
    // A soft shadow 4 points below: stacked translucent outlines fading outwards.
    for (int i = m_shadowRadius; i > 0; i -= 2) {
        QPainterPath shadow;
        shadow.addRoundedRect(card.translated(0, 4).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0), 14 + i / 2.0, 14 + i / 2.0);
        p.fillPath(shadow, QColor(0, 0, 0, int(255 * m_shadowOpacity / (m_shadowRadius / 2.0 + 1) * (1.0 - double(i) / (m_shadowRadius + 1)))));
    }
    QPainterPath path;
    path.addRoundedRect(card, 14, 14);
    p.fillPath(path, QColor(30, 30, 34, 235));
    p.strokePath(path, QPen(m_border, 1));
}

namespace {
QLabel* symbolLabel(const QString& name, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(Icons::symbol(name, color).pixmap(18, 18));
    label->setFixedSize(20, 20);
    return label;
}

QLabel* textLabel(int points, QFont::Weight weight, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    QFont f = Theme::font(points, weight);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

/// Elides wrapped text to `maxLines` lines.
/// The text with a place to break in every long run without one (a path, a file or model name):
/// a zero-width space between two characters every 16 characters of the run, so the label wraps
/// it at the toast's width instead of widening the toast past the screen's edge.
QString breakable(const QString& text)
{
    constexpr int kRun = 16;
    QString out;
    out.reserve(text.size() + text.size() / kRun);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0, run = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
        const QStringView grapheme = QStringView(text).mid(start, end - start);
        const bool breaks = grapheme.front().isSpace() || grapheme.front() == QChar(0x200B);
        if (!breaks && run == kRun) {
            out.append(QChar(0x200B));
            run = 0;
        }
        run = breaks ? 0 : run + 1;
        out.append(grapheme);
        start = end;
    }
    return out;
}

void setLimitedLines(QLabel* label, int maxLines)
{
    const QFontMetrics fm(label->font());
    label->setMaximumHeight(fm.lineSpacing() * maxLines + 2);
}
}

ClipboardToastView::ClipboardToastView(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new StyledCard(QColor(255, 255, 255, 20), 0.25, 10, this);
    outer->addWidget(card);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(8 + 16, 8 + 12, 8 + 16, 8 + 12);
    row->setSpacing(10);
    row->addWidget(symbolLabel(QStringLiteral("doc.on.clipboard.fill"), Qt::white, card));
    m_label = textLabel(13, QFont::Medium, Qt::white, card);
    setLimitedLines(m_label, 2);
    row->addWidget(m_label, 1);
}

void ClipboardToastView::setText(const std::optional<QString>& text)
{
    m_text = text.value_or(QString());
    m_label->setText(breakable(m_text));
}

ErrorToastView::ErrorToastView(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QColor border = Theme::themeWarning();
    border.setAlphaF(0.45f);
    auto* card = new StyledCard(border, 0.30, 12, this);
    outer->addWidget(card);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(8 + 16, 8 + 12, 8 + 16, 8 + 12);
    row->setSpacing(10);
    row->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), Theme::themeWarning(), card), 0, Qt::AlignTop);
    m_label = textLabel(13, QFont::Medium, Qt::white, card);
    // An error says why and what to do: the toast grows to hold it whole (never past the screen).
    row->addWidget(m_label, 1, Qt::AlignTop);
}

void ErrorToastView::setText(const std::optional<QString>& text)
{
    m_text = text.value_or(QString());
    m_label->setText(breakable(m_text));
}

QString HintView::instructionHtml(const QString& markdown)
{
    // Text between a pair of "**" is bold; an unpaired "**" stays as written.
    static const QRegularExpression bold(QStringLiteral("\\*\\*(.+?)\\*\\*"));
    QString html;
    qsizetype last = 0;
    for (auto it = bold.globalMatch(markdown); it.hasNext();) {
        const auto m = it.next();
        html += markdown.mid(last, m.capturedStart() - last).toHtmlEscaped();
        html += QStringLiteral("<b>") + m.captured(1).toHtmlEscaped() + QStringLiteral("</b>");
        last = m.capturedEnd();
    }
    html += markdown.mid(last).toHtmlEscaped();
    return html;
}

HintView::HintView(Content content, QWidget* parent) : QWidget(parent), m_content(std::move(content))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new StyledCard(QColor(255, 255, 255, 20), 0.25, 10, this);
    outer->addWidget(card);
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(8 + 14, 8 + 14, 8 + 14, 8 + 14);
    stack->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(symbolLabel(m_content.symbol, m_content.headerColor, card));
    auto* title = textLabel(14, QFont::DemiBold, Qt::white, card);
    title->setText(m_content.title);
    header->addWidget(title);
    header->addStretch();
    stack->addLayout(header);

    m_explanation = textLabel(12, QFont::Normal, QColor(255, 255, 255, 217), card);
    m_explanation->setText(m_content.explanation);
    stack->addWidget(m_explanation);

    auto* instruction = textLabel(12, QFont::Normal, Qt::white, card);
    instruction->setTextFormat(Qt::RichText);
    instruction->setText(instructionHtml(m_content.instruction));
    stack->addWidget(instruction);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (int i = 0; i < m_content.buttons.size(); ++i) {
        const QString name = m_content.buttons[i];
        auto* button = new QPushButton(name, card);
        button->setFocusPolicy(Qt::NoFocus);
        button->setDefault(i == m_content.buttons.size() - 1);
        connect(button, &QPushButton::clicked, this, [this, name] { emit buttonClicked(name); });
        buttons->addWidget(button);
    }
    stack->addLayout(buttons);
}

void HintView::setExplanation(const QString& text) { m_explanation->setText(text); }

namespace Hints {

HintView::Content vsCode()
{
    return {QStringLiteral("text.cursor"), Theme::themeInfo(), QStringLiteral("Better autocomplete in VS Code"),
            QStringLiteral("VS Code and Cursor don't expose editor text to other apps until accessibility support is on, so suggestions only see what you've just typed."),
            QStringLiteral("In the editor: **Ctrl+Shift+P → \"Toggle Screen Reader Accessibility Mode\"**"),
            {QStringLiteral("Got it")}};
}

HintView::Content googleDocs()
{
    return {QStringLiteral("text.cursor"), Theme::themeInfo(), QStringLiteral("Enable autocomplete in Google Docs"),
            QStringLiteral("Google Docs renders text into a canvas, so suggestions can't appear at your cursor until you turn on screen reader support."),
            QStringLiteral("In Docs: **Tools → Accessibility → Turn on screen reader support**"),
            {QStringLiteral("Got it")}};
}

QString browserAutomationExplanation(const std::optional<QString>& browserName)
{
    return QStringLiteral("Quorvel needs Automation access to ") + browserName.value_or(QStringLiteral("your browser"))
        + QStringLiteral(" to read the URL of the active tab — this powers app-aware autocomplete (e.g. the Google Docs hint).");
}

HintView::Content browserAutomation(const std::optional<QString>& browserName)
{
    return {QStringLiteral("hand.raised.fill"), Theme::themeWarning(), QStringLiteral("Browser permission needed"),
            browserAutomationExplanation(browserName),
            QStringLiteral("The desktop won't ask again for this. Turn on accessibility for **Quorvel** in your desktop's accessibility settings."),
            {QStringLiteral("Not now"), QStringLiteral("Open Settings")}};
}

HintView::Content modelChoice()
{
    return {QStringLiteral("cpu"), Theme::themeInfo(), QStringLiteral("Choose a language model"),
            QStringLiteral("Your dictation was kept as you spoke it: polishing it for the app you dictate into needs a language model, and none is set up yet."),
            QStringLiteral("Choose one now, or turn off **Auto-process by detected app** in Settings → Personalization."),
            {QStringLiteral("Not now"), QStringLiteral("Choose Model")}};
}

HintView::Content agentSetup()
{
    return {QStringLiteral("sparkles"), Theme::themeInfo(), QStringLiteral("Set up Agent Mode"),
            QStringLiteral("Your request was heard as you spoke it. Agent Mode acts on what you say with a language model: choose the one it uses once, and it is ready for next time."),
            QStringLiteral("You can also do this later in Settings → Models → **Agent Mode**."),
            {QStringLiteral("Not now"), QStringLiteral("Set Up")}};
}

}

#include "moc_ToastViews.cpp"
