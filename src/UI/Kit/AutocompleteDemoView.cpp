#include "UI/Kit/AutocompleteDemoView.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {
QStringList graphemes(const QString& text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int start = 0;
    while (finder.toNextBoundary() != -1) {
        out << text.mid(start, finder.position() - start);
        start = finder.position();
    }
    return out;
}
}

const QList<AutocompleteDemoView::Scenario>& AutocompleteDemoView::demoScenarios()
{
    static const QList<Scenario> scenarios{
        {QStringLiteral("Hi Ilvane, "), QStringLiteral("thanks for getting back to me"),
         QStringLiteral(" on the Q3 budget — I'll review and send notes by Friday."), QStringLiteral("Replying to an email")},
        {QStringLiteral("TODO: "), QStringLiteral("wire up the new auth"),
         QStringLiteral(" middleware and add integration tests for the refresh-token path."), QStringLiteral("Writing a code comment")},
        {QStringLiteral("Hey team — quick update. "), QStringLiteral("We shipped the migration"),
         QStringLiteral(" this morning. Everything's green; rolling back is a one-liner if needed."), QStringLiteral("Slack message")},
    };
    return scenarios;
}

std::pair<AutocompleteDemoView::State, std::chrono::milliseconds> AutocompleteDemoView::step(const State& state)
{
    using Phase = State::Phase;
    State s = state;
    const int length = int(graphemes(demoScenarios()[s.scenarioIndex].typed).size());
    switch (state.phase) {
    case Phase::reset:
        s.typedCount = 0;
        s.ghostVisible = s.tabHintActive = s.accepted = false;
        s.phase = Phase::typing;
        return {s, 600ms};
    case Phase::typing:
        if (s.typedCount < length) {
            ++s.typedCount;
            return {s, s.typedCount < length ? 55ms : 55ms + 250ms};
        }
        s.ghostVisible = s.tabHintActive = true;
        s.phase = Phase::ghost;
        return {s, 1900ms};
    case Phase::ghost:
        s.accepted = true;
        s.tabHintActive = false;
        s.phase = Phase::accepted;
        return {s, 1400ms};
    case Phase::accepted:
    case Phase::next:
        s.scenarioIndex = (s.scenarioIndex + 1) % int(demoScenarios().size());
        s.phase = Phase::reset;
        return step(s);
    }
    return {s, 0ms};
}

QString AutocompleteDemoView::typedSoFar(const State& state)
{
    const Scenario& scenario = demoScenarios()[state.scenarioIndex];
    return graphemes(scenario.typed).mid(0, state.typedCount).join(QString());
}

AutocompleteDemoView::AutocompleteDemoView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("autocompleteDemo"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* captionRow = new QHBoxLayout;
    captionRow->setSpacing(4);
    captionRow->addWidget(ScreenWidgets::symbol(QStringLiteral("text.cursor"), Theme::themeTextTertiary(), 10, this));
    m_caption = ScreenWidgets::text(QString(), Theme::font(9, QFont::DemiBold), Theme::themeTextTertiary(), this);
    captionRow->addWidget(m_caption, 1);
    column->addLayout(captionRow);

    auto* field = new Card(this, Theme::themeSurface(), Theme::themeBorder(), 12);
    auto* fieldLayout = new QVBoxLayout(field);
    fieldLayout->setContentsMargins(16, 14, 16, 14);
    m_field = new QLabel(field);
    m_field->setTextFormat(Qt::RichText);
    m_field->setWordWrap(true);
    m_field->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_field->setFont(Theme::font(14, QFont::Normal));
    fieldLayout->addWidget(m_field);
    column->addWidget(field, 1);

    m_hint = new QWidget(this);
    auto* hintRow = new QHBoxLayout(m_hint);
    hintRow->setContentsMargins(0, 0, 0, 0);
    hintRow->setSpacing(6);
    hintRow->addWidget(ScreenWidgets::text(QStringLiteral("Press"), Theme::font(11, QFont::Normal), Theme::themeTextTertiary(), m_hint));
    m_tabCap = ScreenWidgets::keyCap(QStringLiteral("Tab"), m_hint);
    hintRow->addWidget(m_tabCap);
    hintRow->addWidget(ScreenWidgets::text(QStringLiteral("to accept"), Theme::font(11, QFont::Normal), Theme::themeTextTertiary(), m_hint));
    hintRow->addStretch();
    auto* fade = new QGraphicsOpacityEffect(m_hint);
    m_hint->setGraphicsEffect(fade);
    column->addWidget(m_hint);

    m_stepTimer = new QTimer(this);
    m_stepTimer->setSingleShot(true);
    connect(m_stepTimer, &QTimer::timeout, this, &AutocompleteDemoView::advance);
    m_blinkTimer = new QTimer(this);
    m_blinkTimer->setInterval(500);
    connect(m_blinkTimer, &QTimer::timeout, this, [this] {
        m_caret = !m_caret;
        render();
    });
    render();
}

bool AutocompleteDemoView::isRunning() const { return m_stepTimer->isActive() || m_blinkTimer->isActive(); }

void AutocompleteDemoView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startDemo();
}

void AutocompleteDemoView::hideEvent(QHideEvent* event)
{
    stopDemo();
    QWidget::hideEvent(event);
}

void AutocompleteDemoView::startDemo()
{
    stopDemo();
    m_state.phase = State::Phase::reset;
    m_blinkTimer->start();
    advance();
}

void AutocompleteDemoView::stopDemo()
{
    m_stepTimer->stop();
    m_blinkTimer->stop();
}

void AutocompleteDemoView::advance()
{
    const auto [next, wait] = step(m_state);
    m_state = next;
    render();
    m_stepTimer->start(wait);
}

void AutocompleteDemoView::render()
{
    const Scenario& scenario = demoScenarios()[m_state.scenarioIndex];
    m_caption->setText(scenario.caption.toUpper());
    const QString primary = Theme::themeTextPrimary().name();
    QColor ghost = Theme::themeTextTertiary();
    ghost.setAlphaF(ghost.alphaF() * 0.65);
    QString html = QStringLiteral("<span style='color:%1'>%2</span>").arg(primary, (scenario.prefix + typedSoFar(m_state)).toHtmlEscaped());
    if (m_state.accepted)
        html += QStringLiteral("<span style='color:%1'>%2</span>").arg(primary, scenario.suggestion.toHtmlEscaped());
    else if (m_state.ghostVisible)
        html += QStringLiteral("<span style='color:%1'>%2</span>").arg(ghost.name(QColor::HexArgb), scenario.suggestion.toHtmlEscaped());
    html += QStringLiteral("<span style='color:%1'>%2</span>").arg(Color::accent().name(), m_caret && !m_state.accepted ? QStringLiteral("│") : QStringLiteral("&nbsp;"));
    m_field->setText(html);
    static_cast<QGraphicsOpacityEffect*>(m_hint->graphicsEffect())->setOpacity(m_state.tabHintActive ? 1.0 : 0.4);
    m_tabCap->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 5px; color: %3; padding: 3px 8px; }")
                                .arg(Theme::themeSurface().name(), m_state.tabHintActive ? Color::accent().name() : Theme::themeBorder().name(),
                                     m_state.tabHintActive ? Color::accent().name() : Theme::themeTextSecondary().name()));
}

#include "moc_AutocompleteDemoView.cpp"
