#include "UI/Subtitles/LiveSubtitleView.h"

#include "Base/Theme.h"
#include "Subtitles/LiveSubtitleEngine.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

QString LiveSubtitleView::statusText(bool running, bool loading, bool transcribing, const QString& vadState)
{
    if (!running)
        return QStringLiteral("Stopped");
    if (loading)
        return QStringLiteral("Loading model...");
    if (transcribing)
        return QStringLiteral("Transcribing...");
    if (vadState == QLatin1String("speech"))
        return QStringLiteral("Speech detected");
    return QStringLiteral("Listening...");
}

QString LiveSubtitleView::clockText(double seconds)
{
    const qint64 s = seconds > 0 && std::isfinite(seconds) ? qint64(seconds) : 0;
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

LiveSubtitleView::LiveSubtitleView(LiveSubtitleEngine& engine, QWidget* parent) : QWidget(parent), m_engine(engine)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 20, 24, 20);
    root->setSpacing(16);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->addWidget(ScreenWidgets::text(QStringLiteral("Live Subtitles"), Theme::themeTitle2(), Theme::themeTextPrimary(), this));
    auto* statusRow = new QHBoxLayout;
    m_dot = new QLabel(this);
    m_dot->setFixedSize(8, 8);
    statusRow->addWidget(m_dot);
    m_status = ScreenWidgets::text(QString(), Theme::themeCaption(), Theme::themeTextSecondary(), this);
    statusRow->addWidget(m_status);
    statusRow->addStretch();
    titles->addLayout(statusRow);
    m_recognizer = ScreenWidgets::text(QString(), Theme::themeCaption(), Theme::themeTextTertiary(), this);
    m_recognizer->setObjectName(QStringLiteral("recognizer"));
    titles->addWidget(m_recognizer);
    header->addLayout(titles, 1);
    m_save = new StyledButton(QStringLiteral("Save"), SecondaryButtonStyle{}, this);
    connect(m_save, &QPushButton::clicked, this, &LiveSubtitleView::saveSession);
    header->addWidget(m_save);
    m_toggle = new StyledButton(QStringLiteral("Start"), PrimaryButtonStyle{}, this);
    connect(m_toggle, &QPushButton::clicked, this, &LiveSubtitleView::toggleListening);
    header->addWidget(m_toggle);
    root->addLayout(header);

    m_savedNote = ScreenWidgets::text(QString(), Theme::themeCaption(), Theme::themeSuccess(), this);
    m_savedNote->hide();
    root->addWidget(m_savedNote);

    m_body = new QStackedWidget(this);
    m_running = makeRunning();
    m_idle = makeIdle();
    m_access = makeAccess();
    m_body->addWidget(m_running);
    m_body->addWidget(m_idle);
    m_body->addWidget(m_access);
    root->addWidget(m_body, 1);

    connect(&m_engine, &LiveSubtitleEngine::changed, this, &LiveSubtitleView::refresh);
    refresh();
}

QWidget* LiveSubtitleView::makeRunning()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    auto* card = new Card(page, Theme::themeSurface(), Theme::themeBorder(), 16);
    auto* cv = new QVBoxLayout(card);
    cv->setContentsMargins(20, 20, 20, 20);
    m_current = ScreenWidgets::text(QString(), Theme::font(20, QFont::Medium), Theme::themeTextPrimary(), card);
    m_current->setWordWrap(true);
    m_current->setMinimumHeight(80);
    cv->addWidget(m_current);
    auto* levelRow = new QHBoxLayout;
    levelRow->addWidget(ScreenWidgets::text(QStringLiteral("Level"), Theme::themeCaption(), Theme::themeTextSecondary(), card));
    m_level = new QProgressBar(card);
    m_level->setRange(0, 1000);
    m_level->setTextVisible(false);
    m_level->setFixedHeight(6);
    levelRow->addWidget(m_level, 1);
    cv->addLayout(levelRow);
    v->addWidget(card);
    m_historyToggle = new QToolButton(page);
    m_historyToggle->setCheckable(true);
    m_historyToggle->setAutoRaise(true);
    connect(m_historyToggle, &QToolButton::toggled, this, &LiveSubtitleView::setShowHistory);
    v->addWidget(m_historyToggle, 0, Qt::AlignLeft);
    m_history = new QListWidget(page);
    m_history->setVisible(false);
    v->addWidget(m_history, 1);
    v->addStretch();
    return page;
}

QWidget* LiveSubtitleView::makeIdle()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(80, 0, 80, 0);
    v->addStretch();
    auto* icon = ScreenWidgets::symbol(QStringLiteral("waveform"), Color::accent(), 48, page);
    v->addWidget(icon, 0, Qt::AlignHCenter);
    v->addWidget(ScreenWidgets::text(QStringLiteral("Live Subtitles"), Theme::themeTitle2(), Theme::themeTextPrimary(), page), 0, Qt::AlignHCenter);
    auto* explain = ScreenWidgets::text(QStringLiteral("Subtitles of whatever your computer plays (videos, calls, podcasts), recognised on "
                                                      "this computer. Press Start; the subtitles also show in a floating overlay."),
                                       Theme::themeBody(), Theme::themeTextSecondary(), page);
    explain->setWordWrap(true);
    explain->setAlignment(Qt::AlignHCenter);
    v->addWidget(explain);
    v->addStretch();
    return page;
}

QWidget* LiveSubtitleView::makeAccess()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    auto* card = new Card(page, ScreenWidgets::withAlpha(Theme::themeWarning(), 0.1), ScreenWidgets::withAlpha(Theme::themeWarning(), 0.3), 12);
    auto* cv = new QVBoxLayout(card);
    cv->setContentsMargins(20, 16, 20, 16);
    cv->addWidget(ScreenWidgets::text(QStringLiteral("System Audio Access"), Theme::themeHeadline(), Theme::themeTextPrimary(), card));
    auto* why = ScreenWidgets::text(QStringLiteral("Without access to the sound server's output monitor, Live Subtitles cannot hear what other "
                                                  "applications play. Only audio is used; nothing is recorded to disk."),
                                   Theme::themeBody(), Theme::themeTextSecondary(), card);
    why->setWordWrap(true);
    cv->addWidget(why);
    for (const char* step : {"1. Check that PulseAudio or PipeWire (with its pulse server) is running",
                             "2. Check that an output device (or a virtual one) is the default output",
                             "3. Click 'Try Again' below"}) {
        cv->addWidget(ScreenWidgets::text(QString::fromUtf8(step), Theme::themeBodySmall(), Theme::themeTextSecondary(), card));
    }
    m_error = ScreenWidgets::text(QString(), Theme::themeCaption(), Theme::themeError(), card);
    m_error->setWordWrap(true);
    cv->addWidget(m_error);
    auto* retry = new StyledButton(QStringLiteral("Try Again"), PrimaryButtonStyle{}, card);
    connect(retry, &QPushButton::clicked, this, [this] {
        m_engine.setError(std::nullopt);
        toggleListening();
    });
    cv->addWidget(retry, 0, Qt::AlignLeft);
    v->addWidget(card);
    v->addStretch();
    return page;
}

bool LiveSubtitleView::showsPermissionPanel() const { return m_body->currentWidget() == m_access; }

void LiveSubtitleView::setShowHistory(bool show)
{
    m_showHistory = show;
    refresh();
}

QString LiveSubtitleView::savedMessage() const
{
    if (!m_saved)
        return {};
    return QStringLiteral("Session Saved: \"%1\" with %2 subtitles.").arg(m_saved->title).arg(m_saved->segments.size());
}

void LiveSubtitleView::saveSession()
{
    if (auto project = m_engine.saveSession()) {
        m_saved = project;
        m_savedNote->setText(savedMessage());
        m_savedNote->show();
    }
    refresh();
}

void LiveSubtitleView::toggleListening()
{
    if (m_engine.isRunning()) {
        saveSession();
        m_engine.stop();
        return;
    }
    (void)m_engine.start();
    refresh();
}

QString LiveSubtitleView::recognizerText(const QString& engine)
{
    if (engine.isEmpty() || engine == QLatin1String("Parakeet"))
        return QStringLiteral("Recognizer: Parakeet");
    return QStringLiteral("Recognizer: %1 (English only; download the Parakeet model in Models for better subtitles)").arg(engine);
}

void LiveSubtitleView::refresh()
{
    const bool running = m_engine.isRunning();
    m_recognizer->setText(recognizerText(m_engine.recognizerName()));
    const QString status = statusText(running, m_engine.isModelLoading(), m_engine.isTranscribing(), m_engine.vadState());
    m_status->setText(status);
    const QColor dot = !running ? Theme::themeTextTertiary()
        : m_engine.isModelLoading() ? QColor(0xFF, 0x95, 0x00)
        : m_engine.isTranscribing() ? Color::accent()
        : m_engine.vadState() == QLatin1String("speech") ? QColor(0x34, 0xC7, 0x59) : QColor(0x00, 0x7A, 0xFF);
    m_dot->setStyleSheet(QStringLiteral("background:%1;border-radius:4px;").arg(dot.name()));
    m_toggle->setText(running ? QStringLiteral("Stop") : QStringLiteral("Start"));
    m_toggle->setButtonStyle(running ? ButtonStyle(DestructiveButtonStyle{}) : ButtonStyle(PrimaryButtonStyle{}));
    bool sessionLines = false;
    for (const SubtitleEntry& e : m_engine.subtitleHistory())
        sessionLines = sessionLines || e.session == m_engine.session();
    m_save->setVisible(sessionLines);

    // Only the access failure shows the access panel; other errors show their text.
    const bool accessFailure = !running && m_engine.error() == std::optional<QString>(LiveSubtitleEngine::permissionErrorText());
    if (running)
        m_body->setCurrentWidget(m_running);
    else if (accessFailure)
        m_body->setCurrentWidget(m_access);
    else
        m_body->setCurrentWidget(m_idle);
    m_error->setText(m_engine.error().value_or(QString()));
    if (!accessFailure && m_engine.error()) {
        m_savedNote->setText(*m_engine.error());
        m_savedNote->setStyleSheet(QStringLiteral("color:%1;").arg(Theme::themeError().name()));
        m_savedNote->show();
    }

    QString line = m_engine.currentSubtitle();
    if (line.isEmpty())
        line = m_engine.isModelLoading() ? QStringLiteral("Loading transcription model...")
             : m_engine.vadState() == QLatin1String("speech") ? QStringLiteral("Detecting speech...") : QStringLiteral("Listening for audio...");
    m_current->setText(line);
    m_level->setValue(int(std::clamp(m_engine.audioLevel(), 0.0f, 1.0f) * 1000));
    m_level->setStyleSheet(QStringLiteral("QProgressBar{background:%1;border:none;border-radius:3px;}QProgressBar::chunk{background:%2;border-radius:3px;}")
                               .arg(Theme::themeBorder().name(), (m_engine.audioLevel() > 0.7f ? QColor(0xFF, 0x95, 0x00) : QColor(0x34, 0xC7, 0x59)).name()));

    const auto& history = m_engine.subtitleHistory();
    m_historyToggle->setText(QStringLiteral("History (%1)").arg(history.size()));
    m_historyToggle->setVisible(!history.isEmpty());
    m_history->setVisible(m_showHistory && !history.isEmpty());
    if (m_history->isVisible() || m_history->count() != std::min<qsizetype>(50, history.size())) {
        m_history->clear();
        // The newest 50 lines, oldest first.
        for (qsizetype i = std::max<qsizetype>(0, history.size() - 50); i < history.size(); ++i) {
            const SubtitleEntry& e = history[i];
            m_history->addItem(QStringLiteral("%1  %2  (%3s)").arg(clockText(e.startTime), e.text).arg(e.transcriptionTime, 0, 'f', 1));
        }
    }
}

#include "moc_LiveSubtitleView.cpp"
