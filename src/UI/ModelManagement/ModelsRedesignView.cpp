#include "UI/ModelManagement/ModelsRedesignView.h"

#include "State/ModelSelection.h"
#include "Base/Theme.h"
#include "Dictation/NemotronSTTEngine.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "Models/ModelManager.h"
#include "UI/ModelManagement/ModelActions.h"
#include "UI/ModelManagement/ModelScreenRedraw.h"
#include "UI/Kit/ModelScreenRules.h"
#include "UI/ModelManagement/ModelWidgets.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace ModelWidgets;
namespace R = ModelScreenRules;

namespace {

/// A frame whose body click runs an action (buttons inside keep their own clicks).
class ClickableFrame : public QFrame {
public:
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && onClick)
            onClick();
        QFrame::mouseReleaseEvent(event);
    }
};
}

ModelsRedesignView::ModelsRedesignView(ModelActions::Dependencies models, QWidget* parent)
    : QWidget(parent), m_models(models.models), m_actions(std::make_unique<ModelActions>(models))
{
    setObjectName(QStringLiteral("ModelsRedesignView"));
    setAutoFillBackground(true);
    auto* outer = vbox(0);
    setLayout(outer);

    // Header bar.
    auto* header = hbox(10);
    header->setContentsMargins(20, 16, 20, 14);
    auto* titleBlock = vbox(4);
    titleBlock->addWidget(text(QStringLiteral("Models"), 28, QFont::Bold, Theme::themeTextPrimary(), true));
    auto* factsRow = hbox(8);
    factsRow->addWidget(text(QStringLiteral("Storage"), 11, QFont::Normal, secondary()));
    m_storageBar = new QWidget;
    m_storageBar->setFixedSize(110, 4);
    m_storageBar->setLayout(vbox(0));
    factsRow->addWidget(m_storageBar);
    m_facts = text(QString(), 11, QFont::Normal, secondary());
    m_facts->setObjectName(QStringLiteral("storageFacts"));
    m_facts->setWordWrap(true); // a narrow window puts the categories on a second line
    factsRow->addWidget(m_facts, 1);
    titleBlock->addLayout(factsRow);
    header->addLayout(titleBlock, 1);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(QStringLiteral("Search models"));
    m_search->setFixedSize(180, 30);
    m_search->setVisible(false);
    connect(m_search, &QLineEdit::textChanged, this, &ModelsRedesignView::scheduleRebuild);
    header->addWidget(m_search, 0, Qt::AlignTop);
    m_searchButton = button(QStringLiteral("Search"), ButtonKind::outlined, QStringLiteral("searchToggle"), secondary(), QString(), 30);
    connect(m_searchButton, &QPushButton::clicked, this, &ModelsRedesignView::toggleSearch);
    header->addWidget(m_searchButton, 0, Qt::AlignTop);
    auto* rescan = button(QStringLiteral("Check Updates"), ButtonKind::outlined, QStringLiteral("checkUpdates"), secondary(), QString(), 30);
    connect(rescan, &QPushButton::clicked, this, [this] {
        if (ModelManager* m = m_actions->manager())
            m->rescanDownloadedModels();
        scheduleRebuild();
    });
    header->addWidget(rescan, 0, Qt::AlignTop);
    outer->addLayout(header);
    outer->addWidget(divider());

    auto* body = hbox(0);
    m_sidebar = new QScrollArea;
    m_sidebar->setFixedWidth(240); // the widest row (a name, its BETA badge and its count) whole
    m_sidebar->setWidgetResizable(true);
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body->addWidget(m_sidebar);
    body->addWidget(divider(true));
    m_detail = new QScrollArea;
    m_detail->setWidgetResizable(true);
    m_detail->setFrameShape(QFrame::NoFrame);
    m_detail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body->addWidget(m_detail, 1);
    outer->addLayout(body, 1);

    m_redraw = new ModelScreenRedraw(this, m_models, [this] { rebuild(); }, {&ModelSelection::downloadedModelsChanged, &ModelSelection::selectedSTTModelChanged,
                        &ModelSelection::selectedLLMModelChanged, &ModelSelection::selectedTTSModelChanged, &ModelSelection::selectedVoiceCloneModelChanged});
    // The speech toolkit's folders change with the engines' loads; redraw with them.
    connect(&ParakeetSTTEngine::shared(), &ParakeetSTTEngine::isLoadedChanged, this, &ModelsRedesignView::scheduleRebuild);
    connect(&NemotronSTTEngine::shared(), &NemotronSTTEngine::isLoadedChanged, this, &ModelsRedesignView::scheduleRebuild);
    if (ModelManager* m = m_actions->manager())
        connect(m, &ModelManager::downloadedModelsChanged, this, &ModelsRedesignView::scheduleRebuild);
    rebuild();
}

ModelsRedesignView::~ModelsRedesignView() = default;

QList<ModelDefinition> ModelsRedesignView::visible() const { return ModelDefinition::visibleModels(&m_models.settingsStore()); }

void ModelsRedesignView::setSelectedCategory(ModelCategory category)
{
    m_selectedCategory = category;
    rebuild();
}

QString ModelsRedesignView::searchText() const { return m_search->text(); }

void ModelsRedesignView::setSearchText(const QString& value)
{
    m_search->setText(value);
    rebuild();
}

void ModelsRedesignView::toggleSearch()
{
    m_isSearching = !m_isSearching;
    if (!m_isSearching)
        m_search->clear();
    m_search->setVisible(m_isSearching);
    m_searchButton->setText(m_isSearching ? QStringLiteral("Close") : QStringLiteral("Search"));
    if (m_isSearching)
        m_search->setFocus();
    rebuild();
}

bool ModelsRedesignView::isModelDownloaded(const QString& modelId) const
{
    if (R::isSpeechToolkitModel(modelId))
        if (ModelManager* m = m_actions->manager())
            return m->speechToolkitModelExists(modelId);
    return m_models.downloadedModels().contains(modelId);
}

bool ModelsRedesignView::isActive(const ModelDefinition& model) const
{
    return R::Selections{m_models.selectedSTTModel(), m_models.selectedTTSModel(), m_models.selectedVoiceCloneModel(), m_models.selectedLLMModel()}
               .of(model.category)
           == model.id;
}

ModelsRedesignView::CardInputs ModelsRedesignView::inputsFor(const ModelDefinition& model) const
{
    const auto& table = m_models.activeDownloads();
    const auto progress = table.contains(model.id) ? std::optional(table.value(model.id)) : std::nullopt;
    return {isActive(model), isModelDownloaded(model.id), progress, ModelScreenRules::downloadState(progress)};
}

void ModelsRedesignView::showEvent(QShowEvent* event)
{
    m_selectedCategory = R::correctedCategory(m_selectedCategory, R::availableCategories(visible()));
    rebuild();
    QWidget::showEvent(event);
}

void ModelsRedesignView::scheduleRebuild() { m_redraw->request(); }

void ModelsRedesignView::rebuild()
{
    m_redraw->drawn();
    const QList<ModelDefinition> all = visible();
    const auto downloaded = [this](const QString& id) { return isModelDownloaded(id); };
    const R::Storage storage = R::storage(all, downloaded);
    m_facts->setText(QStringLiteral("%1  of %2 downloaded  •  %3 categories")
                         .arg(R::fileSize(storage.downloadedBytes), R::fileSize(storage.totalBytes))
                         .arg(R::availableCategories(all).size()));
    QLayoutItem* old = m_storageBar->layout()->takeAt(0);
    if (old) {
        delete old->widget();
        delete old;
    }
    m_storageBar->layout()->addWidget(bar(storage.totalBytes < 1 ? 0.0 : storage.fill(1.0), accent(), 110));

    replaceScrollContent(m_sidebar, buildSidebar());
    replaceScrollContent(m_detail, buildDetail());
}

QWidget* ModelsRedesignView::buildSidebar()
{
    auto* content = new QWidget;
    auto* list = vbox(3);
    list->setContentsMargins(6, 14, 6, 14);
    auto* caption = text(QStringLiteral("MODEL TYPES"), 10, QFont::Bold, tertiary(), true);
    list->addWidget(caption);
    list->addSpacing(6);
    const QList<ModelDefinition> all = visible();
    const QColor accent = ModelWidgets::accent();
    for (ModelCategory c : R::availableCategories(all)) {
        const QList<ModelDefinition> models = R::categoryModels(c, all);
        const int downloaded = R::downloadedCount(models, [this](const QString& id) { return isModelDownloaded(id); });
        const bool selected = c == m_selectedCategory;
        auto* h = hbox(6);
        h->setContentsMargins(6, 7, 6, 7);
        h->addWidget(symbolTile(R::categorySymbol(c), 28, 13, selected ? withAlpha(accent, 0.2) : withAlpha(tertiary(), 0.1),
                                selected ? accent : secondary(), 7));
        auto* title = text(ModelCategoryInfo::rawValue(c), 11.5, QFont::DemiBold, selected ? accent : Theme::themeTextPrimary());
        title->setWordWrap(true); // "Voice Design" and its badge take two lines rather than being cut
        h->addWidget(title, 1);
        if (c == ModelCategory::voiceClone)
            h->addWidget(badge(QStringLiteral("BETA"), orange()));
        h->addStretch();
        auto* count = badge(QStringLiteral("%1/%2").arg(downloaded).arg(models.size()), selected ? accent : tertiary(), 10);
        count->setObjectName(QStringLiteral("count:") + ModelCategoryInfo::rawValue(c));
        h->addWidget(count);
        auto* frame = new ClickableFrame;
        frame->setObjectName(QStringLiteral("typeRow"));
        frame->setProperty("category", ModelCategoryInfo::rawValue(c));
        frame->setLayout(h);
        frame->setCursor(Qt::PointingHandCursor);
        frame->setStyleSheet(QStringLiteral("QFrame#typeRow{background:%1; border:1px solid %2; border-radius:10px;}"
                                            "QFrame#typeRow:hover{background:%3;}")
                                 .arg(selected ? rgba(accent, 0.12) : QStringLiteral("transparent"),
                                      selected ? rgba(accent, 0.4) : QStringLiteral("transparent"),
                                      selected ? rgba(accent, 0.12) : rgba(tertiary(), 0.06)));
        frame->onClick = [this, c] {
            m_selectedCategory = c;
            scheduleRebuild();
        };
        list->addWidget(frame);
    }
    list->addStretch();
    content->setLayout(list);
    return content;
}

QWidget* ModelsRedesignView::buildDetail()
{
    auto* content = new QWidget;
    auto* col = vbox(16);
    col->setContentsMargins(24, 20, 24, 24);
    const QList<ModelDefinition> all = visible();
    const QList<ModelDefinition> models = R::categoryModels(m_selectedCategory, all);
    const QColor accent = ModelWidgets::accent();
    auto downloaded = [this](const QString& id) { return isModelDownloaded(id); };

    auto* head = hbox(12);
    head->addWidget(symbolTile(R::categorySymbol(m_selectedCategory), 32, 16, withAlpha(accent, 0.15), accent, 8));
    head->addWidget(text(R::categoryTitle(m_selectedCategory), 20, QFont::DemiBold, Theme::themeTextPrimary(), true));
    head->addStretch();
    auto* installed = text(QStringLiteral("%1 of %2 installed").arg(R::downloadedCount(models, downloaded)).arg(models.size()), 12,
                           QFont::Medium, secondary());
    installed->setObjectName(QStringLiteral("installed"));
    head->addWidget(installed);
    col->addLayout(head);
    auto* description = text(R::categoryDescription(m_selectedCategory), 12, QFont::Medium, secondary());
    description->setWordWrap(true);
    description->setMinimumWidth(40);
    description->setMaximumWidth(620);
    col->addWidget(description);

    const QString activeId = R::Selections{m_models.selectedSTTModel(), m_models.selectedTTSModel(), m_models.selectedVoiceCloneModel(),
                                           m_models.selectedLLMModel()}
                                 .of(m_selectedCategory);
    if (auto hero = R::heroModel(models, activeId, downloaded))
        col->addWidget(heroCard(*hero));

    const QList<ModelDefinition> filtered = R::filteredModels(models, m_search->text());
    auto* caption = hbox(6);
    caption->setContentsMargins(0, 12, 0, 0);
    caption->addWidget(text(QStringLiteral("ALL VARIANTS"), 11, QFont::Bold, tertiary()));
    auto* count = text(QStringLiteral("(%1)").arg(filtered.size()), 11, QFont::Normal, tertiary());
    count->setObjectName(QStringLiteral("variantCount"));
    caption->addWidget(count);
    caption->addStretch();
    col->addLayout(caption);
    auto* rows = vbox(8);
    if (filtered.isEmpty()) {
        auto* box = vbox(0);
        box->setContentsMargins(24, 24, 24, 24);
        auto* none = text(R::noMatchText(m_search->text()), 12, QFont::Medium, tertiary());
        none->setObjectName(QStringLiteral("noMatch"));
        box->addWidget(none);
        auto* frame = card(Qt::transparent, Theme::themeBorder(), 12, box, QStringLiteral("noMatchBox"));
        frame->setStyleSheet(QStringLiteral("QFrame#noMatchBox{border:1px dashed %1; border-radius:12px;}").arg(rgba(Theme::themeBorder())));
        rows->addWidget(frame);
    }
    for (const ModelDefinition& m : filtered)
        rows->addWidget(variantRow(m));
    col->addLayout(rows);
    if (m_selectedCategory == ModelCategory::stt) {
        auto* note = hbox(12);
        note->setContentsMargins(12, 10, 12, 10);
        note->addWidget(text(QStringLiteral("ⓘ"), 12, QFont::Normal, blue()), 0, Qt::AlignTop);
        auto* words = new QLabel(QStringLiteral("**Parakeet** and **Nemotron** weights are fetched into the speech models' folder for "
                                                "whisper.cpp and ONNX Runtime. Tap Download to fetch them now, or they'll download "
                                                "automatically the first time you dictate."));
        words->setTextFormat(Qt::MarkdownText);
        words->setWordWrap(true);
    words->setMinimumWidth(40);
        words->setFont(Theme::font(11, QFont::Normal));
        words->setStyleSheet(QStringLiteral("color:%1; background:transparent;").arg(rgba(secondary())));
        note->addWidget(words, 1);
        col->addWidget(card(withAlpha(blue(), 0.06), withAlpha(blue(), 0.2), 12, note, QStringLiteral("infoNote")));
    }
    col->addStretch();
    content->setLayout(col);
    return content;
}

QWidget* ModelsRedesignView::heroCard(const ModelDefinition& model)
{
    const QColor accent = ModelWidgets::accent();
    const auto [active, downloaded, progress, state] = inputsFor(model);
    const QString id = model.id;

    auto* outer = vbox(0);
    auto* main = hbox(16);
    main->setContentsMargins(18, 18, 18, 18);
    main->addWidget(symbolTile(R::categorySymbol(model.category), 84, 32, Theme::themeInputBackground(), accent, 14), 0, Qt::AlignTop);
    auto* info = vbox(6);
    auto* name = text(model.name, 18, QFont::DemiBold, Theme::themeTextPrimary(), true);
    name->setWordWrap(true); // a long name takes a second line rather than being cut
    info->addWidget(name);
    // The badges go under the name: beside it they would squeeze it on a narrow card.
    const QStringList badges = R::heroBadges(active, model.isDefault);
    if (!badges.isEmpty()) {
        auto* badgeRow = hbox(8);
        for (const QString& b : badges) {
            auto* label = badge(b == QLatin1String("CURRENTLY SELECTED") ? QStringLiteral("✓ ") + b : b,
                                b == QLatin1String("RECOMMENDED") ? green() : accent, 9);
            label->setObjectName(QStringLiteral("heroBadge"));
            badgeRow->addWidget(label);
        }
        badgeRow->addStretch();
        info->addLayout(badgeRow);
    }
    auto* description = text(model.description, 12, QFont::Medium, secondary());
    description->setWordWrap(true);
    description->setMinimumWidth(40);
    description->setMaximumWidth(480);
    info->addWidget(description);
    auto* facts = hbox(16);
    facts->addWidget(text(R::fileSize(model.size), 11, QFont::Normal, tertiary()));
    if (downloaded)
        facts->addWidget(text(QStringLiteral("✓ On disk"), 11, QFont::DemiBold, green()));
    else if (state != R::DownloadState::downloading)
        facts->addWidget(text(QStringLiteral("Not downloaded"), 11, QFont::Normal, tertiary()));
    facts->addWidget(text(R::categoryTag(model.category), 11, QFont::DemiBold, tertiary()));
    facts->addStretch();
    info->addLayout(facts);
    main->addWidget(shrinkable(info), 1);

    auto* actionColumn = hbox(8);
    QWidget* primary = nullptr;
    switch (R::heroPrimaryControl(active, downloaded, state, model.isAvailableForDownload())) {
    case R::HeroControl::active:
        primary = text(QStringLiteral("✓ Active"), 12, QFont::DemiBold, Theme::themeTextPrimary());
        break;
    case R::HeroControl::progress:
        primary = text(QStringLiteral("%1%").arg(R::percent(*progress)), 12, QFont::DemiBold, Theme::themeTextPrimary());
        break;
    case R::HeroControl::retry: {
        auto* b = button(QStringLiteral("Retry download"), ButtonKind::filled, QStringLiteral("heroRetry:") + id, accent);
        connect(b, &QPushButton::clicked, this, [this, id] { m_actions->retry(id); });
        primary = b;
        break;
    }
    case R::HeroControl::download: {
        auto* b = button(R::heroDownloadTitle(model.size), ButtonKind::filled, QStringLiteral("heroDownload:") + id, accent);
        connect(b, &QPushButton::clicked, this, [this, id] { m_actions->download(id); });
        primary = b;
        break;
    }
    case R::HeroControl::use: {
        auto* b = button(QStringLiteral("Use this model"), ButtonKind::filled, QStringLiteral("heroUse:") + id, accent);
        connect(b, &QPushButton::clicked, this, [this, id, c = model.category] { m_actions->setAsDefault(c, id); });
        primary = b;
        break;
    }
    case R::HeroControl::unavailable:
        primary = text(R::unavailableLabel(), 12, QFont::Medium, tertiary());
        primary->setToolTip(R::unavailableReason(model));
        break;
    }
    primary->setObjectName(primary->objectName().isEmpty() || primary->objectName() == QLatin1String("badge")
                               ? QStringLiteral("heroPrimary:") + id
                               : primary->objectName());
    primary->setFixedWidth(170);
    if (auto* b = qobject_cast<QPushButton*>(primary)) {
        b->setFont(Theme::font(11, QFont::DemiBold));
        b->setStyleSheet(b->styleSheet().replace(QStringLiteral("padding:0 12px"), QStringLiteral("padding:0 4px")));
    }
    primary->setMinimumHeight(32);
    if (auto* l = qobject_cast<QLabel*>(primary))
        l->setAlignment(Qt::AlignCenter);
    actionColumn->addWidget(primary);
    if (downloaded) {
        auto* del = button(QStringLiteral("Delete"), ButtonKind::outlined, QStringLiteral("heroDelete:") + id, red(), QStringLiteral("trash"));
        del->setFixedWidth(170);
        connect(del, &QPushButton::clicked, this, [this, id] { m_actions->deleteModel(id); });
        actionColumn->addWidget(del);
    }
    actionColumn->addStretch();
    info->addSpacing(4);
    info->addLayout(actionColumn);
    outer->addLayout(main);

    if (progress) {
        auto* strip = vbox(4);
        strip->setContentsMargins(18, 0, 18, 16);
        if (progress->failureMessage) {
            auto* fail = hbox(8);
            fail->setContentsMargins(12, 12, 12, 12);
            fail->addWidget(text(QStringLiteral("⚠"), 12, QFont::Normal, orange()), 0, Qt::AlignTop);
            auto* words = vbox(2);
            words->addWidget(text(QStringLiteral("Download failed"), 11, QFont::DemiBold, Theme::themeTextPrimary()));
            auto* message = text(*progress->failureMessage, 11, QFont::Normal, secondary());
            message->setObjectName(QStringLiteral("heroFailure:") + id);
            message->setWordWrap(true);
    message->setMinimumWidth(40);
            message->setMaximumHeight(message->fontMetrics().lineSpacing() * 3 + 2);
            words->addWidget(message);
            fail->addLayout(words, 1);
            auto* dismiss = button(QStringLiteral("Dismiss"), ButtonKind::plain, QStringLiteral("heroDismiss:") + id, tertiary());
            connect(dismiss, &QPushButton::clicked, this, [this, id] { m_actions->cancelDownload(id); });
            fail->addWidget(dismiss, 0, Qt::AlignTop);
            strip->addWidget(card(withAlpha(orange(), 0.1), withAlpha(orange(), 0.35), 8, fail, QStringLiteral("heroFailureBar")));
        } else {
            QWidget* b = bar(R::fractionDone(*progress), accent);
            b->setObjectName(QStringLiteral("bar:") + id);
            strip->addWidget(b);
            auto* counts = hbox(8);
            auto* bytes = text(R::byteCounts(*progress), 11, QFont::Normal, tertiary());
            bytes->setObjectName(QStringLiteral("bytes:") + id);
            counts->addWidget(bytes);
            counts->addStretch();
            auto* cancel = button(QStringLiteral("Cancel"), ButtonKind::plain, QStringLiteral("heroCancel:") + id, red());
            connect(cancel, &QPushButton::clicked, this, [this, id] { m_actions->cancelDownload(id); });
            counts->addWidget(cancel);
            strip->addLayout(counts);
        }
        outer->addLayout(strip);
    }
    QFrame* frame = card(withAlpha(accent, 0.05), withAlpha(accent, 0.3), 14, outer, QStringLiteral("heroCard"));
    frame->setProperty("modelId", id);
    return frame;
}

QWidget* ModelsRedesignView::variantRow(const ModelDefinition& model)
{
    const QColor accent = ModelWidgets::accent();
    const auto [active, downloaded, progress, state] = inputsFor(model);
    const QString id = model.id;

    // The top line holds the name and the controls; the description runs under it at the
    // row's whole width, so a narrow window squeezes neither.
    auto* rowBox = vbox(4);
    rowBox->setContentsMargins(14, 10, 14, 10);
    auto* h = hbox(10);
    h->addWidget(symbolTile(R::categorySymbol(model.category), 32, 13, active ? withAlpha(accent, 0.18) : withAlpha(tertiary(), 0.1),
                            active ? accent : secondary(), 7));
    auto* texts = vbox(2);
    auto* name = text(model.name, 13, QFont::DemiBold, Theme::themeTextPrimary());
    name->setWordWrap(true); // a long name takes a second line on a narrow row
    texts->addWidget(name);
    h->addWidget(shrinkable(texts), 1);

    QWidget* status = nullptr;
    switch (R::variantStatus(active, downloaded, state)) {
    case R::VariantStatus::active: status = badge(QStringLiteral("✓ Active"), accent, 10); break;
    case R::VariantStatus::ready: status = badge(QStringLiteral("✓ Ready"), green(), 10); break;
    case R::VariantStatus::downloading: {
        auto* s = hbox(6);
        QWidget* small = bar(R::fractionDone(*progress), blue(), 60);
        small->setObjectName(QStringLiteral("rowBar:") + id);
        s->addWidget(small);
        auto* pct = text(QStringLiteral("%1%").arg(R::percent(*progress)), 11, QFont::DemiBold, blue());
        pct->setObjectName(QStringLiteral("rowPercent:") + id);
        s->addWidget(pct);
        auto* w = new QWidget;
        w->setLayout(s);
        status = w;
        break;
    }
    case R::VariantStatus::failed: status = badge(QStringLiteral("⚠ Failed"), orange(), 10); break;
    case R::VariantStatus::notInstalled: status = text(QStringLiteral("Not installed"), 11, QFont::Medium, tertiary()); break;
    }
    status->setObjectName(QStringLiteral("status:") + id);
    status->setMinimumWidth(90);
    h->addWidget(status, 0, Qt::AlignRight | Qt::AlignVCenter);

    auto iconButton = [&](const QString& glyph, const QString& name, const QColor& color, std::function<void()> action) {
        auto* b = button(glyph, ButtonKind::outlined, name, color, QString(), 26);
        b->setFixedSize(26, 26);
        b->setStyleSheet(b->styleSheet().replace(QStringLiteral("padding:0 10px"), QStringLiteral("padding:0")));
        b->setFont(Theme::font(12, QFont::Bold));
        connect(b, &QPushButton::clicked, this, std::move(action));
        h->addWidget(b);
    };
    const ModelCategory category = model.category;
    switch (R::variantActions(active, downloaded, state, model.isAvailableForDownload())) {
    case R::VariantActions::useAndDelete: {
        auto* use = button(QStringLiteral("▶ Use"), ButtonKind::filled, QStringLiteral("use:") + id, accent, QString(), 26);
        connect(use, &QPushButton::clicked, this, [this, id, category] { m_actions->setAsDefault(category, id); });
        h->addWidget(use);
        iconButton(QStringLiteral("🗑"), QStringLiteral("delete:") + id, red(), [this, id] { m_actions->deleteModel(id); });
        break;
    }
    case R::VariantActions::deleteOnly:
        iconButton(QStringLiteral("🗑"), QStringLiteral("delete:") + id, red(), [this, id] { m_actions->deleteModel(id); });
        break;
    case R::VariantActions::download: {
        auto* get = button(QStringLiteral("↓ Download"), ButtonKind::tinted, QStringLiteral("download:") + id, QColor(), QString(), 26);
        connect(get, &QPushButton::clicked, this, [this, id] { m_actions->download(id); });
        h->addWidget(get);
        break;
    }
    case R::VariantActions::retry:
        iconButton(QStringLiteral("↻"), QStringLiteral("retry:") + id, accent, [this, id] { m_actions->retry(id); });
        break;
    case R::VariantActions::cancel:
        iconButton(QStringLiteral("✕"), QStringLiteral("cancel:") + id, tertiary(), [this, id] { m_actions->cancelDownload(id); });
        break;
    case R::VariantActions::unavailable: {
        auto* na = text(R::unavailableLabel(), 11, QFont::Medium, tertiary());
        na->setObjectName(QStringLiteral("unavailable:") + id);
        na->setToolTip(R::unavailableReason(model));
        h->addWidget(na);
        break;
    }
    }

    rowBox->addLayout(h);
    auto* under = hbox(6);
    under->addSpacing(32 + 10 - 6); // under the name, past the icon
    // The size and the badges lead the line under the name: beside the name they would squeeze it.
    under->addWidget(badge(R::fileSize(model.size), secondary(), 10, withAlpha(tertiary(), 0.08)), 0, Qt::AlignTop);
    if (model.isDefault)
        under->addWidget(badge(QStringLiteral("DEFAULT"), accent), 0, Qt::AlignTop);
    if (R::isSpeechToolkitModel(model.id))
        under->addWidget(badge(R::speechToolkitBadge(), secondary()), 0, Qt::AlignTop);
    auto* description = text(model.description, 11, QFont::Normal, tertiary());
    description->setWordWrap(true);
    under->addWidget(description, 1);
    rowBox->addLayout(under);

    auto* frame = new ClickableFrame;
    frame->setObjectName(QStringLiteral("variantRow"));
    frame->setProperty("modelId", id);
    frame->setLayout(rowBox);
    frame->setToolTip(R::variantTooltip(model.name, downloaded));
    frame->setStyleSheet(QStringLiteral("QFrame#variantRow{background:%1; border:1px solid %2; border-radius:12px;}"
                                        "QFrame#variantRow:hover{background:%3;}")
                             .arg(active ? rgba(accent, 0.06) : rgba(Theme::themeSurface(), 0.5),
                                  active ? rgba(accent, 0.4) : rgba(Theme::themeBorder()),
                                  active ? rgba(accent, 0.06) : rgba(blue(), 0.08)));
    frame->onClick = [this, id, category, downloaded] {
        if (downloaded)
            m_actions->setAsDefault(category, id);
    };
    return frame;
}

#include "moc_ModelsRedesignView.cpp"
