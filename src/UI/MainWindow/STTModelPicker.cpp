#include "UI/MainWindow/STTModelPicker.h"

#include "State/ModelSelection.h"
#include "Base/Icons.h"
#include "Base/Theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardItemModel>

QList<STTModelPicker::Group> STTModelPicker::groups(const QList<ModelDefinition>& catalogue, const QSet<QString>& downloaded)
{
    QList<Group> out{
        {QStringLiteral("Parakeet (Ultra-Fast)"), parakeetModelOptions()},
        {QStringLiteral("Nemotron (Streaming)"),
         {{QStringLiteral("nemotron-streaming-en-560"), QStringLiteral("Nemotron 0.6B (English)"), false, true},
          {QStringLiteral("nemotron-streaming-ml-2240"), QStringLiteral("Nemotron 3.5 (Multilingual)"), false, true}}},
    };
    Group whisper{QStringLiteral("Whisper"), {}};
    for (const ModelDefinition& m : catalogue) {
        if (m.category != ModelCategory::stt || !downloaded.contains(m.id))
            continue;
        if (m.id.startsWith(QLatin1String("parakeet-")) || m.id.startsWith(QLatin1String("nemotron-")))
            continue;
        whisper.options.append({m.id, m.name, false, false});
    }
    if (!whisper.options.isEmpty())
        out.append(whisper);
    return out;
}

std::pair<QString, bool> STTModelPicker::icon(const QString& selectedId)
{
    if (selectedId.startsWith(QLatin1String("nemotron-")))
        return {QStringLiteral("bolt.fill"), true};
    if (selectedId.startsWith(QLatin1String("parakeet-")))
        return {QStringLiteral("bird.fill"), true};
    return {QStringLiteral("waveform"), false};
}

STTModelPicker::STTModelPicker(ModelSelection& models, QWidget* parent) : QWidget(parent), m_models(models)
{
    setObjectName(QStringLiteral("sttModelPicker"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    row->addWidget(m_icon);
    m_menu = new QComboBox(this);
    m_menu->setFixedWidth(200);
    m_menu->setAccessibleName(QStringLiteral("Speech model"));
    row->addWidget(m_menu);
    connect(m_menu, &QComboBox::activated, this, [this](int index) {
        const QString id = m_menu->itemData(index).toString();
        if (!id.isEmpty())
            m_models.setSelectedSTTModel(id);
    });
    connect(&m_models, &ModelSelection::downloadedModelsChanged, this, &STTModelPicker::rebuild);
    connect(&m_models, &ModelSelection::selectedSTTModelChanged, this, &STTModelPicker::rebuild);
    rebuild();
}

void STTModelPicker::rebuild()
{
    m_rebuilding = true;
    m_menu->clear();
    auto* model = qobject_cast<QStandardItemModel*>(m_menu->model());
    const QString selected = m_models.selectedSTTModel();
    int current = -1;
    for (const Group& group : groups(ModelDefinition::models(ModelCategory::stt, &m_models.settingsStore()), m_models.downloadedModels())) {
        m_menu->addItem(group.header);
        if (QStandardItem* header = model->item(m_menu->count() - 1)) {
            header->setFlags(Qt::NoItemFlags);
            QFont f = header->font();
            f.setBold(true);
            header->setFont(f);
        }
        for (const STTModelOption& option : group.options) {
            m_menu->addItem(option.name, option.id);
            if (option.id == selected)
                current = m_menu->count() - 1;
        }
    }
    // An id that no option carries marks nothing; the setting keeps its value.
    m_menu->setCurrentIndex(current);
    if (current < 0)
        m_menu->setPlaceholderText(selected);
    const auto [name, accent] = icon(selected);
    m_iconName = name;
    m_icon->setPixmap(Icons::symbol(name, accent ? Color::accent() : Theme::themeTextTertiary()).pixmap(14, 14));
    m_rebuilding = false;
}

#include "moc_STTModelPicker.cpp"
