#pragma once
// The Auto-Complete tab: the switch (with its one-time latency warning), the model in use, the
// timing, length and option settings, the writer's context, the keys, and a way to the Settings
// window. Every control writes its setting at once.

#include "UI/Kit/ScreenServices.h"

#include <QSet>
#include <QWidget>

class AutoCompleteState;
class ModelSelection;
class Notices;
class WindowState;
class Card;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QSlider;

class AutoCompleteView : public QWidget {
    Q_OBJECT
public:
    struct ModelPill {
        QString icon;
        QString label;
        bool hasModel = false; ///< green state; otherwise orange with "Download a model"
    };
    /// The model that suggests: the chosen one, or the completion model, when one is downloaded.
    static ModelPill modelPill(const QString& selectedLLMModel, const QSet<QString>& downloadedModels);
    static QString delayText(double seconds);
    /// The length segments: "Short" 2, "Medium" 4, "Long" 6.
    static const QList<std::pair<QString, int>>& lengthSegments();

    /// The app state's objects the tab shows and changes.
    struct Dependencies {
        AutoCompleteState& autoComplete; ///< the switch and the settings
        ModelSelection& models;          ///< the model in use
        WindowState& windows;            ///< the Models tab and the Settings window it opens
        Notices& notices;                ///< the toast when Settings cannot open
    };

    AutoCompleteView(Dependencies state, ScreenServices services, QWidget* parent = nullptr);

    /// What the switch does when the user turns it to `on`.
    void setEnabledByUser(bool on);
    QCheckBox* enableSwitch() const { return m_switch; }
    QMessageBox* warning() const { return m_warning; }
    QLabel* statusTitle() const { return m_statusTitle; }
    QLabel* statusLine() const { return m_statusLine; }
    void openSettings();

private:
    void refresh();
    QWidget* buildEnableCard();
    QWidget* buildSettingsCard();
    QWidget* buildContextCard();
    QWidget* buildKeysCard();
    QWidget* buildMoreCard();

    Dependencies m_state;
    ScreenServices m_services;
    QCheckBox* m_switch = nullptr;
    QLabel* m_statusTitle = nullptr;
    QLabel* m_statusLine = nullptr;
    Card* m_enableCard = nullptr;
    QLabel* m_pillIcon = nullptr;
    QLabel* m_pillLabel = nullptr;
    QWidget* m_pickModel = nullptr;
    QLabel* m_delayValue = nullptr;
    QSlider* m_delay = nullptr;
    QButtonGroup* m_length = nullptr;
    QList<std::pair<QCheckBox*, bool (AutoCompleteState::*)() const>> m_toggles;
    QMessageBox* m_warning = nullptr;
};
