#pragma once
// The voice-cloning options the Read Aloud tab shows while a cloned voice is selected: the
// cloning model (setting `selectedVoiceCloneModel`) and, for the full model, the three
// generation sliders of the shared voice-clone engine (not stored as settings).

#include <QWidget>

class QComboBox;
class QLabel;
class QSlider;
class ModelSelection;
class VoiceCloneTTSEngine;

class EngineOptionsView : public QWidget {
    Q_OBJECT
public:
    struct SliderRow {
        QString label;
        float VoiceCloneTTSEngine::*value;
        float minimum;
        float maximum;
    };
    /// "Emotion", "Variation" and "CFG", in order, with their ranges (steps of 0.1).
    static const QList<SliderRow>& sliderRows();
    /// "%.1f".
    static QString valueText(float value);

    /// `noModelsReason` is what the model picker says while the catalogue has no cloning model.
    /// `models`: the selected cloning model (and the store the catalogue reads).
    EngineOptionsView(ModelSelection& models, VoiceCloneTTSEngine& engine, const QString& noModelsReason, QWidget* parent = nullptr);

    QComboBox* modelPicker() const { return m_picker; }
    QList<QSlider*> sliders() const { return m_sliders; }
    QList<QLabel*> valueLabels() const { return m_values; }
    QWidget* slidersBlock() const { return m_slidersBlock; }
    QLabel* fastNote() const { return m_fastNote; }

private:
    void refresh();

    ModelSelection& m_state;
    VoiceCloneTTSEngine& m_engine;
    QComboBox* m_picker = nullptr;
    QWidget* m_slidersBlock = nullptr;
    QList<QSlider*> m_sliders;
    QList<QLabel*> m_values;
    QLabel* m_fastNote = nullptr;
};
