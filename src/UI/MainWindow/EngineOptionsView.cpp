#include "UI/MainWindow/EngineOptionsView.h"

#include "Base/Theme.h"
#include "Models/ModelDefinition.h"
#include "Speech/VoiceCloneTTSEngine.h"
#include "State/ModelSelection.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace {
/// A slider position is a tenth.
int ticks(float value) { return int(std::lround(value * 10)); }
}

const QList<EngineOptionsView::SliderRow>& EngineOptionsView::sliderRows()
{
    static const QList<SliderRow> rows{
        {QStringLiteral("Emotion"), &VoiceCloneTTSEngine::exaggeration, 0.0f, 1.0f},
        {QStringLiteral("Variation"), &VoiceCloneTTSEngine::temperature, 0.5f, 1.5f},
        {QStringLiteral("CFG"), &VoiceCloneTTSEngine::cfgWeight, 0.0f, 1.0f},
    };
    return rows;
}

QString EngineOptionsView::valueText(float value) { return QString::asprintf("%.1f", double(value)); }

EngineOptionsView::EngineOptionsView(ModelSelection& state, VoiceCloneTTSEngine& engine, const QString& noModelsReason, QWidget* parent)
    : QWidget(parent), m_state(state), m_engine(engine)
{
    setObjectName(QStringLiteral("engineOptions"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new Card(this, Theme::themeSurface(), Theme::themeBorder(), 12);
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->addWidget(ScreenWidgets::text(QStringLiteral("Engine Options"), Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), card));
    header->addStretch();
    m_picker = new QComboBox(card);
    m_picker->setMaximumWidth(180);
    m_picker->setAccessibleName(QStringLiteral("Voice-cloning model"));
    for (const ModelDefinition& model : ModelDefinition::models(ModelCategory::voiceClone, &state.settingsStore()))
        m_picker->addItem(model.name, model.id);
    if (m_picker->count() == 0) {
        // Nothing to choose on this system: the picker says why instead of staying blank.
        m_picker->setPlaceholderText(QStringLiteral("None available"));
        m_picker->setEnabled(false);
        m_picker->setToolTip(noModelsReason);
    }
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const QString id = m_picker->itemData(index).toString();
        if (!id.isEmpty())
            m_state.setSelectedVoiceCloneModel(id);
    });
    header->addWidget(m_picker);
    column->addLayout(header);

    m_slidersBlock = new QWidget(card);
    auto* rows = new QVBoxLayout(m_slidersBlock);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    for (const SliderRow& def : sliderRows()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        QLabel* label = ScreenWidgets::text(def.label, Theme::font(12, QFont::Medium), Theme::themeTextSecondary(), m_slidersBlock);
        label->setMinimumWidth(80);
        row->addWidget(label);
        auto* slider = new QSlider(Qt::Horizontal, m_slidersBlock);
        slider->setRange(ticks(def.minimum), ticks(def.maximum));
        slider->setAccessibleName(def.label);
        QPalette pal = slider->palette();
        pal.setColor(QPalette::Highlight, Color::accent());
        slider->setPalette(pal);
        row->addWidget(slider, 1);
        QLabel* value = ScreenWidgets::text(QString(), Theme::font(11, QFont::Normal), Theme::themeTextTertiary(), m_slidersBlock);
        value->setMinimumWidth(30);
        row->addWidget(value);
        auto member = def.value;
        connect(slider, &QSlider::valueChanged, this, [this, member, value](int position) {
            m_engine.*member = float(position) / 10.0f;
            value->setText(valueText(m_engine.*member));
        });
        m_sliders << slider;
        m_values << value;
        rows->addLayout(row);
    }
    column->addWidget(m_slidersBlock);
    m_fastNote = ScreenWidgets::text(QStringLiteral("Fast voice cloning - no additional settings"), Theme::font(11, QFont::Normal),
                                     Theme::themeTextTertiary(), card);
    m_fastNote->setContentsMargins(0, 8, 0, 8);
    column->addWidget(m_fastNote);

    connect(&m_state, &ModelSelection::selectedVoiceCloneModelChanged, this, &EngineOptionsView::refresh);
    refresh();
}

void EngineOptionsView::refresh()
{
    const QString model = m_state.selectedVoiceCloneModel();
    const int index = m_picker->findData(model);
    if (index >= 0)
        m_picker->setCurrentIndex(index);
    const bool full = model == QLatin1String("chatterbox-full");
    m_slidersBlock->setVisible(full);
    m_fastNote->setVisible(!full);
    for (qsizetype i = 0; i < m_sliders.size(); ++i) {
        const SliderRow& def = sliderRows()[i];
        // The engine's value, held to the slider's range.
        const float value = std::clamp(m_engine.*def.value, def.minimum, def.maximum);
        QSignalBlocker block(m_sliders[i]);
        m_sliders[i]->setValue(ticks(value));
        m_values[i]->setText(valueText(value));
    }
}

#include "moc_EngineOptionsView.cpp"
