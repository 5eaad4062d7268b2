#include "UI/Settings/InlineLLMDownloadRow.h"

#include "State/ModelSelection.h"
#include "Base/Icons.h"
#include "Base/Theme.h"
#include "Models/ModelManager.h"
#include "Platform/SettingsStore.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QHBoxLayout>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QLabel* small(const QString& text, const QColor& color, QWidget* parent, bool mono = false)
{
    QLabel* l = ScreenWidgets::text(text, Theme::font(11, QFont::Normal, mono ? Theme::FontDesign::Monospaced : Theme::FontDesign::Default),
                                    color, parent);
    l->setWordWrap(!mono);
    return l;
}
QPushButton* smallButton(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setFont(Theme::font(11, QFont::Normal));
    return b;
}
}

InlineLLMDownloadRow::InlineLLMDownloadRow(SettingsState state, SettingsStore& settings, ModelManager& models,
                                           std::function<void(SettingsTab)> selectTab, QWidget* parent)
    : QWidget(parent), m_state(state), m_settings(settings), m_models(models), m_selectTab(std::move(selectTab))
{
    setObjectName(QStringLiteral("inlineLLMDownloadRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_stateBlock = new QWidget(this);
    column->addWidget(m_stateBlock);

    auto* pickerRow = new QHBoxLayout;
    pickerRow->addWidget(ScreenWidgets::text(QStringLiteral("LLM Model"), Theme::font(13, QFont::Normal), Theme::themeTextPrimary(), this));
    pickerRow->addStretch();
    m_picker = new QComboBox(this);
    m_picker->setObjectName(QStringLiteral("selectedLLMModel"));
    m_picker->setAccessibleName(QStringLiteral("LLM Model"));
    pickerRow->addWidget(m_picker);
    column->addLayout(pickerRow);
    connect(m_picker, &QComboBox::activated, this, [this](int index) { m_state.modelSelection().setSelectedLLMModel(m_picker->itemData(index).toString()); });

    // The system language model has no Linux form: nothing stands in while the model is missing.
    column->addWidget(small(QStringLiteral("Auto-complete uses the LLM you select here. The system language model is not available on "
                                           "Linux, so auto-complete has no fallback while this model is missing."),
                            Theme::themeTextSecondary(), this));

    auto* manage = new QToolButton(this);
    manage->setObjectName(QStringLiteral("Manage all downloaded models"));
    manage->setAutoRaise(true);
    manage->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    manage->setIcon(Icons::symbol(QStringLiteral("tray.full.fill"), Theme::themeTextSecondary()));
    manage->setText(QStringLiteral("Manage all downloaded models  \u203a"));
    manage->setFont(Theme::font(11, QFont::Normal));
    connect(manage, &QToolButton::clicked, this, [this] {
        if (m_selectTab)
            m_selectTab(SettingsTab::models);
    });
    column->addWidget(manage, 0, Qt::AlignLeft);

    onChanges(this, {{m_state.modelSelection(), &ModelSelection::selectedLLMModelChanged}, {m_state.modelSelection(), &ModelSelection::downloadedModelsChanged}}, [this] { rebuild(); });
    connect(&m_models, &ModelManager::activeDownloadsChanged, this, &InlineLLMDownloadRow::rebuild);
    connect(&m_models, &ModelManager::downloadLogsChanged, this, &InlineLLMDownloadRow::rebuild);
    rebuild();
}

QList<ModelDefinition> InlineLLMDownloadRow::listedModels(const SettingsStore* settings)
{
    QList<ModelDefinition> out;
    for (const ModelDefinition& m : ModelDefinition::models(ModelCategory::llm, settings))
        if (!m.isHidden && (m.mlxModelId || m.ggufFilename))
            out << m;
    return out;
}

QString InlineLLMDownloadRow::sizeText(qint64 bytes)
{
    const double gb = double(bytes) / 1'000'000'000.0;
    if (gb >= 1)
        return QString::asprintf("%.1f GB", gb);
    return QString::asprintf("%.0f MB", double(bytes) / 1'000'000.0);
}

int InlineLLMDownloadRow::percent(qint64 done, qint64 total)
{
    if (total < 1)
        return 0;
    return int(double(done) / double(total) * 100.0);
}

bool InlineLLMDownloadRow::hasPartialDownload(const ModelManager& models, const QString& modelId, const SettingsStore* settings)
{
    const auto entry = ModelDefinition::find(modelId, settings);
    if (!entry)
        return false;
    if (entry->ggufFilename) {
        // What this system's downloader leaves: "<file>.part" until the file is whole.
        const QString folder = models.modelFolder(modelId);
        if (!QFileInfo(folder).isDir())
            return false;
        QDirIterator it(folder, {QStringLiteral("*.part")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        return it.hasNext();
    }
    if (!entry->mlxModelId)
        return false;
    QString repo = *entry->mlxModelId;
    repo.replace(QStringLiteral("mlx-community/"), QString());
    const QDir folder(models.mlxCacheDirectory() + QLatin1Char('/') + repo + QStringLiteral("/.cache/huggingface/download"));
    if (!folder.exists() || !folder.isReadable())
        return false;
    for (const QString& name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (name.endsWith(QLatin1String(".incomplete")))
            return true;
    return false;
}

QString InlineLLMDownloadRow::optionText(const ModelDefinition& model, bool downloaded, bool downloading)
{
    const QString mark = downloaded ? QStringLiteral("\u2713") : downloading ? QStringLiteral("\u21e3") : QStringLiteral("\u25cb");
    return mark + QLatin1Char(' ') + model.name + QStringLiteral(" (") + sizeText(model.size) + QLatin1Char(')');
}

void InlineLLMDownloadRow::rebuild()
{
    const QList<ModelDefinition> listed = listedModels(&m_settings);
    const QSet<QString> downloaded = m_state.modelSelection().downloadedModels();
    const auto active = m_models.activeDownloads();
    const QString selected = m_state.modelSelection().selectedLLMModel();
    std::optional<ModelDefinition> chosen;
    {
        const QSignalBlocker block(m_picker);
        m_picker->clear();
        for (const ModelDefinition& m : listed) {
            m_picker->addItem(optionText(m, downloaded.contains(m.id), active.contains(m.id)), m.id);
            if (!chosen && m.id == selected)
                chosen = m;
        }
        m_picker->setCurrentIndex(chosen ? m_picker->findData(chosen->id) : -1);
    }

    // The old block goes once its event (perhaps a click of its own button) has finished.
    QWidget* old = m_stateBlock;
    m_stateBlock = new QWidget(this);
    m_stateBlock->setObjectName(QStringLiteral("llmStateBlock"));
    auto* column = new QVBoxLayout(m_stateBlock);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (chosen)
        buildState(column, *chosen);
    else {
        auto* line = new QHBoxLayout;
        line->addWidget(ScreenWidgets::symbol(QStringLiteral("info.circle"), Theme::themeTextSecondary(), 14, m_stateBlock));
        line->addWidget(small(QStringLiteral("No LLM model selected"), Theme::themeTextSecondary(), m_stateBlock));
        line->addStretch();
        column->addLayout(line);
    }
    static_cast<QVBoxLayout*>(layout())->replaceWidget(old, m_stateBlock);
    old->hide();
    old->deleteLater();
}

void InlineLLMDownloadRow::buildState(QVBoxLayout* column, const ModelDefinition& model)
{
    QWidget* host = m_stateBlock;
    const bool downloaded = m_state.modelSelection().downloadedModels().contains(model.id);
    const auto active = m_models.activeDownloads();
    const bool downloading = active.contains(model.id);

    auto* head = new QHBoxLayout;
    const QString symbol = downloaded ? QStringLiteral("checkmark.circle.fill")
                                      : downloading ? QStringLiteral("arrow.down.circle") : QStringLiteral("exclamationmark.triangle.fill");
    const QColor tint = downloaded ? ScreenWidgets::green() : downloading ? Color::accent(m_settings) : ScreenWidgets::orange();
    head->addWidget(ScreenWidgets::symbol(symbol, tint, 20, host));
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    names->addWidget(ScreenWidgets::text(model.name, Theme::font(13, QFont::Medium), Theme::themeTextPrimary(), host));
    names->addWidget(small(sizeText(model.size) + QStringLiteral(" \u2022 ") + model.license.value_or(QStringLiteral("\u2014")),
                           Theme::themeTextSecondary(), host));
    head->addLayout(names, 1);
    column->addLayout(head);

    const QString id = model.id;
    if (downloading) {
        const ModelManager::DownloadTask task = active.value(id);
        const int pct = percent(task.bytesDownloaded, task.totalBytes);
        auto* barLine = new QHBoxLayout;
        auto* bar = new QProgressBar(host);
        bar->setObjectName(QStringLiteral("llmDownloadProgress"));
        bar->setRange(0, 1000);
        bar->setValue(task.totalBytes < 1 ? 0 : int(double(task.bytesDownloaded) / double(task.totalBytes) * 1000.0));
        bar->setTextVisible(false);
        bar->setMaximumHeight(8);
        barLine->addWidget(bar, 1);
        barLine->addWidget(small(QString::asprintf("%lld", qlonglong(pct)) + QLatin1Char('%'), Theme::themeTextSecondary(), host, true));
        column->addLayout(barLine);
        auto* line = new QHBoxLayout;
        line->addWidget(small(sizeText(task.bytesDownloaded) + QStringLiteral(" of ") + sizeText(task.totalBytes), Theme::themeTextSecondary(),
                              host, true));
        line->addStretch();
        QPushButton* restart = smallButton(QStringLiteral("Restart"), host);
        QPushButton* cancel = smallButton(QStringLiteral("Cancel"), host);
        ModelManager* models = &m_models;
        connect(restart, &QPushButton::clicked, this, [models, id] {
            models->cancelDownload(id);
            models->startDownload(id, true);
        });
        connect(cancel, &QPushButton::clicked, this, [models, id] { models->cancelDownload(id); });
        line->addWidget(restart);
        line->addWidget(cancel);
        column->addLayout(line);
        if (task.status == ModelManager::DownloadTask::DownloadStatus::failed && task.error)
            column->addWidget(small(task.error->description, Theme::themeError(), host));
        buildLog(column, id);
        return;
    }
    if (downloaded) {
        if (hasPartialDownload(m_models, id, &m_settings)) {
            column->addWidget(small(QStringLiteral("A partial download was detected from a previous attempt. Restart to clean it up."),
                                    ScreenWidgets::orange(), host));
            QPushButton* again = smallButton(QStringLiteral("Restart Download"), host);
            ModelManager* models = &m_models;
            connect(again, &QPushButton::clicked, this, [models, id] { models->startDownload(id, true); });
            column->addWidget(again, 0, Qt::AlignLeft);
        }
        return;
    }
    if (!model.ggufFilename) {
        // An MLX-only entry: its runtime does not exist on this system.
        column->addWidget(small(QStringLiteral("Not available on Linux"), ScreenWidgets::orange(), host));
        return;
    }
    column->addWidget(small(QStringLiteral("Not downloaded yet. Autocomplete will be unavailable until this finishes."), ScreenWidgets::orange(), host));
    auto* line = new QHBoxLayout;
    auto* download = new QPushButton(Icons::symbol(QStringLiteral("arrow.down.circle.fill"), Color::accentContrastText(m_settings)),
                                     QStringLiteral("Download ") + model.name + QStringLiteral(" (") + sizeText(model.size) + QLatin1Char(')'), host);
    download->setObjectName(QStringLiteral("llmDownload"));
    download->setDefault(true);
    const bool partial = hasPartialDownload(m_models, id, &m_settings);
    ModelManager* models = &m_models;
    SettingsStore* settings = &m_settings;
    connect(download, &QPushButton::clicked, this,
            [models, settings, id] { models->startDownload(id, hasPartialDownload(*models, id, settings)); });
    line->addWidget(download);
    if (partial)
        line->addWidget(small(QStringLiteral("(partial state will be cleared)"), Theme::themeTextSecondary(), host));
    line->addStretch();
    column->addLayout(line);
    buildLog(column, id);
}

void InlineLLMDownloadRow::buildLog(QVBoxLayout* column, const QString& modelId)
{
    const QList<ModelManager::DownloadLogEntry> entries = m_models.downloadLog(modelId);
    if (entries.isEmpty())
        return;
    QWidget* host = m_stateBlock;
    auto* disclosure = new QToolButton(host);
    disclosure->setObjectName(QStringLiteral("downloadLogDisclosure"));
    disclosure->setAutoRaise(true);
    disclosure->setCheckable(true);
    disclosure->setChecked(m_logExpanded);
    disclosure->setArrowType(m_logExpanded ? Qt::DownArrow : Qt::RightArrow);
    disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    disclosure->setFont(Theme::font(11, QFont::Normal));
    disclosure->setText(QStringLiteral("Download log (") + QString::asprintf("%lld", qlonglong(entries.size())) + QStringLiteral(" entries)"));
    column->addWidget(disclosure, 0, Qt::AlignLeft);
    auto* content = new QWidget(host);
    content->setObjectName(QStringLiteral("downloadLog"));
    auto* lines = new QVBoxLayout(content);
    lines->setContentsMargins(16, 0, 0, 0);
    lines->setSpacing(2);
    const QLocale locale;
    for (const ModelManager::DownloadLogEntry& e : entries) {
        auto* line = new QHBoxLayout;
        QLabel* time = small(locale.toString(e.timestamp.toLocalTime(), QStringLiteral("HH:mm:ss")), Theme::themeTextSecondary(), content, true);
        time->setFixedWidth(64);
        line->addWidget(time, 0, Qt::AlignTop);
        const bool warn = e.level == ModelManager::DownloadLogEntry::Level::warning;
        const bool err = e.level == ModelManager::DownloadLogEntry::Level::error;
        line->addWidget(ScreenWidgets::symbol(err ? QStringLiteral("xmark.circle") : warn ? QStringLiteral("exclamationmark.triangle.fill")
                                                                                             : QStringLiteral("circle"),
                                              err ? Theme::themeError() : warn ? ScreenWidgets::orange() : Theme::themeTextSecondary(),
                                              err || warn ? 11 : 6, content),
                        0, Qt::AlignTop);
        line->addWidget(small(e.message, Theme::themeTextSecondary(), content), 1);
        lines->addLayout(line);
    }
    content->setVisible(m_logExpanded);
    column->addWidget(content);
    connect(disclosure, &QToolButton::toggled, this, [this, disclosure, content](bool open) {
        m_logExpanded = open;
        disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        content->setVisible(open);
    });
}

#include "moc_InlineLLMDownloadRow.cpp"
