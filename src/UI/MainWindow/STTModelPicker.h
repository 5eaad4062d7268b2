#pragma once
// The speech-model chooser of the Dictation tab: Parakeet and Nemotron always, the Whisper
// models that are on disk, grouped by family. Choosing writes `selectedSTTModel`; nothing is
// downloaded or loaded from here.

#include "Models/ModelDefinition.h"
#include "TextProcessing/ParakeetModelOptions.h"

#include <QSet>
#include <QWidget>

class ModelSelection;
class QComboBox;
class QLabel;

class STTModelPicker : public QWidget {
    Q_OBJECT
public:
    struct Group {
        QString header;
        QList<STTModelOption> options;
    };
    /// The menu's sections: the fixed Parakeet and Nemotron groups, then the downloaded Whisper
    /// models of `catalogue` (speech entries, catalogue order) when there is one.
    static QList<Group> groups(const QList<ModelDefinition>& catalogue, const QSet<QString>& downloaded);
    /// The control's icon for the selected id and whether it is drawn in the accent colour.
    static std::pair<QString, bool> icon(const QString& selectedId);

    explicit STTModelPicker(ModelSelection& models, QWidget* parent = nullptr);
    QComboBox* menu() const { return m_menu; }
    QString iconName() const { return m_iconName; }

private:
    void rebuild();
    ModelSelection& m_models;
    QComboBox* m_menu;
    QLabel* m_icon;
    QString m_iconName;
    bool m_rebuilding = false;
};
