#include "UI/Onboarding/OnboardingView.h"
#include "UI/Onboarding/OnboardingPieces.h"

using namespace Onboarding;
using namespace OnboardingPieces;
namespace W = ScreenWidgets;

OnboardingView::OnboardingView(Dependencies state, ScreenServices services, QWidget* parent)
    : QWidget(parent), m_state(state), m_services(std::move(services))
{
    setObjectName(QStringLiteral("onboarding"));
    setAutoFillBackground(false);
    m_hotkeyDisplay = m_services.dictationHotkeyDescription ? m_services.dictationHotkeyDescription() : QString();
    if (m_services.permissionFlags)
        m_permissions = m_services.permissionFlags();

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_progressRow = new QWidget(this);
    m_progressRow->setObjectName(QStringLiteral("progressRow"));
    m_progressRow->setFixedHeight(24 + 3 + 16);
    m_progressRow->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_column->addWidget(m_progressRow);

    // The permission refresh runs on every step while the setup is shown: whenever the desktop
    // says what the permissions are read from may have changed (a microphone added or removed,
    // the sound server or the accessibility bus started, stopped or switched), at once and
    // without asking again every second while nothing changes.
    if (m_services.watchPermissions)
        m_services.watchPermissions(this, [this] { refreshPermissions(); });

    onChanges(this, {{m_state.permissions, &PermissionStatus::hasMicrophonePermissionChanged},
        {m_state.permissions, &PermissionStatus::hasAccessibilityPermissionChanged}}, [this] { followPermissionFlags(); });
    // Download progress redraws only the status lines, so a page (and a shortcut being
    // captured on it) is not rebuilt many times a second; the starter kit's rows follow too.
    onChanges(this, {{m_state.models, &ModelSelection::activeDownloadsChanged}, {m_state.models, &ModelSelection::downloadedModelsChanged},
        {m_state.models, &ModelSelection::selectedLLMModelChanged}}, [this] {
            if (m_step == Step::pickKit)
                scheduleRebuild();
            else
                refreshStatusLines();
        });
    if (m_services.watchParakeetLoading)
        m_services.watchParakeetLoading(this, [this] {
            if (m_step == Step::pickKit && m_isDownloading)
                scheduleRebuild();
        });
    rebuild();
}

QList<ModelDefinition> OnboardingView::catalogue() const { return ModelDefinition::allModels(&m_state.models.settingsStore()); }

QList<bool> OnboardingView::capsules() const
{
    QList<bool> out;
    for (Step s : allSteps())
        out << capsuleFilled(s, m_step);
    return out;
}

void OnboardingView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::themeBackground());
    if (m_step == Step::welcome) {
        QRadialGradient glow(QPointF(width() / 2.0, 0), 400);
        glow.setColorAt(0, W::withAlpha(Color::accent(), 0.08));
        glow.setColorAt(1, Qt::transparent);
        p.fillRect(rect(), glow);
    }
    // The progress capsules: one per step, accent up to the current one.
    const int rowWidth = std::min(kContentMaxWidth, width() - 48);
    const int left = (width() - rowWidth) / 2;
    const int count = int(allSteps().size());
    const qreal capsule = (rowWidth - 6.0 * (count - 1)) / count;
    p.setRenderHint(QPainter::Antialiasing);
    const QList<bool> filled = capsules();
    for (int i = 0; i < count; ++i) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(left + i * (capsule + 6), 24, capsule, 3), 1.5, 1.5);
        p.fillPath(shape, filled[i] ? Color::accent() : W::withAlpha(Theme::themeBorder(), 0.5));
    }
}

void OnboardingView::advance(Step to)
{
    m_step = to;
    if (to == Step::pickKit)
        selectStarterDefaults();
    if (to == Step::hotkey) {
        // The page opens on the preset that the stored shortcut is.
        m_hotkeyDisplay = m_services.dictationHotkeyDescription ? m_services.dictationHotkeyDescription() : QString();
        m_hotkeyChoice = detectHotkeyPreset(m_hotkeyDisplay);
    }
    rebuild();
}

void OnboardingView::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, [this] {
        m_rebuildPending = false;
        rebuild();
    }, Qt::QueuedConnection);
}

void OnboardingView::rebuild()
{
    // The same step built again (a colour picked, more models shown) stays where it was scrolled.
    std::optional<int> keptScroll;
    if (m_page) {
        if (m_page->objectName() == QStringLiteral("page%1").arg(int(m_step)))
            if (auto* scroll = m_page->findChild<QScrollArea*>())
                keptScroll = scroll->verticalScrollBar()->value();
        m_column->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    switch (m_step) {
    case Step::welcome: m_page = buildWelcome(); break;
    case Step::pickKit: m_page = buildStarterKit(); break;
    case Step::demo: m_page = buildDemo(); break;
    case Step::permissions: m_page = buildPermissions(); break;
    case Step::hotkey: m_page = buildHotkey(); break;
    case Step::complete: m_page = buildComplete(); break;
    }
    m_page->setObjectName(QStringLiteral("page%1").arg(int(m_step)));
    m_column->addWidget(m_page, 1);
    if (keptScroll && *keptScroll > 0) {
        if (auto* scroll = m_page->findChild<QScrollArea*>()) {
            // The new page's range is known only once it is laid out: the value is set back
            // when the range first holds it.
            QScrollBar* bar = scroll->verticalScrollBar();
            auto applied = std::make_shared<QMetaObject::Connection>();
            *applied = connect(bar, &QScrollBar::rangeChanged, bar, [bar, applied, value = *keptScroll](int, int max) {
                bar->setValue(std::min(value, max));
                if (max >= value)
                    QObject::disconnect(*applied);
            });
            // A page that came out shorter keeps its end; later changes are the user's.
            QTimer::singleShot(1000, bar, [applied] { QObject::disconnect(*applied); });
        }
    }
    update();
}

void OnboardingView::refreshPermissions()
{
    // The probes run off the main thread; their result arrives through the state's flags.
    m_services.recheckPermissions();
    followPermissionFlags();
}

void OnboardingView::followPermissionFlags()
{
    if (!m_services.permissionFlags)
        return;
    const ScreenServices::PermissionFlags now = m_services.permissionFlags();
    const bool changed = now.microphone != m_permissions.microphone || now.accessibility != m_permissions.accessibility
                         || now.speechRecognition != m_permissions.speechRecognition || now.typing != m_permissions.typing;
    m_permissions = now;
    if (changed && m_step == Step::permissions)
        scheduleRebuild();
}

QWidget* OnboardingView::primaryButton(const QString& text, const QString& icon, std::function<void()> action, QWidget* parent)
{
    auto* button = new StyledButton(text, PrimaryButtonStyle{}, parent);
    button->setObjectName(QStringLiteral("primary"));
    button->setIcon(Icons::symbol(icon, Qt::white));
    button->setMinimumWidth(220);
    connect(button, &QPushButton::clicked, this, [action] { action(); });
    return button;
}


QWidget* OnboardingView::downloadStatus(QWidget* parent)
{
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("downloadStatus"));
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_statusHost = holder;
    fillDownloadStatus();
    return holder;
}

void OnboardingView::fillDownloadStatus()
{
    if (!m_statusHost)
        return;
    QWidget* holder = m_statusHost;
    clear(holder);
    auto* row = static_cast<QHBoxLayout*>(holder->layout());
    row->addStretch();
    holder->setVisible(true);
    if (const auto line = statusLine(m_backgroundDownloadIds, m_state.models.activeDownloads(), catalogue())) {
        if (line->failed) {
            row->addWidget(W::symbol(QStringLiteral("exclamationmark.triangle.fill"), W::orange(), 12, holder));
        } else {
            auto* bar = new QProgressBar(holder);
            bar->setRange(0, 1000);
            bar->setValue(int(line->fraction * 1000));
            bar->setTextVisible(false);
            bar->setFixedSize(120, 6);
            row->addWidget(bar);
        }
        auto* text = W::text(line->text, Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), holder);
        text->setObjectName(QStringLiteral("statusText"));
        text->setWordWrap(false);
        row->addWidget(text);
    } else {
        holder->setVisible(false);
    }
    row->addStretch();
}

void OnboardingView::fillAiStatus()
{
    if (!m_aiStatusHost)
        return;
    QWidget* host = m_aiStatusHost;
    clear(host);
    auto* line = static_cast<QHBoxLayout*>(host->layout());
    const AiStatus ai = aiStatusLine(m_state.models.selectedLLMModel(), m_state.models.downloadedModels(), m_state.models.activeDownloads());
    const QColor tone = ai.tone == AiStatus::Tone::ready ? W::green() : ai.tone == AiStatus::Tone::downloading ? Color::accent() : Theme::themeTextTertiary();
    line->addStretch();
    line->addWidget(W::symbol(ai.icon, tone, 11, host));
    auto* text = W::text(ai.text, Theme::font(12, QFont::Normal), ai.tone == AiStatus::Tone::later ? Theme::themeTextTertiary() : Theme::themeTextSecondary(), host);
    text->setObjectName(QStringLiteral("aiStatus"));
    line->addWidget(text);
    line->addStretch();
}

void OnboardingView::refreshStatusLines()
{
    fillDownloadStatus();
    fillAiStatus();
}

void OnboardingView::finish()
{
    m_state.models.settingsStore().set(Settings::hasCompletedOnboarding, true);
    m_state.windows.setShowOnboarding(false);
}

#include "moc_OnboardingView.cpp"
