#include "UI/Subtitles/LiveSubtitleView.h"

#include "Base/CountText.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Subtitles/LiveSubtitleEngine.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Kit/SymbolWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

QString LiveSubtitleView::statusText(bool running, bool loading, const QString& loadingStatus, bool transcribing, const QString& vadState)
{
    if (!running)
        return QStringLiteral("Ready to capture system audio");
    if (loading)
        return loadingStatus.isEmpty() ? QStringLiteral("Loading model...") : loadingStatus;
    if (transcribing)
        return QStringLiteral("Transcribing...");
    if (vadState == QLatin1String("speech"))
        return QStringLiteral("Listening (speech detected)");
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

    // The title beside the buttons; the status and the recogniser below them, across the page's
    // whole width: beside two buttons they would be squeezed into a narrow column.
    auto* header = new QHBoxLayout;
    QLabel* title = ScreenWidgets::text(QStringLiteral("Live Subtitles"), Theme::themeTitle2(), Theme::themeTextPrimary(), this);
    title->setWordWrap(false);
    header->addWidget(title, 1);
    m_save = new StyledButton(QStringLiteral("Save"), SecondaryButtonStyle{}, this);
    m_save->setIcon(Icons::symbol(QStringLiteral("square.and.arrow.down"), Theme::themeTextPrimary()));
    connect(m_save, &QPushButton::clicked, this, &LiveSubtitleView::saveSession);
    header->addWidget(m_save);
    m_toggle = new StyledButton(QStringLiteral("Start"), PrimaryButtonStyle{}, this);
    m_toggle->setObjectName(QStringLiteral("liveToggle"));
    connect(m_toggle, &QPushButton::clicked, this, &LiveSubtitleView::toggleListening);
    header->addWidget(m_toggle);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addLayout(header);
    auto* statusRow = new QHBoxLayout;
    m_dot = new QLabel(this);
    m_dot->setFixedSize(8, 8);
    statusRow->addWidget(m_dot);
    m_status = ScreenWidgets::text(QString(), Theme::themeCaption(), Theme::themeTextSecondary(), this);
    statusRow->addWidget(m_status, 1);
    titles->addLayout(statusRow);
    m_recognizer = ScreenWidgets::text(QString(), Theme::themeCaption(), Theme::themeTextTertiary(), this);
    m_recognizer->setObjectName(QStringLiteral("recognizer"));
    titles->addWidget(m_recognizer);
    root->addLayout(titles);

    // An error other than the missing access, in its own words.
    m_errorNote = ScreenWidgets::text(QString(), Theme::themeCaption(), Theme::themeError(), this);
    m_errorNote->setObjectName(QStringLiteral("liveError"));
    m_errorNote->setWordWrap(true);
    m_errorNote->hide();
    root->addWidget(m_errorNote);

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
    v->setSpacing(16);
    auto* card = new Card(page, Theme::themeSurface(), QColor(), 12);
    auto* cv = new QVBoxLayout(card);
    cv->setContentsMargins(16, 16, 16, 16);
    cv->setSpacing(12);
    auto* top = new QHBoxLayout;
    top->addWidget(ScreenWidgets::text(QStringLiteral("Current"), Theme::themeCaption(), Theme::themeTextTertiary(), card));
    top->addStretch();
    m_transcribing = new QLabel(card);
    auto* spinnerRow = new QHBoxLayout(m_transcribing);
    spinnerRow->setContentsMargins(0, 0, 0, 0);
    spinnerRow->addWidget(new Spinner(12, m_transcribing));
    top->addWidget(m_transcribing);
    cv->addLayout(top);
    m_current = ScreenWidgets::text(QString(), Theme::font(18, QFont::Medium), Theme::themeTextPrimary(), card);
    m_current->setObjectName(QStringLiteral("currentLine"));
    m_current->setWordWrap(true);
    cv->addWidget(m_current);
    v->addWidget(card);
    m_level = new QProgressBar(page);
    m_level->setObjectName(QStringLiteral("level"));
    m_level->setRange(0, 1000);
    m_level->setTextVisible(false);
    m_level->setFixedHeight(4);
    v->addWidget(m_level);
    m_historyToggle = new QToolButton(page);
    m_historyToggle->setObjectName(QStringLiteral("historyToggle"));
    m_historyToggle->setCheckable(true);
    m_historyToggle->setAutoRaise(true);
    m_historyToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_historyToggle->setLayoutDirection(Qt::RightToLeft); // the chevron after the words
    connect(m_historyToggle, &QToolButton::toggled, this, &LiveSubtitleView::setShowHistory);
    v->addWidget(m_historyToggle, 0, Qt::AlignLeft);
    m_history = new QListWidget(page);
    m_history->setMaximumHeight(300);
    m_history->setWordWrap(true);
    m_history->setVisible(false);
    v->addWidget(m_history, 1);
    v->addStretch();
    return page;
}

namespace {
/// The start panel's icon: a disc with an outline and the waveform symbol.
class WaveformDisc : public QWidget {
public:
    explicit WaveformDisc(QWidget* parent) : QWidget(parent) { setFixedSize(120, 120); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF disc = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        p.setBrush(Theme::themeSurface());
        p.setPen(QPen(Theme::themeBorder(), 3));
        p.drawEllipse(disc);
        Icons::symbol(QStringLiteral("waveform"), Theme::themeTextSecondary()).paint(&p, QRect(40, 40, 40, 40));
    }
};
}

namespace {
/// `text` at most `width` wide in the middle of a row: it wraps at the width it gets and is as
/// tall as its lines there (a wrapped label centred by alignment gets its ideal width instead).
QWidget* centred(QLabel* text, int width)
{
    auto* row = new QWidget(text->parentWidget());
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    text->setParent(row);
    text->setMaximumWidth(width);
    h->addWidget(text, 100);
    h->addStretch(1);
    return row;
}
}

QWidget* LiveSubtitleView::makeIdle()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(24, 0, 24, 0);
    v->setSpacing(16); // the whole panel fits the page at the window's default size
    v->addStretch();
    v->addWidget(new WaveformDisc(page), 0, Qt::AlignHCenter);
    QLabel* title = ScreenWidgets::text(QStringLiteral("Capture System Audio"), Theme::font(22, QFont::DemiBold, Theme::FontDesign::Rounded),
                                        Theme::themeTextPrimary(), page);
    title->setWordWrap(false);
    v->addWidget(title, 0, Qt::AlignHCenter);
    auto* explain = ScreenWidgets::text(QStringLiteral("Generate real-time subtitles from any audio playing on this computer. Works with videos, "
                                                      "meetings, podcasts, and more."),
                                       Theme::themeBody(), Theme::themeTextSecondary(), page);
    explain->setWordWrap(true);
    explain->setAlignment(Qt::AlignHCenter);
    v->addWidget(centred(explain, 400));
    v->addSpacing(8);
    auto* start = new StyledButton(QStringLiteral("Start Listening"), PrimaryButtonStyle{}, page);
    start->setObjectName(QStringLiteral("startListening"));
    start->setIcon(Icons::symbol(QStringLiteral("play.fill"), Color::accentContrastText()));
    connect(start, &QPushButton::clicked, this, &LiveSubtitleView::toggleListening);
    v->addWidget(start, 0, Qt::AlignHCenter);
    auto* needs = ScreenWidgets::text(QStringLiteral("Listens to the sound server's output monitor (PulseAudio or PipeWire); nothing is recorded to disk"),
                                     Theme::themeCaption(), Theme::themeTextTertiary(), page);
    needs->setWordWrap(true);
    needs->setAlignment(Qt::AlignHCenter);
    v->addWidget(centred(needs, 400));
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
    return QStringLiteral("Saved %1 to \"%2\"").arg(CountText::of(m_saved->segments.size(), QStringLiteral("subtitle segment"),
                                                                   QStringLiteral("subtitle segments")),
                                                      m_saved->title);
}

QMessageBox* LiveSubtitleView::saveConfirmation() const { return m_saveAlert && m_saveAlert->isVisible() ? m_saveAlert : nullptr; }

void LiveSubtitleView::saveSession()
{
    if (auto project = m_engine.saveSession()) {
        m_saved = project;
        // The alert of the latest save: one at a time, its message the latest project's.
        if (!m_saveAlert) {
            m_saveAlert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Session Saved"), QString(), QMessageBox::NoButton, this);
            m_saveAlert->setObjectName(QStringLiteral("sessionSaved"));
            m_saveAlert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
            m_saveAlert->setWindowModality(Qt::WindowModal);
        }
        m_saveAlert->setText(QStringLiteral("Session Saved"));
        m_saveAlert->setInformativeText(savedMessage());
        m_saveAlert->open();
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
    const QString status = statusText(running, m_engine.isModelLoading(), m_engine.modelLoadingStatus(), m_engine.isTranscribing(), m_engine.vadState());
    m_status->setText(status);
    const QColor dot = !running ? Theme::themeTextTertiary()
        : m_engine.isModelLoading() ? QColor(0xFF, 0x95, 0x00)
        : m_engine.isTranscribing() ? Color::accent()
        : m_engine.vadState() == QLatin1String("speech") ? QColor(0x34, 0xC7, 0x59) : QColor(0x00, 0x7A, 0xFF);
    m_dot->setStyleSheet(QStringLiteral("background:%1;border-radius:4px;").arg(dot.name()));
    m_toggle->setText(running ? QStringLiteral("Stop") : QStringLiteral("Start"));
    m_toggle->setButtonStyle(running ? ButtonStyle(DestructiveButtonStyle{}) : ButtonStyle(PrimaryButtonStyle{}));
    m_toggle->setIcon(Icons::symbol(running ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"), Qt::white));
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
    m_errorNote->setText(m_engine.error().value_or(QString()));
    m_errorNote->setVisible(!accessFailure && m_engine.error());

    const QString line = m_engine.currentSubtitle();
    m_current->setText(line.isEmpty() ? QStringLiteral("Waiting for speech...") : line);
    m_current->setStyleSheet(QStringLiteral("color:%1;").arg((line.isEmpty() ? Theme::themeTextTertiary() : Theme::themeTextPrimary()).name()));
    m_transcribing->setVisible(m_engine.isTranscribing());
    m_level->setValue(int(std::clamp(m_engine.audioLevel(), 0.0f, 1.0f) * 1000));
    m_level->setStyleSheet(QStringLiteral("QProgressBar{background:%1;border:none;border-radius:3px;}QProgressBar::chunk{background:%2;border-radius:3px;}")
                               .arg(Theme::themeBorder().name(), (m_engine.audioLevel() > 0.7f ? QColor(0xFF, 0x95, 0x00) : QColor(0x34, 0xC7, 0x59)).name()));

    const auto& history = m_engine.subtitleHistory();
    m_historyToggle->setText(QStringLiteral("History (%1)").arg(history.size()));
    m_historyToggle->setIcon(Icons::symbol(m_showHistory ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), Theme::themeTextTertiary()));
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
