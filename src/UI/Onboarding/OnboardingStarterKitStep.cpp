#include "UI/Onboarding/OnboardingView.h"
#include "UI/Onboarding/OnboardingPieces.h"

using namespace Onboarding;
using namespace OnboardingPieces;
namespace W = ScreenWidgets;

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
