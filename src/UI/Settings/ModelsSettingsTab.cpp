#include "UI/Settings/ModelsSettingsTab.h"

#include "App/AppState.h"
#include "UI/ModelManagement/ModelSheets.h"

#include <QPushButton>

ModelsSettingsTab::ModelsSettingsTab(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Models"), parent)
{
    AppState* state = &context.state;
    QVBoxLayout* general = section(QStringLiteral("Models"));
    toggle(general, QStringLiteral("Remove filler words"), QStringLiteral("removeFillerWords"), true);
    auto* manage = new QPushButton(QStringLiteral("Manage Models..."), general->parentWidget());
    manage->setObjectName(QStringLiteral("manageModels"));
    connect(manage, &QPushButton::clicked, this, [state] { state->setShowModelDownload(true); });
    general->addWidget(manage, 0, Qt::AlignLeft);
    caption(general, QStringLiteral("Choose, download and remove the speech, voice and language models below."));
    QWidget* screen = ModelSheets::makeModelsTab(*state, nullptr);
    screen->setObjectName(QStringLiteral("modelsScreen"));
    screen->setMinimumHeight(520);
    addToBody(screen, 1);
}
