#include "UI/ModelManagement/ModelDownloadView.h"

#include "State/ModelSelection.h"
#include "Base/Theme.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "Models/ModelManager.h"
#include "Platform/StdoutLog.h"
#include "UI/ModelManagement/ModelActions.h"
#include "UI/ModelManagement/ModelScreenRedraw.h"
#include "UI/Kit/ModelScreenRules.h"
#include "UI/ModelManagement/ModelWidgets.h"
#include "Platform/WorkPool.h"

#include <QDesktopServices>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using namespace ModelWidgets;
namespace R = ModelScreenRules;
using Version = ParakeetSTTEngine::ParakeetModelVersion;

namespace {
QWidget* wrap(QLayout* layout)
{
    auto* w = new QWidget;
    w->setLayout(layout);
    w->setAttribute(Qt::WA_TranslucentBackground);
    return w;
}
QString parakeetName(Version v) { return v == Version::v3 ? QStringLiteral("Parakeet V3 (Multilingual)") : QStringLiteral("Parakeet V2 (English)"); }
QString parakeetDescription(Version v)
{
    return v == Version::v3 ? QStringLiteral("Supports 25 European languages") : QStringLiteral("English-only with highest recall");
}
}

ModelDownloadView::ModelDownloadView(ModelActions::Dependencies models, QWidget* parent)
    : QDialog(parent), m_models(models.models), m_actions(std::make_unique<ModelActions>(models))
{
    setObjectName(QStringLiteral("ModelDownloadView"));
    setWindowTitle(QStringLiteral("Models"));
    setModal(true);
    setFixedSize(sheetWidth, sheetHeight);
    setAutoFillBackground(true);
    confirm = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
        QPushButton* clear = box.addButton(QStringLiteral("Clear Cache"), QMessageBox::DestructiveRole);
        box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        box.exec();
        return box.clickedButton() == clear;
    };
    openUrl = [](const QString& url) {
        const QUrl u(url);
        if (u.isValid() && (u.scheme() == QLatin1String("https") || u.scheme() == QLatin1String("http")))
            QDesktopServices::openUrl(u);
    };

    auto* outer = vbox(0);
    setLayout(outer);
    // Header: title, storage figure, close.
    auto* header = hbox(12);
    header->setContentsMargins(16, 14, 16, 14);
    header->addWidget(text(QStringLiteral("Models"), 28, QFont::Bold, Theme::themeTextPrimary(), true));
    header->addStretch();
    m_storage = text(QStringLiteral("Storage: … used"), 11, QFont::Normal, secondary());
    m_storage->setObjectName(QStringLiteral("storage"));
    header->addWidget(m_storage);
    auto* close = closeButton(this);
    header->addWidget(close);
    auto* headerCard = card(Theme::themeSurface(), Theme::themeSurface(), 0, header, QStringLiteral("sheetHeader"));
    outer->addWidget(headerCard);
    outer->addWidget(divider());

    m_scroll = pageScroll();
    outer->addWidget(m_scroll, 1);

    m_redraw = new ModelScreenRedraw(this, m_models, [this] { rebuild(); }, {&ModelSelection::downloadedModelsChanged, &ModelSelection::selectedSTTModelChanged,
                        &ModelSelection::selectedLLMModelChanged, &ModelSelection::selectedTTSModelChanged});
    connect(&m_models, &ModelSelection::downloadedModelsChanged, this, &ModelDownloadView::measureStorage);
    ParakeetSTTEngine& engine = ParakeetSTTEngine::shared();
    for (auto signal : {&ParakeetSTTEngine::isLoadedChanged, &ParakeetSTTEngine::isTranscribingChanged,
                        &ParakeetSTTEngine::loadingProgressChanged})
        connect(&engine, signal, this, &ModelDownloadView::scheduleRebuild);
    rebuild();
    measureStorage();
}

ModelDownloadView::~ModelDownloadView() = default;

QString ModelDownloadView::storageText() const { return m_storage->property("measured").toBool() ? m_storage->text() : QString(); }

QString ModelDownloadView::clearCacheTitle() { return QStringLiteral("Clear the speech models' cache?"); }

QString ModelDownloadView::clearCacheMessage()
{
    return QStringLiteral("This removes all model files kept for whisper.cpp and ONNX Runtime speech recognition (the Parakeet and "
                          "Nemotron models, and the Supertonic3 text-to-speech model and voice styles). Models download again "
                          "the next time they are used.");
}

void ModelDownloadView::scheduleRebuild() { m_redraw->request(); }

void ModelDownloadView::measureStorage()
{
    // The folder walk runs off the main thread; only the newest measure is shown.
    ModelManager* manager = m_actions->manager();
    QStringList folders;
    if (manager)
        for (const QString& id : manager->downloadedModels())
            if (auto folder = manager->installedModelFolder(id))
                folders << *folder;
    const quint64 generation = ++m_measureGeneration;
    auto* watcher = new QFutureWatcher<qint64>(this);
    connect(watcher, &QFutureWatcher<qint64>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_measureGeneration)
            return;
        m_storage->setText(QStringLiteral("Storage: ") + R::fileSize(watcher->result()) + QStringLiteral(" used"));
        m_storage->setProperty("measured", true);
    });
    watcher->setFuture(QtConcurrent::run(WorkPool::instance(), [folders] {
        qint64 total = 0;
        for (const QString& f : folders)
            total += ModelManager::directorySize(f);
        return total;
    }));
}

void ModelDownloadView::rebuild()
{
    m_redraw->drawn();
    replaceScrollContent(m_scroll, buildContent());
}

QWidget* ModelDownloadView::buildContent()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("sheetContent"));
    auto* stack = vbox(24);
    content->setLayout(stack);
    stack->setContentsMargins(20, 16, 20, 20);
    auto* intro = text(QStringLiteral("Quorvel uses three kinds of models. Pick one from each section that needs it — the first two "
                                      "are required, the third is optional."),
                       11, QFont::Normal, secondary());
    intro->setWordWrap(true);
    intro->setMinimumWidth(40);
    stack->addWidget(intro);

    const QList<ModelDefinition> visible = ModelDefinition::visibleModels(&m_models.settingsStore());
    const R::Steps steps = R::steps(visible);
    const QColor accent = ModelWidgets::accent();

    auto* step1 = vbox(12);
    step1->addWidget(stepHeader(1, QStringLiteral("Speech Recognition"),
                                QStringLiteral("Converts your voice into text. Required for dictation and autocomplete."), true, accent));
    step1->addWidget(parakeetSection());
    if (steps.otherSpeechModels)
        step1->addWidget(categorySection(int(ModelCategory::stt), QStringLiteral("other speech-to-text models")));
    stack->addWidget(wrap(step1));

    if (steps.prediction) {
        auto* step2 = vbox(12);
        step2->addWidget(stepHeader(2, QStringLiteral("AI Prediction"),
                                    QStringLiteral("Powers autocomplete, smart corrections, and text enhancements."), true,
                                    Color::gradientShifted(accent)));
        step2->addWidget(categorySection(int(ModelCategory::llm), QStringLiteral("other prediction models")));
        stack->addWidget(wrap(step2));
    }
    if (steps.voice) {
        auto* step3 = vbox(12);
        step3->addWidget(stepHeader(3, QStringLiteral("Voice for Read-Aloud"),
                                    QStringLiteral("Only needed if you want the app to speak text out loud."), false, QColor(142, 142, 147)));
        step3->addWidget(categorySection(int(ModelCategory::tts), QStringLiteral("other voices"), 0.95));
        stack->addWidget(wrap(step3));
    }
    stack->addWidget(cacheSection());
    stack->addStretch();
    return content;
}

QWidget* ModelDownloadView::stepHeader(int number, const QString& title, const QString& subtitle, bool required, const QColor& accent)
{
    auto* h = hbox(16);
    h->setContentsMargins(0, 12, 0, 0);
    auto* disc = new QLabel(QString::number(number));
    disc->setFixedSize(28, 28);
    disc->setAlignment(Qt::AlignCenter);
    disc->setFont(Theme::font(14, QFont::Bold, Theme::FontDesign::Rounded));
    disc->setStyleSheet(QStringLiteral("color:%1; background:%2; border:1px solid %3; border-radius:14px;")
                            .arg(rgba(accent), rgba(accent, 0.18), rgba(accent, 0.45)));
    h->addWidget(disc, 0, Qt::AlignTop);
    auto* texts = vbox(2);
    auto* titleRow = hbox(8);
    titleRow->addWidget(text(title, 15, QFont::DemiBold, Theme::themeTextPrimary(), true));
    titleRow->addWidget(required ? badge(QStringLiteral("Required"), Qt::white, 9, ModelWidgets::accent(), true)
                                 : badge(QStringLiteral("Optional"), Qt::white, 9, [] { QColor c = secondary(); c.setAlphaF(0.6); return c; }(), true));
    titleRow->addStretch();
    texts->addLayout(titleRow);
    texts->addWidget(text(subtitle, 11, QFont::Normal, secondary()));
    h->addWidget(shrinkable(texts), 1);
    return wrap(h);
}

QWidget* ModelDownloadView::categorySection(int categoryValue, const QString& otherLabel, double opacity)
{
    const auto category = ModelCategory(categoryValue);
    const QString selected = category == ModelCategory::stt   ? m_models.selectedSTTModel()
                             : category == ModelCategory::llm ? m_models.selectedLLMModel()
                                                              : m_models.selectedTTSModel();
    QList<ModelDefinition> list =
        R::sectionModels(ModelDefinition::featuredModels(category, m_models.downloadedModels(), selected, &m_models.settingsStore()));
    // Parakeet has a section of its own above: listed once, with one state.
    if (category == ModelCategory::stt)
        list.removeIf([](const ModelDefinition& m) { return m.id.startsWith(QLatin1String("parakeet-")); });
    auto* section = vbox(12);
    if (list.isEmpty())
        return wrap(section);
    section->addWidget(modelCard(list.first()));
    const int others = int(list.size()) - 1;
    if (others > 0) {
        const bool expanded = m_expanded.contains(categoryValue);
        if (expanded)
            for (int i = 1; i < list.size(); ++i)
                section->addWidget(modelCard(list[i]));
        auto* toggle = button(R::expandLabel(expanded, others, otherLabel, category), ButtonKind::tinted,
                              QStringLiteral("expand:") + ModelCategoryInfo::rawValue(category), QColor(), QString(), 26);
        toggle->setFont(Theme::font(11, QFont::Normal));
        toggle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(toggle, &QPushButton::clicked, this, [this, categoryValue] {
            if (!m_expanded.remove(categoryValue))
                m_expanded.insert(categoryValue);
            scheduleRebuild();
        });
        section->addWidget(toggle);
    }
    QWidget* w = wrap(section);
    if (opacity < 1.0)
        w->setWindowOpacity(opacity);
    return w;
}

QWidget* ModelDownloadView::modelCard(const ModelDefinition& model)
{
    const bool downloaded = m_models.downloadedModels().contains(model.id);
    const std::optional<DownloadProgress> progress =
        m_models.activeDownloads().contains(model.id) ? std::optional(m_models.activeDownloads().value(model.id)) : std::nullopt;
    const R::CardState state = R::cardState(downloaded, progress, model.isAvailableForDownload());
    const QString selected = ModelScreenRules::Selections{m_models.selectedSTTModel(), m_models.selectedTTSModel(),
                                                          m_models.selectedVoiceCloneModel(), m_models.selectedLLMModel()}
                                 .of(model.category);
    const QColor accent = ModelWidgets::accent();

    auto* stackLayout = vbox(12);
    stackLayout->setContentsMargins(14, 12, 14, 12);
    auto* main = hbox(16);
    main->addWidget(symbolTile(R::categorySymbol(model.category), 44, 18, downloaded ? QColor(52, 199, 89, 38) : Theme::themeInputBackground(),
                               downloaded ? ModelWidgets::green() : accent, 22));
    auto* texts = vbox(2);
    auto* nameRow = hbox(8);
    auto* name = text(model.name, 14, QFont::DemiBold, Theme::themeTextPrimary(), true);
    name->setWordWrap(true); // a long name takes a second line on a narrow sheet
    nameRow->addWidget(name, 1);
    if (model.isDefault)
        nameRow->addWidget(badge(QStringLiteral("Default"), Qt::white, 9, accent, true), 0, Qt::AlignTop);
    texts->addLayout(nameRow);
    auto* description = text(model.description, 11, QFont::Normal, secondary());
    description->setWordWrap(true); // whole: a clipped third line would end mid-sentence
    texts->addWidget(description);
    auto* facts = hbox(12);
    facts->addWidget(text(R::fileSize(model.size), 10, QFont::Normal, tertiary()));
    facts->addWidget(text(QStringLiteral("•"), 10, QFont::Normal, tertiary()));
    facts->addWidget(text(ModelCategoryInfo::rawValue(model.category), 10, QFont::Normal, tertiary()));
    facts->addStretch();
    texts->addLayout(facts);
    main->addWidget(shrinkable(texts), 1);

    auto* actions = hbox(12);
    auto* link = button(QStringLiteral("🔗"), ButtonKind::plain, QStringLiteral("link:") + model.id, tertiary());
    link->setToolTip(QStringLiteral("View on Hugging Face"));
    connect(link, &QPushButton::clicked, this, [this, url = model.huggingFaceURL] {
        if (openUrl)
            openUrl(url);
    });
    actions->addWidget(link);
    const QString id = model.id;
    switch (state) {
    case R::CardState::onDisk: {
        if (R::offersSetDefault(id, selected)) {
            auto* set = button(QStringLiteral("Set Default"), ButtonKind::outlined, QStringLiteral("setDefault:") + id, secondary());
            connect(set, &QPushButton::clicked, this, [this, id, c = model.category] { m_actions->setAsDefault(c, id); });
            actions->addWidget(set);
        }
        auto* del = button(QStringLiteral("🗑"), ButtonKind::plain, QStringLiteral("delete:") + id, ModelWidgets::red(), QStringLiteral("trash"));
        del->setText(QString());
        del->setToolTip(QStringLiteral("Delete model"));
        connect(del, &QPushButton::clicked, this, [this, id] { m_actions->deleteModel(id); });
        actions->addWidget(del);
        break;
    }
    case R::CardState::downloading: {
        auto* pct = text(QStringLiteral("%1%").arg(R::percent(*progress)), 11, QFont::Normal, secondary());
        pct->setObjectName(QStringLiteral("percent:") + id);
        pct->setMinimumWidth(80);
        pct->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        actions->addWidget(pct);
        break;
    }
    case R::CardState::failed:
    case R::CardState::absent: {
        auto* get = button(QStringLiteral("Download"), ButtonKind::filled, QStringLiteral("download:") + id, accent, QStringLiteral("arrow.down.circle"));
        // A failed download is started afresh: its entry goes first.
        connect(get, &QPushButton::clicked, this, [this, id, failed = state == R::CardState::failed] {
            failed ? m_actions->retry(id) : m_actions->download(id);
        });
        actions->addWidget(get);
        break;
    }
    case R::CardState::unavailable: {
        auto* na = text(R::unavailableLabel(), 11, QFont::Medium, tertiary());
        na->setObjectName(QStringLiteral("unavailable:") + id);
        na->setToolTip(R::unavailableReason(model));
        actions->addWidget(na);
        break;
    }
    }
    main->addLayout(actions);
    stackLayout->addLayout(main);

    if (progress)
        stackLayout->addWidget(downloadStrip(*progress, id, this, [this, id] { m_actions->cancelDownload(id); }));
    QFrame* frame = card(Theme::themeSurface(), downloaded ? QColor(52, 199, 89, 77) : Theme::themeBorder(), 12, stackLayout,
                         QStringLiteral("modelCard"));
    frame->setProperty("modelId", id);
    return frame;
}

QWidget* ModelDownloadView::parakeetSection()
{
    const QColor accent = ModelWidgets::accent();
    auto* section = vbox(12);
    section->setContentsMargins(16, 14, 16, 14);
    auto* header = hbox(8);
    header->addWidget(text(QStringLiteral("🐦"), 14, QFont::Normal, ModelWidgets::green()));
    header->addWidget(text(QStringLiteral("Parakeet (Ultra-Fast STT)"), 15, QFont::DemiBold, Theme::themeTextPrimary(), true));
    header->addWidget(badge(QStringLiteral("whisper.cpp"), Qt::white, 9, ModelWidgets::green(), true));
    header->addStretch();
    auto* github = button(QStringLiteral("GitHub"), ButtonKind::plain, QStringLiteral("parakeetProjectPage"), tertiary());
    github->setFont(Theme::font(11, QFont::Normal));
    connect(github, &QPushButton::clicked, this, [this] {
        if (openUrl)
            openUrl(QStringLiteral("https://github.com/ggml-org/whisper.cpp"));
    });
    header->addWidget(github);
    section->addLayout(header);
    auto* caption = text(QStringLiteral("~190x real-time on a modern CPU. The models are fetched for whisper.cpp the first time "
                                        "they are used (or now, with Preload)."),
                         11, QFont::Medium, secondary());
    caption->setWordWrap(true);
    caption->setMinimumWidth(40);
    section->addWidget(caption);
    section->addWidget(parakeetCard(int(Version::v3)));
    if (m_showOtherParakeet)
        section->addWidget(parakeetCard(int(Version::v2)));
    auto* toggle = button(R::parakeetToggleLabel(m_showOtherParakeet, 1), ButtonKind::tinted, QStringLiteral("expand:parakeet"), QColor(),
                          QString(), 26);
    toggle->setFont(Theme::font(11, QFont::Medium));
    toggle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(toggle, &QPushButton::clicked, this, [this] {
        m_showOtherParakeet = !m_showOtherParakeet;
        scheduleRebuild();
    });
    section->addWidget(toggle);
    return card(QColor(accent.red(), accent.green(), accent.blue(), 13), QColor(accent.red(), accent.green(), accent.blue(), 51), 12, section,
                QStringLiteral("parakeetSection"));
}

QWidget* ModelDownloadView::parakeetCard(int versionValue)
{
    const auto version = Version(versionValue);
    const QString id = ParakeetSTTEngine::rawValue(version);
    ParakeetSTTEngine& engine = ParakeetSTTEngine::shared();
    const bool selected = m_models.selectedSTTModel() == id;
    std::optional<QString> loaded;
    if (engine.isLoaded() && engine.loadedModelVersion())
        loaded = ParakeetSTTEngine::rawValue(*engine.loadedModelVersion());
    const bool busy = m_preloading.contains(versionValue) || engine.isTranscribing();
    const R::ParakeetAction action = R::parakeetAction(id, m_models.selectedSTTModel(), loaded, busy);
    const QColor accent = ModelWidgets::accent();

    auto* h = hbox(16);
    h->setContentsMargins(12, 12, 12, 12);
    h->addWidget(symbolTile(QStringLiteral("waveform"), 40, 16, selected ? QColor(accent.red(), accent.green(), accent.blue(), 38) : Theme::themeInputBackground(),
                            selected ? accent : tertiary(), 20));
    auto* texts = vbox(2);
    auto* nameRow = hbox(8);
    nameRow->addWidget(text(parakeetName(version), 13, QFont::Medium, Theme::themeTextPrimary()));
    if (version == Version::v3)
        nameRow->addWidget(badge(QStringLiteral("Recommended"), Qt::white, 9, ModelWidgets::green(), true));
    if (selected)
        nameRow->addWidget(text(QStringLiteral("✓"), 12, QFont::Bold, ModelWidgets::green()));
    nameRow->addStretch();
    texts->addLayout(nameRow);
    texts->addWidget(text(parakeetDescription(version), 12, QFont::Medium, secondary()));
    const auto entry = ModelDefinition::find(id, &m_models.settingsStore());
    texts->addWidget(text((entry ? R::fileSize(entry->size) + QStringLiteral("  •  ") : QString())
                              + QStringLiteral("Auto-downloads on first use"),
                          10, QFont::Normal, tertiary()));
    h->addWidget(shrinkable(texts), 1);

    switch (action) {
    case R::ParakeetAction::busy: {
        QString label = QStringLiteral("Loading…");
        if (engine.loadingProgress() > 0)
            label += QStringLiteral(" %1%").arg(int(engine.loadingProgress() * 100));
        auto* l = text(label, 11, QFont::Normal, tertiary());
        l->setObjectName(QStringLiteral("busy:") + id);
        h->addWidget(l);
        break;
    }
    case R::ParakeetAction::select: {
        auto* b = button(QStringLiteral("Select"), ButtonKind::filled, QStringLiteral("select:") + id, accent);
        connect(b, &QPushButton::clicked, this, [this, id] { m_models.setSelectedSTTModel(id); });
        h->addWidget(b);
        break;
    }
    case R::ParakeetAction::ready: {
        auto* l = text(QStringLiteral("Ready"), 12, QFont::Medium, ModelWidgets::green());
        l->setObjectName(QStringLiteral("ready:") + id);
        h->addWidget(l);
        break;
    }
    case R::ParakeetAction::preload: {
        if (entry && !entry->isAvailableForDownload() && !m_models.downloadedModels().contains(id)
            && !(m_actions->manager() && m_actions->manager()->speechToolkitModelExists(id))) {
            auto* na = text(R::unavailableLabel(), 11, QFont::Medium, tertiary());
            na->setObjectName(QStringLiteral("unavailable:") + id);
            na->setToolTip(R::unavailableReason(*entry));
            h->addWidget(na);
            break;
        }
        auto* b = button(QStringLiteral("Preload"), ButtonKind::outlined, QStringLiteral("preload:") + id, secondary());
        QPointer<ModelDownloadView> self(this);
        connect(b, &QPushButton::clicked, this, [this, self, version, versionValue] {
            m_preloading.insert(versionValue);
            scheduleRebuild();
            // The engine fetches the model files first when they are missing, then loads them.
            ParakeetSTTEngine::shared().loadModel(version, {}, [self, versionValue](ParakeetSTTEngine::Result<void> result) {
                if (!result)
                    StdoutLog::line(QStringLiteral("ModelDownloadView"), QStringLiteral("Failed to preload Parakeet model: ") + result.error().description());
                if (self) {
                    self->m_preloading.remove(versionValue);
                    self->scheduleRebuild();
                }
            });
        });
        h->addWidget(b);
        break;
    }
    }
    QFrame* frame = card(Theme::themeSurface(), selected ? QColor(accent.red(), accent.green(), accent.blue(), 102) : Theme::themeBorder(), 8, h,
                         QStringLiteral("parakeetCard"));
    frame->setProperty("modelId", id);
    return frame;
}

QWidget* ModelDownloadView::cacheSection()
{
    auto* section = vbox(12);
    auto* heading = hbox(8);
    heading->setContentsMargins(0, 12, 0, 0);
    heading->addWidget(text(QStringLiteral("Storage Management"), 13, QFont::Normal, secondary()));
    heading->addStretch();
    section->addLayout(heading);
    auto* inner = hbox(12);
    inner->setContentsMargins(16, 14, 16, 14);
    auto* texts = vbox(2);
    texts->addWidget(text(QStringLiteral("Speech model cache"), 15, QFont::DemiBold, Theme::themeTextPrimary(), true));
    auto* description = text(QStringLiteral("Removes the Parakeet and Nemotron speech-recognition files and the Supertonic3 "
                                            "text-to-speech files kept for whisper.cpp and ONNX Runtime. They download again on "
                                            "their next use."),
                             11, QFont::Medium, secondary());
    description->setWordWrap(true);
    description->setMinimumWidth(40);
    texts->addWidget(description);
    inner->addLayout(texts, 1);
    auto* free = button(QStringLiteral("Free Up Space"), ButtonKind::outlined, QStringLiteral("freeUpSpace"), secondary(), QStringLiteral("trash"));
    connect(free, &QPushButton::clicked, this, &ModelDownloadView::askToClearCache);
    inner->addWidget(free);
    section->addWidget(card(Theme::themeSurface(), Theme::themeBorder(), 12, inner, QStringLiteral("cacheCard")));
    return wrap(section);
}

void ModelDownloadView::askToClearCache()
{
    if (!confirm || !confirm(this, clearCacheTitle(), clearCacheMessage()))
        return;
    m_actions->clearSpeechToolkitCache();
    measureStorage();
}

#include "moc_ModelDownloadView.cpp"
