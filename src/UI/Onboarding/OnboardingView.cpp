#include "UI/Onboarding/OnboardingView.h"
#include "UI/Kit/SettingsTable.h"
#include "Base/SettingsTable.h"

#include "Platform/DesktopSession.h"
#include "Platform/ShortcutText.h"

#include "Models/ModelDownloadCoordinator.h"
#include "State/AutoCompleteState.h"
#include "State/ModelSelection.h"
#include "State/PermissionStatus.h"
#include "State/WindowState.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Platform/StdoutLog.h"
#include "UI/Kit/ModelScreenRules.h"
#include "UI/Kit/PermissionBanner.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Kit/AutocompleteDemoView.h"
#include "UI/Onboarding/StarterKitDownloader.h"
#include "UI/Kit/DictationHotkeyRow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

using namespace Onboarding;
namespace W = ScreenWidgets;

namespace {
constexpr int kContentMaxWidth = 500;

QLabel* centred(QLabel* label)
{
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QWidget* column(QWidget* parent, QVBoxLayout** layout, int spacing, int maxWidth = kContentMaxWidth)
{
    auto* w = new QWidget(parent);
    w->setMaximumWidth(maxWidth);
    *layout = new QVBoxLayout(w);
    (*layout)->setContentsMargins(24, 0, 24, 0);
    (*layout)->setSpacing(spacing);
    return w;
}

/// A page: a scrolling centred column above a fixed footer.
struct Page {
    QWidget* widget;
    QVBoxLayout* content;
    QVBoxLayout* footer;
};
Page makePage(QWidget* parent)
{
    auto* widget = new QWidget(parent);
    auto* outer = new QVBoxLayout(widget);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(widget);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    auto* centre = new QHBoxLayout(inner);
    centre->setContentsMargins(0, 24, 0, 24);
    QVBoxLayout* content = nullptr;
    QWidget* col = column(inner, &content, 24);
    centre->addStretch();
    centre->addWidget(col, 100);
    centre->addStretch();
    content->addStretch();
    scroll->setWidget(inner);
    outer->addWidget(scroll, 1);
    auto* foot = new QWidget(widget);
    auto* footer = new QVBoxLayout(foot);
    footer->setContentsMargins(24, 12, 24, 24);
    footer->setSpacing(12);
    footer->setAlignment(Qt::AlignHCenter);
    outer->addWidget(foot);
    return {widget, content, footer};
}

QLabel* heading(const QString& text, int size, QWidget* parent)
{
    return centred(W::text(text, Theme::font(size, QFont::Bold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), parent));
}
QLabel* body(const QString& text, QWidget* parent, int size = 14)
{
    return centred(W::text(text, Theme::font(size, QFont::Normal), Theme::themeTextSecondary(), parent));
}
QLabel* captionLabel(const QString& text, QWidget* parent)
{
    QFont f = Theme::font(11, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return W::text(text.toUpper(), f, Theme::themeTextTertiary(), parent);
}

/// A row that toggles a model in the kit (pill or alternative row).
ChoiceCard* modelRow(const ModelDefinition& m, bool selected, bool downloaded, bool recommended, const QString& detail, QWidget* parent,
                     const QString& shownName = QString())
{
    auto* row = new ChoiceCard(parent);
    row->setObjectName(QStringLiteral("model:") + m.id);
    row->setCheckable(true);
    row->setChecked(selected);
    const QColor accent = Color::accent();
    row->setLook(selected ? W::withAlpha(accent, 0.12) : W::withAlpha(Theme::themeSurface(), 0.5),
                 selected ? W::withAlpha(accent, 0.6) : W::withAlpha(Theme::themeBorder(), 0.3), 1, 10);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    layout->addWidget(W::symbol(selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                selected ? W::green() : W::withAlpha(Theme::themeTextTertiary(), 0.5), 16, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    auto* name = W::text(shownName.isEmpty() ? ModelScreenRules::displayName(m.name) : shownName, Theme::font(13, QFont::Medium),
                         selected ? Theme::themeTextPrimary() : Theme::themeTextSecondary(), row);
    name->setObjectName(QStringLiteral("name"));
    nameRow->addWidget(name);
    if (recommended) {
        auto* badge = W::text(QStringLiteral("Best for your computer"), Theme::font(9, QFont::DemiBold), W::green(), row);
        badge->setObjectName(QStringLiteral("recommended"));
        nameRow->addWidget(badge);
    }
    nameRow->addStretch();
    texts->addLayout(nameRow);
    if (!detail.isEmpty())
        texts->addWidget(W::text(detail, Theme::font(10, QFont::Normal), Theme::themeTextTertiary(), row));
    layout->addLayout(texts, 1);
    layout->addWidget(W::text(downloaded ? QStringLiteral("Downloaded") : byteCount(m.size), Theme::font(11, QFont::Medium), Theme::themeTextTertiary(), row));
    return row;
}

QString qualityText(const ModelDefinition& m)
{
    QStringList parts;
    if (m.qualityRating) {
        switch (*m.qualityRating) {
        case ModelQuality::basic: parts << QStringLiteral("Basic quality"); break;
        case ModelQuality::good: parts << QStringLiteral("Good quality"); break;
        case ModelQuality::great: parts << QStringLiteral("Great quality"); break;
        case ModelQuality::excellent: parts << QStringLiteral("Best quality"); break;
        }
    }
    if (m.minRAMGB)
        parts << QStringLiteral("%1GB+ RAM").arg(*m.minRAMGB);
    return parts.join(QStringLiteral("   "));
}

QWidget* permissionCard(const QString& icon, const QString& title, const QString& description, bool granted, std::function<void()> onGrant,
                        std::function<void()> onReset, QWidget* parent)
{
    auto* card = new Card(parent);
    card->setObjectName(QStringLiteral("permission:") + title);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(W::symbol(icon, granted ? W::green() : Theme::themeTextSecondary(), 24, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(W::text(title, Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), card));
    texts->addWidget(W::text(description, Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), card));
    row->addLayout(texts, 1);
    if (granted) {
        row->addWidget(W::symbol(QStringLiteral("checkmark.circle.fill"), W::green(), 20, card));
    } else {
        auto* grant = new StyledButton(QStringLiteral("Continue"), SecondaryButtonStyle{}, card);
        QObject::connect(grant, &QPushButton::clicked, card, [onGrant] {
            if (onGrant)
                onGrant();
        });
        row->addWidget(grant);
    }
    col->addLayout(row);
    if (!granted && onReset) {
        auto* reset = new QLabel(QStringLiteral("<a href='reset' style='color:%1; text-decoration:none'>Already switched on but still not working? Reset and ask again</a>")
                                     .arg(Color::accent().name()),
                                 card);
        reset->setObjectName(QStringLiteral("resetLink"));
        reset->setWordWrap(true);
        reset->setFont(Theme::font(11, QFont::Normal));
        reset->setCursor(Qt::PointingHandCursor);
        QObject::connect(reset, &QLabel::linkActivated, card, [onReset] { onReset(); });
        col->addWidget(reset);
    }
    return card;
}

// A shortcut as the live binding reads, or (without the hotkeys) the default binding's text.
QString shortcut(const std::function<QString()>& live, const QString& fallback) { return live ? live() : fallback; }
const QString agentDefault = ShortcutText::combination(HotkeyManager::defaultAgentKeyCode, HotkeyManager::defaultAgentModifiers)
    + QStringLiteral(" (hold)");
const QString readAloudDefault = ShortcutText::combination(HotkeyManager::defaultReadAloudKeyCode, HotkeyManager::defaultReadAloudModifiers);
const QString stopDefault = ShortcutText::combination(HotkeyManager::defaultStopKeyCode, HotkeyManager::defaultStopModifiers);
/// "Alt+Shift (hold)" as key caps: "Alt", "Shift".
QStringList caps(const QString& shortcut) { return shortcut.section(QStringLiteral(" ("), 0, 0).split(QLatin1Char('+')); }

QWidget* keyCaps(const QStringList& keys, QWidget* parent, bool plus)
{
    auto* caps = new QWidget(parent);
    auto* row = new QHBoxLayout(caps);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    for (int i = 0; i < keys.size(); ++i) {
        if (plus && i > 0)
            row->addWidget(W::text(QStringLiteral("+"), Theme::font(12, QFont::Medium), Theme::themeTextTertiary(), caps));
        row->addWidget(W::keyCap(keys[i], caps));
    }
    row->addStretch();
    caps->setMinimumWidth(plus ? 120 : 70);
    return caps;
}
}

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
                         || now.speechRecognition != m_permissions.speechRecognition;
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

namespace {
void clear(QWidget* host)
{
    QLayout* layout = host->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}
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

// ---- welcome ----------------------------------------------------------------------------------

QWidget* OnboardingView::buildWelcome()
{
    Page page = makePage(this);
    // Closer than the later steps: the first step fits the first window whole.
    page.content->setSpacing(12);
    QWidget* host = page.content->parentWidget();
    SettingsStore& settings = m_state.models.settingsStore();
    auto* hero = new QLabel(host);
    hero->setPixmap(Icons::symbol(QStringLiteral("quorvel")).pixmap(56, 56));
    hero->setAlignment(Qt::AlignCenter);
    page.content->addWidget(hero);
    page.content->addWidget(heading(QStringLiteral("Make the most of your focus"), 28, host));
    page.content->addWidget(body(QStringLiteral("Your brain runs faster than your fingers.\nQuorvel outsources everything slower than your thinking — so your focused "
                                                "time goes further."),
                                 host));
    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    const QColor accent = Color::accent();
    const struct {
        QString icon;
        QColor tint;
        QString title, subtitle;
    } modes[] = {{QStringLiteral("mic.fill"), accent, QStringLiteral("Speak to type"),
                  QStringLiteral("Talk anywhere on your computer. Transcribed in real time, on-device.")},
                 {QStringLiteral("sparkles"), Color::gradientShifted(accent), QStringLiteral("Think faster"),
                  QStringLiteral("AI finishes your sentences as you type. Tab to accept.")}};
    for (const auto& m : modes) {
        auto* card = new Card(host, Theme::themeSurface(), W::withAlpha(Theme::themeBorder(), 0.4), 12);
        auto* col = new QVBoxLayout(card);
        col->setContentsMargins(16, 16, 16, 16);
        col->setSpacing(8);
        col->addWidget(W::symbol(m.icon, m.tint, 20, card));
        col->addWidget(W::text(m.title, Theme::font(14, QFont::DemiBold), Theme::themeTextPrimary(), card));
        col->addWidget(W::text(m.subtitle, Theme::font(12, QFont::Normal), Theme::themeTextSecondary(), card));
        cards->addWidget(card, 1);
    }
    page.content->addLayout(cards);

    // The accent palette and the appearance.
    page.content->addWidget(centred(captionLabel(QStringLiteral("Color theme"), host)));
    auto* swatches = new QHBoxLayout;
    swatches->setSpacing(10);
    swatches->addStretch();
    const QString stored = settings.value(Settings::accentColorHex);
    for (const Swatch& s : accentPalette()) {
        auto* b = new QPushButton(host);
        b->setObjectName(QStringLiteral("swatch:") + s.name);
        b->setToolTip(s.name);
        b->setAccessibleName(s.name);
        b->setFixedSize(22, 22);
        const bool selected = isSwatchSelected(stored, s.hex);
        b->setStyleSheet(QStringLiteral("QPushButton { background: #%1; border-radius: 11px; border: %2px solid %3; }")
                             .arg(s.hex, selected ? QStringLiteral("2") : QStringLiteral("0"), Theme::themeTextPrimary().name()));
        if (selected) {
            b->setIcon(Icons::symbol(QStringLiteral("checkmark"), isLight(s.hex) ? Qt::black : Qt::white));
            b->setIconSize(QSize(10, 10));
        }
        const QString hex = s.hex;
        connect(b, &QPushButton::clicked, this, [this, &settings, hex] {
            settings.set(Settings::accentColorHex, hex);
            scheduleRebuild();
        });
        swatches->addWidget(b);
    }
    swatches->addStretch();
    page.content->addLayout(swatches);
    auto* appearance = new QHBoxLayout;
    appearance->setSpacing(0);
    appearance->addStretch();
    const QString mode = settings.value(Settings::appearanceMode);
    for (const auto& [label, value] : {std::pair{QStringLiteral("System"), QStringLiteral("system")}, std::pair{QStringLiteral("Light"), QStringLiteral("light")},
                                       std::pair{QStringLiteral("Dark"), QStringLiteral("dark")}}) {
        auto* b = new QPushButton(label, host);
        b->setObjectName(QStringLiteral("appearance:") + value);
        b->setCheckable(true);
        b->setChecked(mode == value);
        b->setFixedWidth(74);
        const QString v = value;
        connect(b, &QPushButton::clicked, this, [this, &settings, v] {
            settings.set(Settings::appearanceMode, v);
            scheduleRebuild();
        });
        appearance->addWidget(b);
    }
    appearance->addStretch();
    page.content->addLayout(appearance);
    auto* privacy = new QHBoxLayout;
    privacy->setSpacing(6);
    privacy->addStretch();
    privacy->addWidget(W::symbol(QStringLiteral("lock.shield.fill"), W::green(), 11, host));
    privacy->addWidget(W::text(QStringLiteral("100% on-device · no accounts · no subscriptions"), Theme::font(12, QFont::Normal), Theme::themeTextTertiary(), host));
    privacy->addStretch();
    page.content->addLayout(privacy);
    page.content->addStretch();
    page.footer->addWidget(primaryButton(QStringLiteral("Get Started"), QStringLiteral("arrow.right"), [this] { advance(Step::pickKit); }, page.widget), 0,
                           Qt::AlignHCenter);
    return page.widget;
}

// ---- starter kit ------------------------------------------------------------------------------

QString OnboardingView::recommendedLLMModelId() const
{
    return Onboarding::recommendedLLMModelId(m_services.physicalMemoryBytes ? m_services.physicalMemoryBytes() : 0);
}

QList<ModelDefinition> OnboardingView::starterLLMModels() const
{
    const int gib = wholeGiB(m_services.physicalMemoryBytes ? m_services.physicalMemoryBytes() : 0);
    return Onboarding::starterLLMModels(availableLLMModels(ModelDefinition::models(ModelCategory::llm, &m_state.models.settingsStore()), gib), recommendedLLMModelId());
}

QList<ModelDefinition> OnboardingView::starterVoiceModels() const
{
    QList<ModelDefinition> out;
    for (const ModelDefinition& m : ModelDefinition::defaultTTSModels(&m_state.models.settingsStore()))
        if (!m.id.startsWith(QLatin1String("parakeet-")))
            out.append(m);
    return out;
}

void OnboardingView::selectStarterDefaults()
{
    if (!m_selectedModels.isEmpty())
        return;
    for (const ModelDefinition& m : starterVoiceModels())
        m_selectedModels.insert(m.id);
    const QList<ModelDefinition> llms = starterLLMModels();
    if (!llms.isEmpty())
        m_selectedModels.insert(llms.first().id);
}

void OnboardingView::toggleModel(const QString& id)
{
    if (!m_selectedModels.remove(id))
        m_selectedModels.insert(id);
    scheduleRebuild();
}

void OnboardingView::toggleLLMSelection(const QString& id)
{
    m_selectedModels = toggleLLM(m_selectedModels, id, ModelDefinition::models(ModelCategory::llm, &m_state.models.settingsStore()));
    scheduleRebuild();
}

bool OnboardingView::needsDownload() const
{
    const bool loaded = m_services.parakeetLoaded && m_services.parakeetLoaded();
    return !loaded || !pendingDownloadIds(m_selectedModels, m_state.models.downloadedModels()).isEmpty();
}

void OnboardingView::continueFromStarterKit()
{
    const QList<ModelDefinition> all = catalogue();
    auto applyLLMSelection = [this, &all] {
        if (const auto id = chosenLLMModel(m_selectedModels, all))
            m_state.models.setSelectedLLMModel(*id);
    };
    if (!needsDownload()) {
        applyLLMSelection();
        advance(Step::demo);
        return;
    }
    m_isDownloading = true;
    m_speechModelError.reset();
    applyLLMSelection();
    const QStringList order = downloadOrder(pendingDownloadIds(m_selectedModels, m_state.models.downloadedModels()), all);
    QPointer<OnboardingView> self(this);
    ModelDownloadCoordinator* downloads = &m_state.downloads;
    auto afterSpeechModel = [self, downloads, order](std::optional<QString> error) {
        if (!self)
            return;
        self->m_speechModelError = error;
        self->m_currentDownloadStatus.clear();
        self->m_isDownloading = false;
        if (error) {
            // Said once, on this step, with what to do: try again, or skip and set it up later.
            StdoutLog::line(QStringLiteral("Onboarding"), QStringLiteral("Parakeet download failed: ") + *error);
            self->rebuild();
            return;
        }
        StarterKitDownloader::start(*downloads, order);
        self->m_backgroundDownloadIds = order;
        self->advance(Step::demo);
    };
    if (m_services.parakeetLoaded && m_services.parakeetLoaded()) {
        afterSpeechModel(std::nullopt);
        return;
    }
    m_currentDownloadStatus = QStringLiteral("Downloading speech model...");
    rebuild();
    if (m_services.loadParakeet)
        m_services.loadParakeet(afterSpeechModel);
    else
        afterSpeechModel(QStringLiteral("no speech engine in this build"));
}

QWidget* OnboardingView::buildStarterKit()
{
    Page page = makePage(this);
    QWidget* host = page.content->parentWidget();
    const QSet<QString> downloaded = m_state.models.downloadedModels();
    const bool parakeetLoaded = m_services.parakeetLoaded && m_services.parakeetLoaded();
    const int gib = wholeGiB(m_services.physicalMemoryBytes ? m_services.physicalMemoryBytes() : 0);

    auto* titleRow = new QHBoxLayout;
    titleRow->addStretch();
    titleRow->addWidget(W::symbol(QStringLiteral("sparkles"), Color::accent(), 22, host));
    titleRow->addWidget(W::text(QStringLiteral("Pick your starter kit"), Theme::font(22, QFont::Bold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), host));
    titleRow->addStretch();
    page.content->addLayout(titleRow);
    page.content->addWidget(body(QStringLiteral("Two models power the experience: one to hear you, one to think with you. Both run on your computer."), host));

    auto* core = new Card(host, W::withAlpha(Theme::themeSurface(), 0.6));
    auto* coreCol = new QVBoxLayout(core);
    coreCol->setContentsMargins(16, 16, 16, 16);
    coreCol->addWidget(captionLabel(QStringLiteral("Core Models (always included)"), core));
    auto* speech = new QHBoxLayout;
    speech->setSpacing(10);
    speech->addWidget(W::symbol(QStringLiteral("bird.fill"), Color::accent(), 16, core));
    auto* speechTexts = new QVBoxLayout;
    speechTexts->addWidget(W::text(QStringLiteral("Parakeet V3 — Speech-to-Text"), Theme::font(13, QFont::Medium), Theme::themeTextPrimary(), core));
    speechTexts->addWidget(W::text(QStringLiteral("Fast on-device transcription · 25 languages"), Theme::font(11, QFont::Normal), Theme::themeTextTertiary(), core));
    speech->addLayout(speechTexts, 1);
    if (parakeetLoaded)
        speech->addWidget(W::symbol(QStringLiteral("checkmark.circle.fill"), W::green(), 16, core));
    else
        if (const auto parakeet = ModelDefinition::find(QStringLiteral("parakeet-tdt-v3"), &m_state.models.settingsStore()))
            speech->addWidget(W::text(byteCount(parakeet->size), Theme::font(11, QFont::Medium), Theme::themeTextTertiary(), core));
    coreCol->addLayout(speech);
    page.content->addWidget(core);

    const QList<ModelDefinition> voices = starterVoiceModels();
    if (!voices.isEmpty()) {
        auto* card = new Card(host, W::withAlpha(Theme::themeSurface(), 0.5));
        auto* col = new QVBoxLayout(card);
        col->setContentsMargins(16, 16, 16, 16);
        col->addWidget(captionLabel(QStringLiteral("Read-aloud voice (optional)"), card));
        for (const ModelDefinition& m : voices) {
            ChoiceCard* row = modelRow(m, m_selectedModels.contains(m.id), downloaded.contains(m.id), false,
                                       QStringLiteral("Reads any selected text aloud in a natural voice"), card);
            const QString id = m.id;
            connect(row, &QAbstractButton::clicked, this, [this, id] { toggleModel(id); });
            col->addWidget(row);
        }
        page.content->addWidget(card);
    }

    auto* llmCard = new Card(host, W::withAlpha(Theme::themeSurface(), 0.6));
    auto* llmCol = new QVBoxLayout(llmCard);
    llmCol->setContentsMargins(16, 16, 16, 16);
    auto* llmTitle = new QHBoxLayout;
    llmTitle->addWidget(W::symbol(QStringLiteral("brain"), Color::accent(), 14, llmCard));
    llmTitle->addWidget(W::text(QStringLiteral("AI for autocomplete & summarization"), Theme::font(13, QFont::DemiBold), Theme::themeTextPrimary(), llmCard), 1);
    llmCol->addLayout(llmTitle);
    llmCol->addWidget(W::text(QStringLiteral("Finishes your sentences as you type and summarizes long text. We've picked the one that runs best on your %1 GB computer.")
                                  .arg(gib),
                              Theme::font(12, QFont::Normal), Theme::themeTextSecondary(), llmCard));
    const QString recommended = recommendedLLMModelId();
    const QList<ModelDefinition> llms = starterLLMModels();
    for (int i = 0; i < llms.size() && i < 3; ++i) {
        const ModelDefinition& m = llms[i];
        ChoiceCard* row = modelRow(m, m_selectedModels.contains(m.id), downloaded.contains(m.id), m.id == recommended, qualityText(m), llmCard);
        const QString id = m.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { toggleLLMSelection(id); });
        llmCol->addWidget(row);
    }
    page.content->addWidget(llmCard);

    const QStringList pending = pendingDownloadIds(m_selectedModels, downloaded);
    auto* total = new QHBoxLayout;
    total->addStretch();
    total->addWidget(W::text(QStringLiteral("Total to download:"), Theme::font(12, QFont::Normal), Theme::themeTextTertiary(), host));
    auto* totalValue = W::text(byteCount(totalDownloadBytes(pending, catalogue(), parakeetLoaded)), Theme::font(12, QFont::DemiBold), Theme::themeTextPrimary(), host);
    totalValue->setObjectName(QStringLiteral("totalDownload"));
    total->addWidget(totalValue);
    total->addStretch();
    page.content->addLayout(total);

    auto* browse = new QPushButton(QStringLiteral("Browse more models"), host);
    browse->setObjectName(QStringLiteral("browseMore"));
    browse->setFlat(true);
    browse->setIcon(Icons::symbol(m_showAlternativeModels ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), Theme::themeTextSecondary()));
    connect(browse, &QPushButton::clicked, this, [this] {
        m_showAlternativeModels = !m_showAlternativeModels;
        scheduleRebuild();
    });
    page.content->addWidget(browse, 0, Qt::AlignLeft);
    if (m_showAlternativeModels) {
        const struct {
            ModelCategory category;
            QString icon, title;
            bool all;
        } sections[] = {{ModelCategory::stt, QStringLiteral("mic.fill"), QStringLiteral("Speech-to-Text"), false},
                        {ModelCategory::tts, QStringLiteral("speaker.wave.2.fill"), QStringLiteral("Text-to-Speech"), false},
                        {ModelCategory::llm, QStringLiteral("brain"), QStringLiteral("AI Summarization"), false},
                        {ModelCategory::voiceClone, QStringLiteral("person.wave.2.fill"), QStringLiteral("Voice Cloning"), true}};
        for (const auto& s : sections) {
            QList<ModelDefinition> listed;
            const QList<ModelDefinition> source = s.all ? ModelDefinition::models(s.category, &m_state.models.settingsStore())
                                                        : ModelDefinition::alternativeModels(s.category, &m_state.models.settingsStore());
            for (const ModelDefinition& m : source) {
                if (m.id.startsWith(QLatin1String("parakeet-")))
                    continue;
                if (s.category == ModelCategory::llm && !m.ggufFilename && !m.mlxModelId)
                    continue;
                listed.append(m);
            }
            if (listed.isEmpty())
                continue;
            auto* head = new QHBoxLayout;
            head->addWidget(W::symbol(s.icon, Theme::themeTextTertiary(), 11, host));
            head->addWidget(captionLabel(s.title, host), 1);
            page.content->addLayout(head);
            for (const ModelDefinition& m : listed) {
                // A model with no file this system can run says so instead of downloading.
                const bool runnable = hasLinuxSource(m);
                ChoiceCard* row = modelRow(m, m_selectedModels.contains(m.id), downloaded.contains(m.id), false,
                                           runnable ? m.description : QStringLiteral("Not available on Linux"), host, m.name);
                row->setEnabled(runnable);
                if (!runnable)
                    row->setToolTip(ModelScreenRules::unavailableReason(m));
                const QString id = m.id;
                connect(row, &QAbstractButton::clicked, this, [this, id] { toggleModel(id); });
                page.content->addWidget(row);
            }
        }
    }
    page.content->addStretch();

    if (m_isDownloading) {
        // While the speech model loads: its step and percentage over a bar, else the status.
        const ScreenServices::ParakeetLoading loading = m_services.parakeetLoading ? m_services.parakeetLoading() : ScreenServices::ParakeetLoading{};
        const bool loaded = m_services.parakeetLoaded && m_services.parakeetLoaded();
        if (!loaded && loading.progress > 0) {
            auto* block = new QWidget(page.widget);
            block->setObjectName(QStringLiteral("speechModelProgress"));
            block->setMaximumWidth(300);
            auto* col = new QVBoxLayout(block);
            col->setContentsMargins(0, 0, 0, 0);
            auto* line = new QHBoxLayout;
            line->addWidget(W::text(loading.status.isEmpty() ? QStringLiteral("Downloading Parakeet...") : loading.status, Theme::font(12, QFont::Normal),
                                    Theme::themeTextSecondary(), block), 1);
            line->addWidget(W::text(ModelDownloadBanner::percentText(loading.progress), Theme::font(12, QFont::Normal), Theme::themeTextTertiary(), block));
            col->addLayout(line);
            auto* bar = new QProgressBar(block);
            bar->setRange(0, 1000);
            bar->setValue(int(std::clamp(loading.progress, 0.0, 1.0) * 1000));
            bar->setTextVisible(false);
            bar->setFixedHeight(6);
            col->addWidget(bar);
            page.footer->addWidget(block, 0, Qt::AlignHCenter);
        } else if (!m_currentDownloadStatus.isEmpty()) {
            page.footer->addWidget(centred(W::text(m_currentDownloadStatus, Theme::font(12, QFont::Normal), Theme::themeTextSecondary(), page.widget)));
        }
    } else if (m_speechModelError) {
        auto* line = new QWidget(page.widget);
        line->setObjectName(QStringLiteral("speechModelErrorLine"));
        line->setFixedWidth(520);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(W::symbol(QStringLiteral("exclamationmark.triangle.fill"), W::orange(), 14, line), 0, Qt::AlignTop);
        // The engine's words say what failed and why (a download that failed says so, with what
        // to do about the network); this step adds what the user can do here.
        QString reason = m_speechModelError->trimmed();
        if (!reason.isEmpty()) {
            reason[0] = reason[0].toUpper();
            if (!reason.endsWith(QLatin1Char('.')) && !reason.endsWith(QLatin1Char('!')) && !reason.endsWith(QLatin1Char('?')))
                reason += QLatin1Char('.');
        }
        auto* text = W::text(reason + QStringLiteral(" You can try again, or skip and download it later in Settings → Models."),
                             Theme::font(12, QFont::Normal), Theme::themeTextSecondary(), line);
        text->setObjectName(QStringLiteral("speechModelError"));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        // The footer's layout gives a centred item its plain size hint: the wrapped lines ask for
        // their height themselves.
        line->setMinimumHeight(line->heightForWidth(line->width()));
        page.footer->addWidget(line, 0, Qt::AlignHCenter);
    }
    const QString mainTitle = m_isDownloading ? QStringLiteral("Downloading...")
        : m_speechModelError                  ? QStringLiteral("Try Again")
        : needsDownload()                     ? QStringLiteral("Download & Continue")
                                              : QStringLiteral("Continue");
    QWidget* main = primaryButton(mainTitle,
                                  needsDownload() ? QStringLiteral("arrow.down.circle.fill") : QStringLiteral("arrow.right"), [this] { continueFromStarterKit(); },
                                  page.widget);
    main->setEnabled(!m_isDownloading);
    page.footer->addWidget(main, 0, Qt::AlignHCenter);
    if (!m_isDownloading) {
        auto* skip = new QPushButton(QStringLiteral("Skip — I'll set this up later"), page.widget);
        skip->setObjectName(QStringLiteral("skip"));
        skip->setFlat(true);
        connect(skip, &QPushButton::clicked, this, [this] { advance(Step::demo); });
        page.footer->addWidget(skip, 0, Qt::AlignHCenter);
    }
    return page.widget;
}

// ---- demo -------------------------------------------------------------------------------------

QWidget* OnboardingView::buildDemo()
{
    Page page = makePage(this);
    QWidget* host = page.content->parentWidget();
    page.content->addWidget(heading(QStringLiteral("Watch your fingers catch up"), 24, host));
    page.content->addWidget(body(QStringLiteral("Type the start of a sentence. AI suggests the rest.\nPress Tab — done. No app switching, no copy-paste."), host));
    auto* demo = new AutocompleteDemoView(host);
    demo->setFixedHeight(220);
    page.content->addWidget(demo);
    m_aiStatusHost = new QWidget(host);
    auto* line = new QHBoxLayout(m_aiStatusHost);
    line->setContentsMargins(0, 4, 0, 0);
    line->setSpacing(6);
    fillAiStatus();
    page.content->addWidget(m_aiStatusHost);
    page.content->addStretch();
    page.footer->addWidget(downloadStatus(page.widget));
    // The button sets autocomplete up: it is switched on (it starts suggesting once its model is
    // on disk) and the setup goes on.
    page.footer->addWidget(primaryButton(QStringLiteral("Set it up for me"), QStringLiteral("arrow.right"), [this] {
        m_state.autoComplete.setAutoCompleteEnabled(true);
        advance(Step::permissions);
    }, page.widget), 0, Qt::AlignHCenter);
    return page.widget;
}

// ---- permissions ------------------------------------------------------------------------------

QWidget* OnboardingView::buildPermissions()
{
    Page page = makePage(this);
    QWidget* host = page.content->parentWidget();
    const bool allGranted = m_permissions.microphone && m_permissions.accessibility;
    auto* icon = W::symbol(allGranted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("lock.shield"), allGranted ? W::green() : Color::accent(), 48, host);
    page.content->addWidget(icon, 0, Qt::AlignHCenter);
    page.content->addWidget(heading(allGranted ? QStringLiteral("Permissions Granted!") : QStringLiteral("We need a few permissions"), 28, host));
    page.content->addWidget(body(allGranted ? QStringLiteral("All required permissions are enabled") : QStringLiteral("These permissions enable Quorvel's core features"), host));
    page.content->addWidget(permissionCard(QStringLiteral("mic.fill"), QStringLiteral("Microphone"), QStringLiteral("Required for dictation and transcription"),
                                           m_permissions.microphone, m_services.requestMicrophone, {}, host));
    page.content->addWidget(permissionCard(QStringLiteral("accessibility"), QStringLiteral("Accessibility"),
                                           QStringLiteral("Required for global hotkeys & auto-paste text"), m_permissions.accessibility,
                                           m_services.requestAccessibility, m_services.resetAccessibility ? m_services.resetAccessibility : std::function<void()>([] {}), host));
    page.content->addWidget(permissionCard(QStringLiteral("waveform"), QStringLiteral("Speech Recognition"),
                                           QStringLiteral("Required for on-device voice transcription"), m_permissions.speechRecognition,
                                           [this] { refreshPermissions(); }, {}, host));
    auto* privacy = new Card(host);
    auto* pcol = new QVBoxLayout(privacy);
    pcol->setContentsMargins(16, 16, 16, 16);
    auto* prow = new QHBoxLayout;
    prow->addStretch();
    prow->addWidget(W::symbol(QStringLiteral("lock.fill"), W::green(), 12, privacy));
    prow->addWidget(W::text(QStringLiteral("100% Local & Private"), Theme::font(12, QFont::Medium), Theme::themeTextPrimary(), privacy));
    prow->addStretch();
    pcol->addLayout(prow);
    pcol->addWidget(body(QStringLiteral("All data stays on your computer. We never send\nyour voice or text to any server."), privacy, 11));
    page.content->addWidget(privacy);
    page.content->addStretch();
    page.footer->addWidget(downloadStatus(page.widget));
    page.footer->addWidget(primaryButton(allGranted ? QStringLiteral("Continue") : QStringLiteral("Continue Anyway"), QStringLiteral("arrow.right"),
                                         [this] { advance(Step::hotkey); }, page.widget),
                           0, Qt::AlignHCenter);
    if (!allGranted) {
        auto* warning = centred(W::text(QStringLiteral("Some features may not work without all permissions"), Theme::font(11, QFont::Normal), Theme::themeTextTertiary(), page.widget));
        warning->setObjectName(QStringLiteral("permissionWarning"));
        page.footer->addWidget(warning);
    }
    return page.widget;
}

// ---- shortcut ---------------------------------------------------------------------------------

void OnboardingView::applyHotkeyPreset(HotkeyPreset preset)
{
    m_isEditingHotkey = false;
    if (m_services.updateDictationHotkey) {
        if (preset == HotkeyPreset::globe)
            m_services.updateDictationHotkey(63, 0x800000, HotkeyManager::DictationTriggerStyle::hold);
        else if (preset == HotkeyPreset::control)
            m_services.updateDictationHotkey(0xFFFF, 0x40000, HotkeyManager::DictationTriggerStyle::hold);
    }
    m_hotkeyChoice = preset;
    m_hotkeyDisplay = m_services.dictationHotkeyDescription ? m_services.dictationHotkeyDescription() : QString();
    scheduleRebuild();
}

void OnboardingView::chooseCustom()
{
    m_hotkeyChoice = HotkeyPreset::custom;
    m_isEditingHotkey = true;
    scheduleRebuild();
}

void OnboardingView::applyCapturedHotkey(quint16 keyCode, quint64 modifiers)
{
    if (m_services.updateDictationHotkey)
        m_services.updateDictationHotkey(keyCode, modifiers, HotkeyManager::DictationTriggerStyle::hold);
    m_hotkeyDisplay = m_services.dictationHotkeyDescription ? m_services.dictationHotkeyDescription() : QString();
    m_isEditingHotkey = false;
    scheduleRebuild();
}

QWidget* OnboardingView::buildHotkey()
{
    Page page = makePage(this);
    QWidget* host = page.content->parentWidget();
    page.content->addWidget(W::symbol(QStringLiteral("keyboard"), Color::accent(), 24, host), 0, Qt::AlignHCenter);
    const auto finishPage = [this, &page] {
        page.footer->addWidget(downloadStatus(page.widget));
        page.footer->addWidget(primaryButton(QStringLiteral("Finish Setup"), QStringLiteral("arrow.right"), [this] {
            m_isEditingHotkey = false;
            advance(Step::complete);
        }, page.widget), 0, Qt::AlignHCenter);
        return page.widget;
    };
    // A Wayland desktop keeps the keys to itself: the shortcut is one of its own, which the
    // user binds there; the presets below would bind nothing.
    const QStringList desktopSteps = m_services.desktopHotkeySteps ? m_services.desktopHotkeySteps() : DesktopSession::current().hotkeyBindingSteps();
    if (!desktopSteps.isEmpty()) {
        page.content->addWidget(heading(QStringLiteral("Set your dictation shortcut"), 22, host));
        page.content->addWidget(body(QStringLiteral("This desktop keeps its keys to itself, so the dictation shortcut is one of its own."), host));
        auto* card = new Card(host, W::withAlpha(Theme::themeSurface(), 0.6));
        card->setObjectName(QStringLiteral("desktopHotkeySteps"));
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(8);
        for (const QString& step : desktopSteps) {
            // The lines to copy into the desktop's configuration are shown as they are typed.
            const bool line = step.startsWith(QLatin1String("bindsym ")) || step.startsWith(QLatin1String("Let it run: "));
            QLabel* label = W::text(step, line ? Theme::themeMono() : Theme::font(13, QFont::Normal),
                                    line ? Theme::themeTextPrimary() : Theme::themeTextSecondary(), card);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            column->addWidget(label);
        }
        page.content->addWidget(card);
        page.content->addStretch();
        return finishPage();
    }
    page.content->addWidget(heading(QStringLiteral("Pick your dictation shortcut"), 22, host));
    page.content->addWidget(body(QStringLiteral("Hold this anywhere on your computer to dictate.\nRelease to insert what you said."), host));

    const struct {
        HotkeyPreset preset;
        QStringList keys;
        QString title, subtitle, badge;
    } presets[] = {
        {HotkeyPreset::globe, {QStringLiteral("Right Ctrl")}, QStringLiteral("Right Ctrl (hold)"),
         QStringLiteral("The Ctrl key on the right of the keyboard, free in most apps."), QStringLiteral("Recommended")},
        {HotkeyPreset::control, {QStringLiteral("Left Ctrl")}, QStringLiteral("Left Ctrl (hold)"),
         QStringLiteral("Use this when the right Ctrl key is missing or taken."), QString()},
        {HotkeyPreset::custom, {QStringLiteral("Alt"), QStringLiteral("+"), QStringLiteral("?")}, QStringLiteral("Custom shortcut"),
         m_hotkeyChoice == HotkeyPreset::custom ? QStringLiteral("Current: ") + m_hotkeyDisplay
                                                : QStringLiteral("Press any modifier (hold) or modifier + key (toggle)."),
         QString()},
    };
    const QColor accent = Color::accent();
    for (const auto& p : presets) {
        const bool selected = m_hotkeyChoice == p.preset;
        auto* card = new ChoiceCard(host);
        card->setObjectName(QStringLiteral("preset%1").arg(int(p.preset)));
        card->setCheckable(true);
        card->setChecked(selected);
        card->setLook(selected ? W::withAlpha(accent, 0.08) : QColor(), selected ? accent : W::withAlpha(Theme::themeBorder(), 0.5), 1.5);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        row->addWidget(W::symbol(selected ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"), selected ? accent : Theme::themeBorder(), 18, card));
        row->addWidget(keyCaps(p.keys, card, false));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* titleRow = new QHBoxLayout;
        titleRow->addWidget(W::text(p.title, Theme::font(13, QFont::DemiBold), Theme::themeTextPrimary(), card));
        if (!p.badge.isEmpty())
            titleRow->addWidget(W::text(p.badge, Theme::font(9, QFont::DemiBold), accent, card));
        titleRow->addStretch();
        texts->addLayout(titleRow);
        auto* subtitle = W::text(p.subtitle, Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), card);
        subtitle->setObjectName(QStringLiteral("subtitle"));
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        const HotkeyPreset preset = p.preset;
        connect(card, &QAbstractButton::clicked, this, [this, preset] {
            if (preset == HotkeyPreset::custom)
                chooseCustom();
            else
                applyHotkeyPreset(preset);
        });
        page.content->addWidget(card);
    }
    if (m_hotkeyChoice == HotkeyPreset::custom) {
        DictationHotkeyRow::Actions actions;
        actions.onEdit = [this] {
            m_isEditingHotkey = true;
            scheduleRebuild();
        };
        actions.onCapture = [this](quint16 key, quint64 modifiers) { applyCapturedHotkey(key, modifiers); };
        actions.onCancel = [this] {
            m_isEditingHotkey = false;
            scheduleRebuild();
        };
        page.content->addWidget(new DictationHotkeyRow(QStringLiteral("Recording…"), m_hotkeyDisplay, m_isEditingHotkey, actions, host));
    }

    auto* also = new Card(host, W::withAlpha(Theme::themeSurface(), 0.6));
    auto* acol = new QVBoxLayout(also);
    acol->setContentsMargins(16, 16, 16, 16);
    acol->setSpacing(6);
    acol->addWidget(captionLabel(QStringLiteral("Also ready to go"), also));
    const struct {
        QStringList keys;
        QString action, description;
    } rows[] = {{caps(shortcut(m_services.agentHotkeyDescription, agentDefault)), QStringLiteral("Agent mode"),
                 QStringLiteral("Hold to dictate with AI refinement")},
                {caps(shortcut(m_services.readAloudShortcut, readAloudDefault)), QStringLiteral("Read Selection"),
                 QStringLiteral("Reads highlighted text aloud")},
                {caps(shortcut(m_services.stopShortcut, stopDefault)), QStringLiteral("Stop All"), QStringLiteral("Stops dictation and reading aloud")}};
    for (const auto& r : rows) {
        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        row->addWidget(keyCaps(r.keys, also, true));
        auto* texts = new QVBoxLayout;
        texts->addWidget(W::text(r.action, Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), also));
        texts->addWidget(W::text(r.description, Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), also));
        row->addLayout(texts, 1);
        acol->addLayout(row);
    }
    page.content->addWidget(also);
    auto* note = new QHBoxLayout;
    note->setSpacing(6);
    note->addWidget(W::symbol(QStringLiteral("info.circle"), Theme::themeTextTertiary(), 10, host), 0, Qt::AlignTop);
    note->addWidget(W::text(QStringLiteral("The desktop reserves Alt+Tab, Super and most function keys for itself — those won't work here. Hold-modifiers "
                                           "(Right Ctrl, Ctrl, Alt) are the most reliable; combinations like Ctrl+Shift+D work well too. Anything you pick can be "
                                           "changed later in Settings."),
                            Theme::font(11, QFont::Normal), Theme::themeTextTertiary(), host),
                    1);
    page.content->addLayout(note);
    page.content->addStretch();
    return finishPage();
}

// ---- completion -------------------------------------------------------------------------------

QWidget* OnboardingView::buildComplete()
{
    Page page = makePage(this);
    QWidget* host = page.content->parentWidget();
    page.content->addWidget(W::symbol(QStringLiteral("checkmark.circle.fill"), W::green(), 60, host), 0, Qt::AlignHCenter);
    page.content->addWidget(heading(QStringLiteral("You're all set!"), 28, host));
    page.content->addWidget(body(QStringLiteral("Quorvel is ready to use"), host));
    auto* tip = new Card(host);
    auto* tipRow = new QHBoxLayout(tip);
    tipRow->setContentsMargins(16, 16, 16, 16);
    tipRow->setSpacing(12);
    tipRow->addWidget(W::symbol(QStringLiteral("menubar.rectangle"), Color::accent(), 20, tip));
    tipRow->addWidget(W::text(QStringLiteral("Find the Quorvel icon in your system tray (or the Quorvel menu)"), Theme::font(14, QFont::Normal),
                              Theme::themeTextSecondary(), tip),
                      1);
    page.content->addWidget(tip);
    auto* ref = new Card(host);
    auto* refCol = new QVBoxLayout(ref);
    refCol->setContentsMargins(16, 16, 16, 16);
    refCol->setSpacing(12);
    refCol->addWidget(W::text(QStringLiteral("Quick Reference"), Theme::font(12, QFont::Medium), Theme::themeTextTertiary(), ref));
    const QString description = m_services.dictationHotkeyDescription ? m_services.dictationHotkeyDescription() : m_hotkeyDisplay;
    const auto reference = quickReference(description, shortcut(m_services.agentHotkeyDescription, agentDefault),
                                          shortcut(m_services.readAloudShortcut, readAloudDefault), shortcut(m_services.stopShortcut, stopDefault));
    // The keys' column holds the longest binding on one line (Linux key names are longer than
    // symbols), at least 120 points, at most half the card.
    const QFont keysFont = Theme::font(15, QFont::DemiBold, Theme::FontDesign::Rounded);
    int keysWidth = 120;
    for (const auto& row : reference)
        keysWidth = std::max(keysWidth, QFontMetrics(keysFont).horizontalAdvance(row.first) + 4);
    keysWidth = std::min(keysWidth, 220);
    for (const auto& [keys, action] : reference) {
        auto* row = new QHBoxLayout;
        auto* k = W::text(keys, keysFont, Color::accent(), ref);
        k->setObjectName(QStringLiteral("keys"));
        k->setFixedWidth(keysWidth);
        row->addWidget(k);
        row->addWidget(W::text(action, Theme::font(14, QFont::Normal), Theme::themeTextSecondary(), ref), 1);
        refCol->addLayout(row);
    }
    page.content->addWidget(ref);
    page.content->addStretch();
    page.footer->addWidget(downloadStatus(page.widget));
    QWidget* start = primaryButton(QStringLiteral("Start Using Quorvel"), QStringLiteral("checkmark.circle"), [this] { finish(); }, page.widget);
    start->setMinimumWidth(260);
    page.footer->addWidget(start, 0, Qt::AlignHCenter);
    return page.widget;
}

void OnboardingView::finish()
{
    m_state.models.settingsStore().set(Settings::hasCompletedOnboarding, true);
    m_state.windows.setShowOnboarding(false);
}

#include "moc_OnboardingView.cpp"
