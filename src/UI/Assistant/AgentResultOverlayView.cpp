#include "UI/Assistant/AgentResultOverlayView.h"

#include "Base/FloatingPanel.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Assistant/AgentService.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

namespace {
QString iconFor(const WindowState::AgentResultContent& c)
{
    const QString kind = c.transformationType.toLower();
    QString name = c.iconName();
    if (kind == QLatin1String("shell"))
        name = QStringLiteral("terminal");
    else if (kind == QLatin1String("error") || kind == QLatin1String("unsupported"))
        name = QStringLiteral("exclamationmark.triangle.fill");
    else if (kind == QLatin1String("help"))
        name = QStringLiteral("questionmark.circle");
    return Icons::has(name) ? name : QStringLiteral("sparkles");
}
}

AgentResultOverlayView::AgentResultOverlayView(AgentService* agent, QWidget* parent) : QWidget(parent), m_agent(agent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 20, 24, 20);
    root->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    m_icon = new QLabel;
    m_icon->setFixedSize(24, 24);
    m_title = new QLabel;
    m_title->setFont(Theme::themeHeadline());
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::themeTextPrimary().name()));
    m_close = new StyledButton(QStringLiteral("Close"), GhostButtonStyle{});
    header->addWidget(m_icon);
    header->addWidget(m_title, 1);
    header->addWidget(m_close);
    root->addLayout(header);

    m_text = new QPlainTextEdit;
    m_text->setReadOnly(true);
    m_text->setFont(Theme::themeBody());
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border-radius: 8px; padding: 8px; }")
                              .arg(Theme::themeInputBackground().name(QColor::HexArgb), Theme::themeTextPrimary().name()));
    root->addWidget(m_text, 1);

    m_originalHeader = new QLabel(QStringLiteral("Original"));
    m_originalHeader->setFont(Theme::themeCaption());
    m_originalHeader->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::themeTextSecondary().name()));
    m_original = new QLabel;
    m_original->setWordWrap(true);
    m_original->setFont(Theme::themeBodySmall());
    m_original->setMaximumHeight(60);
    m_original->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::themeTextTertiary().name()));
    root->addWidget(m_originalHeader);
    root->addWidget(m_original);

    m_commandRow = new QWidget;
    auto* command = new QHBoxLayout(m_commandRow);
    command->setContentsMargins(0, 0, 0, 0);
    m_rating = new QLabel;
    m_rating->setFont(Theme::themeCaption());
    m_rating->setWordWrap(true);
    m_run = new StyledButton(QStringLiteral("Run"), PrimaryButtonStyle{});
    m_cancel = new StyledButton(QStringLiteral("Cancel"), SecondaryButtonStyle{});
    command->addWidget(m_rating, 1);
    command->addWidget(m_cancel);
    command->addWidget(m_run);
    root->addWidget(m_commandRow);

    // A tool job that runs: how far it is, and a way to stop it.
    m_progressRow = new QWidget;
    auto* progress = new QHBoxLayout(m_progressRow);
    progress->setContentsMargins(0, 0, 0, 0);
    m_progress = new QProgressBar;
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(true);
    m_stop = new StyledButton(QStringLiteral("Stop"), SecondaryButtonStyle{});
    progress->addWidget(m_progress, 1);
    progress->addWidget(m_stop);
    root->addWidget(m_progressRow);
    m_progressRow->hide();

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    m_copy = new StyledButton(QStringLiteral("Copy"), SecondaryButtonStyle{});
    footer->addWidget(m_copy);
    root->addLayout(footer);

    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_agent)
            m_agent->cancelPendingCommand();
        emit closeRequested();
    });
    connect(m_copy, &QPushButton::clicked, this, [this] {
        if (m_content)
            QGuiApplication::clipboard()->setText(m_content->content);
        m_copy->setText(QStringLiteral("Copied"));
    });
    connect(m_run, &QPushButton::clicked, this, [this] {
        // Runs the command this card shows, and only while it is still the one waiting.
        if (m_agent && m_agent->pendingCommand() && m_content && m_agent->isPendingCard(m_content->title, m_content->content))
            m_agent->runPendingCommand(m_agent->pendingCommand()->id);
        refreshCommand();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_agent)
            m_agent->cancelPendingCommand();
        refreshCommand();
    });
    connect(m_stop, &QPushButton::clicked, this, [this] {
        if (m_agent)
            m_agent->stopTool();
    });
    if (m_agent) {
        connect(m_agent, &AgentService::pendingCommandChanged, this, &AgentResultOverlayView::refreshCommand);
        connect(m_agent, &AgentService::toolProgressChanged, this, &AgentResultOverlayView::refreshProgress);
    }
    setContent(std::nullopt);
    refreshProgress();
}

QColor AgentResultOverlayView::ratingColor(int level)
{
    switch (ShellCommandSafety::Level(level)) {
    case ShellCommandSafety::Level::safe: return Theme::themeSuccess();
    case ShellCommandSafety::Level::moderate:
    case ShellCommandSafety::Level::risky: return Theme::themeWarning();
    case ShellCommandSafety::Level::blocked: return Theme::themeError();
    }
    return Theme::themeWarning();
}

void AgentResultOverlayView::setContent(const std::optional<WindowState::AgentResultContent>& content)
{
    m_content = content;
    m_copy->setText(QStringLiteral("Copy"));
    if (!content) {
        m_title->setText(QStringLiteral("No Result"));
        m_text->setPlainText(QStringLiteral("Agent results appear here."));
        m_icon->setPixmap(Icons::symbol(QStringLiteral("sparkles"), Color::accent()).pixmap(24, 24));
    } else {
        m_title->setText(content->title);
        m_text->setPlainText(content->content);
        m_icon->setPixmap(Icons::symbol(iconFor(*content), Color::accent()).pixmap(24, 24));
    }
    const bool hasOriginal = content && content->originalText && !content->originalText->isEmpty();
    m_originalHeader->setVisible(hasOriginal);
    m_original->setVisible(hasOriginal);
    if (hasOriginal)
        m_original->setText(fontMetrics().elidedText(content->originalText->simplified(), Qt::ElideRight, 400 * 3));
    m_copy->setEnabled(content.has_value() && !content->content.isEmpty());
    refreshCommand();
}

void AgentResultOverlayView::refreshCommand()
{
    const bool waiting = m_agent && m_agent->pendingCommand() && m_content && m_agent->isPendingCard(m_content->title, m_content->content);
    m_commandRow->setVisible(waiting);
    if (!waiting)
        return;
    const auto level = m_agent->pendingCommand()->level;
    const QColor colour = ratingColor(int(level));
    m_rating->setText(QStringLiteral("● %1 · waits for Run").arg(ShellCommandSafety::displayName(level)));
    m_rating->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
}

void AgentResultOverlayView::refreshProgress()
{
    const auto progress = m_agent ? m_agent->toolProgress() : std::nullopt;
    m_progressRow->setVisible(progress.has_value());
    if (progress)
        m_progress->setValue(int(std::lround(progress->fraction * 100)));
}

void AgentResultOverlayView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(8, 8, -8, -8);
    QPainterPath path;
    path.addRoundedRect(card, 16, 16);
    p.fillPath(path, Theme::themeSurface());
    p.setPen(QPen(Theme::themeBorder(), 1));
    p.drawPath(path);
    // The accent line along the top edge.
    QLinearGradient accent(card.topLeft(), card.topRight());
    accent.setColorAt(0, Color::accent());
    accent.setColorAt(1, Color::gradientShifted(Color::accent()));
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.setClipPath(path);
    p.drawRect(QRectF(card.left(), card.top(), card.width(), 4));
}

AgentResultOverlayView* installAgentResultOverlay(WindowState& windows, FloatingPanel* panel)
{
    auto* view = new AgentResultOverlayView(&AgentService::shared());
    panel->setContent(view);
    WindowState* w = &windows;
    QObject::connect(w, &WindowState::resultOverlayContentChanged, view, [w, view] { view->setContent(w->resultOverlayContent()); });
    QObject::connect(view, &AgentResultOverlayView::closeRequested, w, [w] { w->setShowResultOverlay(false); });
    view->setContent(windows.resultOverlayContent());
    return view;
}

#include "moc_AgentResultOverlayView.cpp"
