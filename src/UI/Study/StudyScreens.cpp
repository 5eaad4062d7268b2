#include "UI/Study/StudyScreens.h"

#include "UI/Study/StudyToolsPanel.h"

static void initStudyIcons() { Q_INIT_RESOURCE(studyicons); }

namespace StudyScreens {

std::function<QWidget*(qint64, QWidget*)> panelFactory()
{
    initStudyIcons();
    return [](qint64 persistentId, QWidget* parent) -> QWidget* { return new StudyToolsPanel(persistentId, StudyScreenServices::shared(), parent); };
}

}
