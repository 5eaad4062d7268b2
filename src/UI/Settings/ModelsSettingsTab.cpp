#include "UI/Settings/ModelsSettingsTab.h"

#include "State/ModelSelection.h"
#include "State/Notices.h"
#include "State/WindowState.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Models/ModelManager.h"
#include "Platform/SettingsStore.h"
#include "Models/SettingsTable.h"
#include "UI/Kit/ModelScreenRules.h"
#include "Assistant/SettingsTable.h"
#include "TextProcessing/SettingsTable.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>

namespace {

QString categoryLabel(ModelCategory category)
{
    return category == ModelCategory::llm ? QStringLiteral("LLM (Agent & Auto-Complete)") : ModelCategoryInfo::rawValue(category);
}

ModelManager& modelStore(const SettingsState& state) { return state.modelManager() ? *state.modelManager() : ModelManager::shared(); }
}

// ---- DownloadedModelRow -------------------------------------------------------------------------

DownloadedModelRow::DownloadedModelRow(const ModelDefinition& model, SettingsStore& settings, std::function<void(const QString&)> remove,
                                       QWidget* parent)
    : QWidget(parent), m_model(model), m_remove(std::move(remove))
{
    setObjectName(QStringLiteral("downloadedModel:") + model.id);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 2, 0, 2);
    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    text->addWidget(ScreenWidgets::text(model.name, Theme::font(13, QFont::Medium), Theme::themeTextPrimary(), this));
    auto* details = new QHBoxLayout;
    details->setSpacing(8);
    const QColor accent = Color::accent(settings);
    QLabel* badge = ScreenWidgets::text(ModelCategoryInfo::rawValue(model.category).toUpper(), Theme::font(9, QFont::DemiBold), accent, this);
    badge->setObjectName(QStringLiteral("categoryBadge"));
    badge->setContentsMargins(6, 2, 6, 2);
    badge->setStyleSheet(QStringLiteral("background-color: rgba(%1, %2, %3, 38); border-radius: 4px;")
                             .arg(accent.red())
                             .arg(accent.green())
                             .arg(accent.blue()));
    details->addWidget(badge);
    details->addWidget(ScreenWidgets::text(ModelsSettingsTab::sizeText(model.size), Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), this));
    details->addStretch();
    text->addLayout(details);
    line->addLayout(text);
    line->addStretch();

    m_busy = ScreenWidgets::text(QString::fromUtf8("\u22EF"), Theme::font(13, QFont::Normal), Theme::themeTextSecondary(), this);
    m_busy->setObjectName(QStringLiteral("deleting"));
    m_busy->setToolTip(QStringLiteral("Deleting…"));
    m_busy->hide();
    line->addWidget(m_busy);
    m_delete = new QToolButton(this);
    m_delete->setObjectName(QStringLiteral("deleteModel"));
    m_delete->setAutoRaise(true);
    m_delete->setIcon(Icons::symbol(QStringLiteral("trash"), Theme::themeWarning()));
    m_delete->setCursor(Qt::PointingHandCursor);
    m_delete->setGraphicsEffect(new QGraphicsOpacityEffect(m_delete));
    connect(m_delete, &QToolButton::clicked, this, &DownloadedModelRow::askToDelete);
    line->addWidget(m_delete);
    refreshButton();
}

void DownloadedModelRow::setActive(bool active)
{
    m_active = active;
    refreshButton();
}

void DownloadedModelRow::refreshButton()
{
    m_delete->setVisible(!m_isDeleting);
    m_busy->setVisible(m_isDeleting);
    m_delete->setEnabled(!m_isDeleting && !m_active);
    static_cast<QGraphicsOpacityEffect*>(m_delete->graphicsEffect())->setOpacity(m_active ? 0.4 : 1.0);
    m_delete->setToolTip(m_active ? QStringLiteral("Cannot delete active model") : QStringLiteral("Delete model"));
}

void DownloadedModelRow::askToDelete()
{
    if (m_isDeleting || m_active)
        return;
    m_showDeleteConfirmation = true;
    if (!m_confirmation) {
        const QString title = QStringLiteral("Delete ") + m_model.name + QLatin1Char('?');
        m_confirmation = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
        m_confirmation->setInformativeText(QStringLiteral("This will free up ") + ModelsSettingsTab::sizeText(m_model.size)
                                           + QStringLiteral(" of disk space. You can re-download the model later if needed."));
        m_confirmation->setObjectName(QStringLiteral("deleteConfirmation"));
        QPushButton* remove = m_confirmation->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
        m_confirmation->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        connect(m_confirmation, &QMessageBox::finished, this, [this, remove] {
            if (!m_showDeleteConfirmation)
                return;
            if (m_confirmation->clickedButton() == remove)
                confirmDelete();
            else
                cancelDelete();
        });
    }
    m_confirmation->open();
}

void DownloadedModelRow::cancelDelete()
{
    m_showDeleteConfirmation = false;
    if (m_confirmation && m_confirmation->isVisible())
        m_confirmation->hide();
}

void DownloadedModelRow::confirmDelete()
{
    cancelDelete();
    if (m_isDeleting)
        return;
    m_isDeleting = true;
    refreshButton();
    // The deletion and what follows it run even when the row has gone meanwhile.
    QPointer<DownloadedModelRow> self(this);
    const QString id = m_model.id;
    QTimer::singleShot(0, qApp, [self, id, remove = m_remove] {
        if (remove)
            remove(id);
        if (self) {
            self->m_isDeleting = false;
            self->refreshButton();
        }
    });
}

// ---- ModelsSettingsTab --------------------------------------------------------------------------

ModelsSettingsTab::Dependencies ModelsSettingsTab::systemStore(const SettingsState& state)
{
    Dependencies s;
    const SettingsState app = state;
    s.totalDiskUsage = [app] { return modelStore(app).totalDiskUsage(); };
    s.deleteModel = [app](const QString& id) { return modelStore(app).deleteModel(id); };
    s.systemModelAvailable = false;
    return s;
}

bool ModelsSettingsTab::isActive(const ModelDefinition& model, const QString& stt, const QString& tts, const QString& voiceClone,
                                 const QString& llm)
{
    switch (model.category) {
    case ModelCategory::stt: return model.id == stt;
    case ModelCategory::tts: return model.id == tts;
    case ModelCategory::voiceClone: return model.id == voiceClone;
    case ModelCategory::llm: return model.id == llm;
    }
    return false;
}

QList<ModelDefinition> ModelsSettingsTab::downloadedEntries(const QSet<QString>& downloaded,
                                                            const std::function<std::optional<ModelDefinition>(const QString&)>& find)
{
    QStringList ids(downloaded.begin(), downloaded.end());
    std::sort(ids.begin(), ids.end());
    QList<ModelDefinition> out;
    for (const QString& id : ids)
        if (auto entry = find(id))
            out << *entry;
    return out;
}

QList<ModelDefinition> ModelsSettingsTab::pickerOptions(ModelCategory category, const QList<ModelDefinition>& visible)
{
    QList<ModelDefinition> out;
    for (const ModelDefinition& m : visible)
        if (m.category == category && (category != ModelCategory::llm || m.mlxModelId || m.ggufFilename))
            out << m;
    return out;
}

QString ModelsSettingsTab::optionText(const ModelDefinition& model, bool marksDownloads, bool downloaded)
{
    if (!downloaded && !model.isAvailableForDownload())
        return model.name + QStringLiteral(" \u2014 ") + ModelScreenRules::unavailableLabel();
    if (marksDownloads && !downloaded)
        return model.name + QStringLiteral(" (not downloaded)");
    return model.name;
}

QString ModelsSettingsTab::fillerWordsCaption()
{
    return QStringLiteral("Removes um, uh, ah, er, \"you know\", etc. from transcripts and subtitles");
}

QString ModelsSettingsTab::localProviderName() { return QStringLiteral("On-Device (llama.cpp)"); }

QString ModelsSettingsTab::providerFooter(bool useSystemModel)
{
    return useSystemModel ? QStringLiteral("The system language model uses system AI. The LLM model above is still used for auto-complete.")
                          : QStringLiteral("Agent mode uses the LLM model selected above. The system language model is not available on Linux.");
}

QString ModelsSettingsTab::sizeText(qint64 bytes) { return ModelScreenRules::fileSize(bytes); }

QString ModelsSettingsTab::memoryTiers(const QList<ModelDefinition>& llms)
{
    // "E4B (18GB+), E2B (8GB+), or 12B (24GB+)": the chat models of the catalogue, the
    // recommended one first, with the memory the catalogue asks for.
    QStringList tiers;
    for (const ModelDefinition& m : llms) {
        if (m.isHidden || !m.minRAMGB || !m.name.startsWith(QLatin1String("Gemma 4 ")))
            continue;
        const QString tier = m.name.section(QLatin1Char(' '), 2, 2) + QStringLiteral(" (%1GB+)").arg(*m.minRAMGB);
        m.isDefault ? tiers.prepend(tier) : tiers.append(tier);
    }
    if (tiers.size() > 1)
        tiers.last().prepend(QStringLiteral("or "));
    return tiers.join(QStringLiteral(", "));
}

ModelsSettingsTab::ModelsSettingsTab(const SettingsContext& context, QWidget* parent)
    : ModelsSettingsTab(context, systemStore(context.state), parent)
{
}

ModelsSettingsTab::ModelsSettingsTab(const SettingsContext& context, Dependencies store, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Models"), parent), m_state(context.state), m_store(std::move(store))
{
    const SettingsState state = m_state;
    SettingsStore* store_ = &settings();

    QVBoxLayout* active = section(QStringLiteral("Active Models"));
    for (ModelCategory category : ModelCategoryInfo::allCases()) {
        // The name over its picker, which has the section's width: its longest choice,
        // "... (not downloaded)" included, shows whole. The language model's description below.
        QLabel* name = ScreenWidgets::text(categoryLabel(category), Theme::font(13, QFont::Normal), Theme::themeTextPrimary(), active->parentWidget());
        active->addWidget(name);
        auto* combo = new QComboBox(active->parentWidget());
        combo->setObjectName(QStringLiteral("picker:") + ModelCategoryInfo::rawValue(category));
        combo->setAccessibleName(categoryLabel(category));
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(16);
        combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        active->addWidget(combo);
        if (category == ModelCategory::llm) {
            m_llmDescription = ScreenWidgets::text(QString(), Theme::font(11, QFont::Normal), Theme::themeTextSecondary(), active->parentWidget());
            m_llmDescription->setObjectName(QStringLiteral("llmDescription"));
            m_llmDescription->setWordWrap(true);
            active->addWidget(m_llmDescription);
        }
        m_pickers.insert(category, combo);
        connect(combo, &QComboBox::activated, this, [this, combo, category](int index) {
            const QString id = combo->itemData(index).toString();
            switch (category) {
            case ModelCategory::stt: m_state.modelSelection().setSelectedSTTModel(id); break;
            case ModelCategory::tts: m_state.modelSelection().setSelectedTTSModel(id); break;
            case ModelCategory::voiceClone: m_state.modelSelection().setSelectedVoiceCloneModel(id); break;
            case ModelCategory::llm: m_state.modelSelection().setSelectedLLMModel(id); break;
            }
        });
        rebuildPicker(category);
    }
    caption(active, QStringLiteral("One model powers AI Summarization, Canvas AI, Auto-Complete, and Agent mode. Choose the Gemma 4 tier that fits "
                                   "your computer's RAM: %1.")
                        .arg(memoryTiers(ModelDefinition::models(ModelCategory::llm, &m_state.modelSelection().settingsStore()))));
    refreshLLMDescription();
    connect(store_, &SettingsStore::changed, this, [this](const QString& key) {
        static const QMap<QString, ModelCategory> keys{{Settings::selectedSTTModel.key, ModelCategory::stt},
                                                       {Settings::selectedTTSModel.key, ModelCategory::tts},
                                                       {Settings::selectedVoiceCloneModel.key, ModelCategory::voiceClone},
                                                       {Settings::selectedLLMModel.key, ModelCategory::llm}};
        const auto it = keys.find(key);
        if (it == keys.end())
            return;
        rebuildPicker(*it);
        if (*it == ModelCategory::llm)
            refreshLLMDescription();
        refreshActive();
    });

    QVBoxLayout* transcription = section(QStringLiteral("Transcription"));
    toggle(transcription, QStringLiteral("Remove filler words"), Settings::removeFillerWords);
    QLabel* filler = caption(transcription, fillerWordsCaption());
    filler->setObjectName(QStringLiteral("fillerWordsCaption"));
    filler->setAlignment(Qt::AlignRight);
    follow(Settings::removeFillerWords, filler, [filler, store_] { filler->setVisible(store_->value(Settings::removeFillerWords)); });

    QVBoxLayout* agent = section(QStringLiteral("Agent Mode"));
    QList<QPair<QString, QString>> providers{{localProviderName(), QStringLiteral("false")}};
    if (m_store.systemModelAvailable)
        providers.append({QStringLiteral("System Language Model"), QStringLiteral("true")});
    auto* provider = new QComboBox(agent->parentWidget());
    provider->setObjectName(Settings::useAppleIntelligenceForAgent.key);
    provider->setAccessibleName(QStringLiteral("Agent Mode AI Provider"));
    for (const auto& [label, value] : providers)
        provider->addItem(label, value == QLatin1String("true"));
    QHBoxLayout* providerRow = SettingsForm::row(agent, QStringLiteral("Agent Mode AI Provider"));
    if (auto* label = qobject_cast<QLabel*>(providerRow->itemAt(0)->widget()))
        label->setWordWrap(false);
    providerRow->addWidget(provider);
    QLabel* footer = caption(agent, QString());
    footer->setObjectName(QStringLiteral("providerFooter"));
    follow(Settings::useAppleIntelligenceForAgent, provider, [provider, footer, store_] {
        const bool on = store_->value(Settings::useAppleIntelligenceForAgent);
        const QSignalBlocker block(provider);
        provider->setCurrentIndex(indexOfData(provider, on)); // a stored true with no such option shows nothing
        footer->setText(providerFooter(on));
    });
    connect(provider, &QComboBox::activated, this, [provider, store_](int i) { store_->set(Settings::useAppleIntelligenceForAgent, provider->itemData(i).toBool()); });
    // A change to true on a system without its own language model is set back at once (only on a
    // change: a value stored before the tab opened stays).
    const bool available = m_store.systemModelAvailable;
    connect(store_, &SettingsStore::changed, this, [store_, available](const QString& key) {
        if (key == Settings::useAppleIntelligenceForAgent.key && !available && store_->value(Settings::useAppleIntelligenceForAgent))
            store_->set(Settings::useAppleIntelligenceForAgent, false);
    });

    QVBoxLayout* storage = section(QStringLiteral("Storage"));
    m_storageUsed = valueRow(storage, QStringLiteral("Storage Used"), QString());
    m_modelCount = valueRow(storage, QStringLiteral("Models Downloaded"), QString());
    auto* manage = new QPushButton(QStringLiteral("Manage Models..."), storage->parentWidget());
    manage->setObjectName(QStringLiteral("manageModels"));
    connect(manage, &QPushButton::clicked, this, [state] { state.windowState().setShowModelDownload(true); });
    storage->addWidget(manage, 0, Qt::AlignLeft);

    m_downloadedList = section(QStringLiteral("Downloaded Models"));
    m_downloadedCard = m_downloadedList->parentWidget();
    m_downloadedCard->setObjectName(QStringLiteral("downloadedModels"));
    const int cardIndex = body()->layout()->indexOf(m_downloadedCard);
    m_downloadedHeader = body()->layout()->itemAt(cardIndex - 1)->widget();
    auto* rowsHolder = new QWidget(m_downloadedCard);
    auto* rowsColumn = new QVBoxLayout(rowsHolder);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(8);
    m_downloadedList->addWidget(rowsHolder);
    caption(m_downloadedList, QStringLiteral("Delete models you no longer need to free up disk space."));
    m_downloadedList = rowsColumn;
    finish();

    refreshStorage();
    refreshDownloadedList();
    connect(&state.modelSelection(), &ModelSelection::downloadedModelsChanged, this, [this] {
        for (ModelCategory c : {ModelCategory::stt, ModelCategory::llm})
            rebuildPicker(c);
        refreshStorage();
        refreshDownloadedList();
    });
}

QString ModelsSettingsTab::selectionOf(ModelCategory category) const
{
    switch (category) {
    case ModelCategory::stt: return m_state.modelSelection().selectedSTTModel();
    case ModelCategory::tts: return m_state.modelSelection().selectedTTSModel();
    case ModelCategory::voiceClone: return m_state.modelSelection().selectedVoiceCloneModel();
    case ModelCategory::llm: return m_state.modelSelection().selectedLLMModel();
    }
    return {};
}

void ModelsSettingsTab::rebuildPicker(ModelCategory category)
{
    QComboBox* combo = m_pickers.value(category);
    const QSignalBlocker block(combo);
    combo->clear();
    const bool marks = category == ModelCategory::stt || category == ModelCategory::llm;
    const QSet<QString> downloaded = m_state.modelSelection().downloadedModels();
    for (const ModelDefinition& m : pickerOptions(category, ModelDefinition::visibleModels(&settings()))) {
        combo->addItem(optionText(m, marks, downloaded.contains(m.id)), m.id);
        if (!m.isAvailableForDownload())
            combo->setItemData(combo->count() - 1, ModelManager::notAvailableText(), Qt::ToolTipRole);
    }
    // A selection that is none of the options shows nothing; a category without models says so.
    combo->setPlaceholderText(combo->count() ? QString() : QStringLiteral("No models available"));
    combo->setCurrentIndex(indexOfData(combo, selectionOf(category)));
}

void ModelsSettingsTab::refreshLLMDescription()
{
    const QString selected = m_state.modelSelection().selectedLLMModel();
    QString text;
    for (const ModelDefinition& m : pickerOptions(ModelCategory::llm, ModelDefinition::visibleModels(&settings())))
        if (m.id == selected) {
            text = m.description;
            break;
        }
    m_llmDescription->setText(text);
    m_llmDescription->setVisible(!text.isEmpty());
}

void ModelsSettingsTab::refreshStorage()
{
    m_storageUsed->setText(sizeText(m_store.totalDiskUsage ? m_store.totalDiskUsage() : 0));
    m_modelCount->setText(QString::number(m_state.modelSelection().downloadedModels().size()));
}

void ModelsSettingsTab::showEvent(QShowEvent* event)
{
    SettingsForm::showEvent(event);
    refreshStorage(); // not cached: the folders may have changed since
}

QList<DownloadedModelRow*> ModelsSettingsTab::rows() const
{
    QList<DownloadedModelRow*> out;
    for (int i = 0; i < m_downloadedList->count(); ++i)
        if (auto* row = qobject_cast<DownloadedModelRow*>(m_downloadedList->itemAt(i)->widget()))
            out << row;
    return out;
}

void ModelsSettingsTab::refreshDownloadedList()
{
    const QList<ModelDefinition> entries =
        downloadedEntries(m_state.modelSelection().downloadedModels(), [this](const QString& id) { return ModelDefinition::find(id, &settings()); });
    // Rows stay while their id is listed, so a deletion in progress keeps its row.
    QMap<QString, DownloadedModelRow*> kept;
    for (DownloadedModelRow* row : rows())
        m_downloadedList->removeWidget(row);
    const SettingsState state = m_state;
    const auto deleter = m_store.deleteModel;
    for (const ModelDefinition& m : entries) {
        DownloadedModelRow* row = m_rows.take(m.id);
        if (!row)
            row = new DownloadedModelRow(m, settings(), [state, deleter, name = m.name](const QString& id) {
                // A failed removal says why, as the Models screen does; the model stays listed.
                if (deleter)
                    if (const auto removed = deleter(id); !removed)
                        state.notices().showErrorToast(ModelScreenRules::deleteFailedMessage(name, removed.error()), std::nullopt, 6);
                state.refreshDownloadedModels();
            }, m_downloadedList->parentWidget());
        m_downloadedList->addWidget(row);
        row->show();
        kept.insert(m.id, row);
    }
    for (DownloadedModelRow* gone : std::as_const(m_rows)) {
        gone->hide();
        gone->deleteLater();
    }
    m_rows = kept;
    const bool any = !m_state.modelSelection().downloadedModels().isEmpty();
    m_downloadedHeader->setVisible(any);
    m_downloadedCard->setVisible(any);
    refreshActive();
}

void ModelsSettingsTab::refreshActive()
{
    const QString stt = m_state.modelSelection().selectedSTTModel(), tts = m_state.modelSelection().selectedTTSModel(), clone = m_state.modelSelection().selectedVoiceCloneModel(),
                  llm = m_state.modelSelection().selectedLLMModel();
    for (DownloadedModelRow* row : std::as_const(m_rows))
        row->setActive(isActive(row->model(), stt, tts, clone, llm));
}

#include "moc_ModelsSettingsTab.cpp"
