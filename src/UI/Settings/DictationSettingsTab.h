#pragma once
// The Speech Engine tab: how numbers are written, agent mode and its shell-command switches, the
// recognition language and automatic punctuation, and the rewriting of dictated text by the
// local language model. Every control writes its setting (or the app state's) at once; the
// language picker reads an absent language as "en-US".

#include "Base/AppStateTypes.h"
#include "Platform/DesktopSession.h"
#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

#include <QList>
#include <QPair>

class ToggleSwitch;

class DictationSettingsTab : public SettingsForm {
    Q_OBJECT
public:
    explicit DictationSettingsTab(const SettingsContext& context, QWidget* parent = nullptr);

    /// The recognition languages offered: (stored code, shown name), in picker order.
    static const QList<QPair<QString, QString>>& languages();
    /// The enhancement picker's text of a mode: label, description and symbol.
    struct ModeText {
        QString label;
        QString description;
        QString symbol;
    };
    static ModeText modeText(AIEnhancementMode mode);
    /// The caption under Enable Agent Mode on a desktop whose shortcuts take this route.
    static QString agentCaption(DesktopSession::HotkeyRoute route);

    /// A switch with its title over a caption; the row widget is the switch's parent.
    ToggleSwitch* captionedToggle(QVBoxLayout* section, const QString& title, const QString& caption, const Setting<bool>& setting);
};
