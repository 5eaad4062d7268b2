#include "UI/Onboarding/AgentModeOnboardingView.h"
#include "State/SettingsTable.h"
#include "Assistant/SettingsTable.h"

#include "Models/ModelDownloadCoordinator.h"
#include "State/DictationControl.h"
#include "State/ModelSelection.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <QTimer>
#include <QVBoxLayout>

using namespace Onboarding;
namespace W = ScreenWidgets;

int AgentModeOnboardingView::resumeDelayMs = 300;
int AgentModeOnboardingView::settleDelayMs = 500;

namespace {

ChoiceCard* optionCard(const QString& title, const QString& subtitle, const QString& icon, const QColor& tint, bool selected, const QString& badge,
                       const QString& warning, QWidget* parent)
{
    auto* card = new ChoiceCard(parent);
    card->setCheckable(true);
    card->setChecked(selected);
    card->setLook(selected ? W::withAlpha(tint, 0.08) : Theme::themeSurface(), selected ? W::withAlpha(tint, 0.4) : W::withAlpha(Theme::themeBorder(), 0.3));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(W::symbol(icon, tint, 20, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(4);
    titleRow->addWidget(W::text(title, Theme::font(13, QFont::DemiBold), Theme::themeTextPrimary(), card));
    if (!badge.isEmpty())
        titleRow->addWidget(W::text(badge, Theme::font(9, QFont::DemiBold), tint, card));
    titleRow->addStretch();
    texts->addLayout(titleRow);
    auto* sub = W::text(subtitle, Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), card);
    sub->setObjectName(QStringLiteral("subtitle"));
    texts->addWidget(sub);
    if (!warning.isEmpty()) {
        auto* warn = new QHBoxLayout;
        warn->setSpacing(3);
        warn->addWidget(W::symbol(QStringLiteral("exclamationmark.triangle.fill"), W::orange(), 9, card));
        auto* w = W::text(warning, Theme::font(10, QFont::Normal), W::orange(), card);
        w->setObjectName(QStringLiteral("warning"));
        warn->addWidget(w, 1);
        texts->addLayout(warn);
    }
    row->addLayout(texts, 1);
    row->addWidget(W::symbol(selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                             selected ? tint : W::withAlpha(Theme::themeTextTertiary(), 0.5), 20, card));
    return card;
}
}

AgentModeOnboardingView::AgentModeOnboardingView(Dependencies state, ScreenServices services, QWidget* parent)
    : QDialog(parent), m_state(state), m_services(std::move(services))
{
    setObjectName(QStringLiteral("agentModeOnboarding"));
    setWindowTitle(QStringLiteral("Agent Mode"));
    setFixedWidth(420);
    setMinimumHeight(520);
    // No system model exists here: the local card is the default choice.
    m_ramGB = wholeGiB(m_services.physicalMemoryBytes ? m_services.physicalMemoryBytes() : 0);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    rebuild();
    connect(this, &QDialog::rejected, this, [this] {
        // Closing the window is a "Cancel".
        if (!m_cancelled && !m_state.models.settingsStore().value(Settings::hasShownAgentOnboarding))
            cancelAgentOnboarding();
    });
}

std::optional<ModelDefinition> AgentModeOnboardingView::recommendedAgentModel() const
{
    return Onboarding::recommendedAgentModel(ModelDefinition::models(ModelCategory::llm, &m_state.models.settingsStore()), m_ramGB);
}

QString AgentModeOnboardingView::primaryButtonTitle() const
{
    return Onboarding::primaryButtonTitle(m_selected, recommendedAgentModel(), m_state.models.downloadedModels());
}

void AgentModeOnboardingView::select(AgentOption option)
{
    m_selected = option;
    QMetaObject::invokeMethod(this, &AgentModeOnboardingView::rebuild, Qt::QueuedConnection);
}

void AgentModeOnboardingView::rebuild()
{
    if (m_body) {
        layout()->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    auto* outer = new QVBoxLayout(m_body);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(m_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 8);
    column->setSpacing(12);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    const QColor accent = Color::accent();
    column->addWidget(W::symbol(QStringLiteral("brain"), accent, 28, m_body), 0, Qt::AlignHCenter);
    auto* title = W::text(QStringLiteral("Agent Mode"), Theme::font(22, QFont::Bold, Theme::FontDesign::Rounded), Theme::themeTextPrimary(), m_body);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* sub = W::text(QStringLiteral("Voice commands, text transformation, and system controls"), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), m_body);
    sub->setAlignment(Qt::AlignCenter);
    column->addWidget(sub);

    const RamVerdict verdict = ramVerdict(m_ramGB);
    const QColor tone = verdict.good ? W::green() : W::orange();
    auto* memory = new Card(m_body, W::withAlpha(tone, 0.1));
    auto* memRow = new QHBoxLayout(memory);
    memRow->setContentsMargins(16, 12, 16, 12);
    memRow->setSpacing(12);
    memRow->addWidget(W::symbol(QStringLiteral("memorychip"), tone, 16, memory));
    auto* memTexts = new QVBoxLayout;
    auto* ram = W::text(QStringLiteral("Your computer: %1GB RAM").arg(m_ramGB), Theme::font(13, QFont::DemiBold), Theme::themeTextPrimary(), memory);
    ram->setObjectName(QStringLiteral("ram"));
    memTexts->addWidget(ram);
    auto* rating = W::text(verdict.rating, Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), memory);
    rating->setObjectName(QStringLiteral("rating"));
    memTexts->addWidget(rating);
    memRow->addLayout(memTexts, 1);
    column->addWidget(memory);

    const auto model = recommendedAgentModel();
    const QString localSubtitle = model ? QStringLiteral("%1 • %2 download").arg(model->name, byteCount(model->size)) : QStringLiteral("Requires LLM model download");
    ChoiceCard* local = optionCard(QStringLiteral("On-Device AI (llama.cpp)"), localSubtitle, QStringLiteral("cpu"), accent, m_selected == AgentOption::onDeviceMLX,
                                    m_ramGB >= 16 ? QStringLiteral("Recommended") : QString(),
                                    m_ramGB < 16 ? QStringLiteral("May slow down systems with less than 16GB RAM") : QString(), m_body);
    local->setObjectName(QStringLiteral("option:local"));
    connect(local, &QAbstractButton::clicked, this, [this] { select(AgentOption::onDeviceMLX); });
    column->addWidget(local);
    ChoiceCard* skip = optionCard(QStringLiteral("Skip for Now"), QStringLiteral("You can enable Agent Mode later in Settings"), QStringLiteral("clock"),
                                   QColor(Qt::gray), m_selected == AgentOption::skipForNow, QString(), QString(), m_body);
    skip->setObjectName(QStringLiteral("option:skip"));
    connect(skip, &QAbstractButton::clicked, this, [this] { select(AgentOption::skipForNow); });
    column->addWidget(skip);
    auto* note = new QHBoxLayout;
    note->addWidget(W::symbol(QStringLiteral("info.circle"), Theme::themeTextTertiary(), 11, m_body));
    note->addWidget(W::text(QStringLiteral("You can delete downloaded models anytime from Settings → Models"), Theme::font(11, QFont::Normal), Theme::themeTextTertiary(), m_body), 1);
    column->addLayout(note);
    if (m_downloadError) {
        auto* banner = new Card(m_body, W::withAlpha(W::orange(), 0.1), QColor(), 8);
        auto* brow = new QHBoxLayout(banner);
        brow->setContentsMargins(12, 12, 12, 12);
        brow->addWidget(W::symbol(QStringLiteral("exclamationmark.triangle.fill"), W::orange(), 12, banner));
        auto* text = W::text(*m_downloadError, Theme::font(11, QFont::Normal), W::orange(), banner);
        text->setObjectName(QStringLiteral("downloadError"));
        brow->addWidget(text, 1);
        column->addWidget(banner);
    }
    column->addStretch();
    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(24, 12, 24, 16);
    footer->setSpacing(8);
    outer->addLayout(footer);
    auto* main = new StyledButton(m_isDownloading ? QStringLiteral("Downloading Model...") : primaryButtonTitle(), PrimaryButtonStyle{}, m_body);
    main->setObjectName(QStringLiteral("primary"));
    main->setEnabled(!m_isDownloading);
    connect(main, &QPushButton::clicked, this, &AgentModeOnboardingView::continueWithSelection);
    footer->addWidget(main);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), m_body);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setFlat(true);
    connect(cancel, &QPushButton::clicked, this, &AgentModeOnboardingView::cancelAgentOnboarding);
    footer->addWidget(cancel, 0, Qt::AlignHCenter);
    layout()->addWidget(m_body);

    // As tall as the choices and their buttons need (within the screen), so none is cut off.
    const int needed = column->totalHeightForWidth(width()) + footer->sizeHint().height();
    int limit = 900;
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        limit = screen->availableGeometry().height() - 48;
    const int tallest = std::max(minimumHeight(), limit);
    resize(width(), std::clamp(needed, minimumHeight(), tallest));
    // The count above is made before the widgets are shown; where the list still scrolls once
    // it is laid out, the sheet grows by what does not show, as far as the screen allows.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, m_body, [this, tallest](int, int hidden) {
        if (hidden > 0 && height() < tallest)
            resize(width(), std::min(height() + hidden, tallest));
    });
}

void AgentModeOnboardingView::continueWithSelection()
{
    if (m_isDownloading)
        return;
    m_state.models.settingsStore().set(Settings::hasShownAgentOnboarding, true);
    if (m_selected == AgentOption::skipForNow) {
        accept();
        return;
    }
    const auto model = recommendedAgentModel();
    if (!model) {
        m_downloadError = QStringLiteral("No suitable AI model found for your system. Please try again later.");
        rebuild();
        return;
    }
    if (m_state.models.downloadedModels().contains(model->id)) {
        enableWith(model->id);
        return;
    }
    m_isDownloading = true;
    m_downloadError.reset();
    rebuild();
    downloadRecommendedModel(*model);
}

void AgentModeOnboardingView::downloadRecommendedModel(const ModelDefinition& model)
{
    QPointer<AgentModeOnboardingView> self(this);
    const QString id = model.id;
    m_state.downloads.downloadModelWithDependencies(id, [self, id] {
        QTimer::singleShot(settleDelayMs, [self, id] {
            // A sheet cancelled (or gone) meanwhile writes nothing and resumes nothing.
            if (!self || self->m_cancelled)
                return;
            self->m_isDownloading = false;
            if (self->m_state.models.downloadedModels().contains(id)) {
                self->enableWith(id);
                return;
            }
            self->m_downloadError = QStringLiteral("Failed to download model. Please check your internet connection and try again.");
            self->rebuild();
        });
    });
}

void AgentModeOnboardingView::enableWith(const QString& modelId)
{
    SettingsStore& settings = m_state.models.settingsStore();
    settings.set(Settings::useAppleIntelligenceForAgent, false);
    m_state.models.setSelectedLLMModel(modelId);
    DictationControl* control = &m_state.control;
    accept();
    // The resume outlives the sheet: it runs on the download coordinator, which the app state owns.
    QTimer::singleShot(resumeDelayMs, &m_state.downloads, [control] { control->agentOnboardingFinished(); });
}

void AgentModeOnboardingView::cancelAgentOnboarding()
{
    m_cancelled = true;
    m_state.models.settingsStore().set(Settings::hasShownAgentOnboarding, true);
    // The waiting agent start is dropped: nothing records after a cancel.
    m_state.control.agentOnboardingCancelled();
    reject();
}

#include "moc_AgentModeOnboardingView.cpp"
