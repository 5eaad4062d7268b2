#include "UI/ModelManagement/LLMModelSelectorView.h"

#include "State/ModelSelection.h"
#include "Base/Theme.h"
#include "UI/ModelManagement/ModelActions.h"
#include "UI/ModelManagement/ModelScreenRedraw.h"
#include "UI/Kit/FlowLayout.h"
#include "UI/Kit/ModelScreenRules.h"
#include "UI/ModelManagement/ModelWidgets.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace ModelWidgets;
namespace R = ModelScreenRules;

namespace {
}

LLMModelSelectorView::LLMModelSelectorView(ModelActions::Dependencies models, QWidget* parent)
    : QDialog(parent), m_models(models.models), m_actions(std::make_unique<ModelActions>(models))
{
    setObjectName(QStringLiteral("LLMModelSelectorView"));
    setWindowTitle(QStringLiteral("Select AI Model"));
    setModal(true);
    setFixedSize(sheetWidth, sheetHeight);
    setAutoFillBackground(true);
    auto* outer = vbox(0);
    setLayout(outer);
    auto* header = hbox(12);
    header->setContentsMargins(16, 14, 16, 14);
    auto* titles = vbox(2);
    titles->addWidget(text(QStringLiteral("Select AI Model"), 28, QFont::Bold, Theme::themeTextPrimary(), true));
    auto* subtitle = text(QStringLiteral("This model is used everywhere — autocomplete, dictation cleanup, meeting summaries, and agent mode."),
                          12, QFont::Medium, secondary());
    subtitle->setWordWrap(true);
    subtitle->setMinimumWidth(40);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    auto* close = closeButton(this);
    header->addWidget(close, 0, Qt::AlignTop);
    outer->addWidget(card(Theme::themeSurface(), Theme::themeSurface(), 0, header, QStringLiteral("sheetHeader")));
    outer->addWidget(divider());
    m_scroll = pageScroll();
    outer->addWidget(m_scroll, 1);
    m_redraw = new ModelScreenRedraw(this, m_models, [this] { rebuild(); }, {&ModelSelection::downloadedModelsChanged, &ModelSelection::selectedLLMModelChanged});
    rebuild();
}

LLMModelSelectorView::~LLMModelSelectorView() = default;

void LLMModelSelectorView::scheduleRebuild() { m_redraw->request(); }

void LLMModelSelectorView::rebuild()
{
    m_redraw->drawn();
    replaceScrollContent(m_scroll, buildContent());
}

void LLMModelSelectorView::selectModel(const QString& modelId)
{
    m_actions->selectLanguageModel(modelId);
    accept();
}

QWidget* LLMModelSelectorView::buildContent()
{
    auto* content = new QWidget;
    auto* stack = vbox(24);
    stack->setContentsMargins(20, 20, 20, 20);
    const QSet<QString> downloaded = m_models.downloadedModels();
    const QString selected = m_models.selectedLLMModel();
    if (!R::hasConfiguredModel(selected, downloaded)) {
        auto* warning = hbox(16);
        warning->setContentsMargins(16, 16, 16, 16);
        warning->addWidget(text(QStringLiteral("⚠"), 22, QFont::Normal, ModelWidgets::orange()), 0, Qt::AlignTop);
        auto* words = vbox(4);
        words->addWidget(text(QStringLiteral("No AI Model Selected"), 15, QFont::DemiBold, Theme::themeTextPrimary()));
        auto* body = text(QStringLiteral("Select an AI model below. The model you pick is used for everything — autocomplete, dictation "
                                         "cleanup, meeting summaries, and agent mode. For long meetings, choose one with a 32K+ context window."),
                          12, QFont::Medium, secondary());
        body->setWordWrap(true);
    body->setMinimumWidth(40);
        words->addWidget(body);
        warning->addLayout(words, 1);
        stack->addWidget(card(withAlpha(ModelWidgets::orange(), 0.1), withAlpha(ModelWidgets::orange(), 0.3), 12, warning, QStringLiteral("noModelWarning")));
    }
    const QList<ModelDefinition> models = R::pickerModels(ModelDefinition::visibleModels(&m_models.settingsStore()));
    auto section = [&](const QString& title, const QList<ModelDefinition>& list, bool onDisk) {
        if (list.isEmpty())
            return;
        auto* col = vbox(12);
        auto* heading = hbox(6);
        heading->addWidget(text(title, 15, QFont::DemiBold, Theme::themeTextPrimary(), true));
        heading->addWidget(text(QStringLiteral("(%1)").arg(list.size()), 12, QFont::Medium, tertiary()));
        heading->addStretch();
        col->addLayout(heading);
        for (const ModelDefinition& m : list)
            col->addWidget(modelCard(m, onDisk, onDisk && m.id == selected));
        auto* w = new QWidget;
        w->setObjectName(onDisk ? QStringLiteral("downloadedSection") : QStringLiteral("availableSection"));
        w->setLayout(col);
        stack->addWidget(w);
    };
    section(QStringLiteral("Downloaded Models"), R::downloadedOf(models, downloaded), true);
    section(QStringLiteral("Available for Download"), R::availableOf(models, downloaded), false);
    if (models.isEmpty())
        stack->addWidget(text(QStringLiteral("The model catalogue lists no local language models."), 12, QFont::Medium, secondary()));
    stack->addStretch();
    content->setLayout(stack);
    return content;
}

QWidget* LLMModelSelectorView::modelCard(const ModelDefinition& model, bool isDownloaded, bool isSelected)
{
    const QColor accent = ModelWidgets::accent();
    const QString id = model.id;
    const auto& table = m_models.activeDownloads();
    const std::optional<DownloadProgress> progress = table.contains(id) ? std::optional(table.value(id)) : std::nullopt;

    auto* outer = vbox(12);
    outer->setContentsMargins(14, 12, 14, 12);
    auto* main = hbox(16);
    main->addWidget(symbolTile(QStringLiteral("brain"), 44, 18, isSelected ? withAlpha(accent, 0.15) : Theme::themeInputBackground(),
                               isSelected ? accent : tertiary(), 22));
    auto* texts = vbox(2);
    auto* nameRow = hbox(8);
    // The whole name, on two lines where the card is narrow; the badge says "Recommended".
    QLabel* name = text(model.isDefault ? R::displayName(model.name) : model.name, 14, QFont::DemiBold, Theme::themeTextPrimary(), true);
    name->setWordWrap(true);
    nameRow->addWidget(name, 1);
    if (model.isDefault)
        nameRow->addWidget(badge(QStringLiteral("Recommended"), Qt::white, 9, accent, true));
    if (isSelected)
        nameRow->addWidget(text(QStringLiteral("✓"), 13, QFont::Bold, ModelWidgets::green()));
    texts->addLayout(nameRow);
    texts->addWidget(linesOfText(model.description, 2, 11, QFont::Medium, secondary()));
    // The facts wrap onto a second line where the card is narrow: each stays whole.
    auto* facts = new QWidget;
    facts->setObjectName(QStringLiteral("modelFacts"));
    auto* details = new FlowLayout(6, facts);
    details->setContentsMargins(0, 0, 0, 0);
    auto fact = [&](QLabel* label) {
        label->setWordWrap(false);
        details->addWidget(label);
    };
    fact(text(R::fileSize(model.size), 10, QFont::Normal, tertiary()));
    if (auto label = model.contextWindowLabel()) {
        fact(text(QStringLiteral("•"), 10, QFont::Normal, tertiary()));
        fact(text(*label, 10, QFont::Normal, R::isLongContext(model.contextWindow) ? ModelWidgets::green() : tertiary()));
    }
    if (model.minRAMGB) {
        fact(text(QStringLiteral("•"), 10, QFont::Normal, tertiary()));
        fact(text(QStringLiteral("%1GB+ RAM").arg(*model.minRAMGB), 10, QFont::Normal, tertiary()));
    }
    if (model.qualityRating) {
        fact(text(QStringLiteral("•"), 10, QFont::Normal, tertiary()));
        fact(text(QString(R::qualityStars(*model.qualityRating), QChar(0x2605)), 9, QFont::Normal, accent));
    }
    texts->addWidget(facts);
    main->addWidget(shrinkable(texts), 1);

    if (isDownloaded && isSelected) {
        auto* l = text(QStringLiteral("Selected"), 12, QFont::Medium, ModelWidgets::green());
        l->setObjectName(QStringLiteral("selected:") + id);
        main->addWidget(l);
    } else if (isDownloaded) {
        auto* b = button(QStringLiteral("Select"), ButtonKind::filled, QStringLiteral("select:") + id, accent);
        connect(b, &QPushButton::clicked, this, [this, id] { selectModel(id); });
        main->addWidget(b);
    } else if (progress) {
        auto* pct = text(QStringLiteral("%1%").arg(R::percent(*progress)), 12, QFont::Medium, secondary());
        pct->setObjectName(QStringLiteral("percent:") + id);
        pct->setMinimumWidth(80);
        pct->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        main->addWidget(pct);
    } else if (!model.isAvailableForDownload()) {
        auto* na = text(R::unavailableLabel(), 11, QFont::Medium, tertiary());
        na->setObjectName(QStringLiteral("unavailable:") + id);
        na->setToolTip(R::unavailableReason(model));
        main->addWidget(na);
    } else {
        auto* b = button(QStringLiteral("Download"), ButtonKind::filled, QStringLiteral("download:") + id, accent);
        connect(b, &QPushButton::clicked, this, [this, id] { m_actions->download(id); });
        main->addWidget(b);
    }
    outer->addLayout(main);
    if (progress)
        outer->addWidget(downloadStrip(*progress, id, this, [this, id] { m_actions->cancelDownload(id); },
                                       [this, id] { m_actions->retry(id); }));
    const QColor border = isSelected ? withAlpha(accent, 0.5) : isDownloaded ? QColor(52, 199, 89, 77) : Theme::themeBorder();
    QFrame* frame = card(Theme::themeSurface(), border, 12, outer, QStringLiteral("llmCard"));
    frame->setProperty("modelId", id);
    return frame;
}

#include "moc_LLMModelSelectorView.cpp"
