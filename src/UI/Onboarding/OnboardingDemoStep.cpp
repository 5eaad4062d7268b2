#include "UI/Onboarding/OnboardingView.h"
#include "UI/Onboarding/OnboardingPieces.h"

using namespace Onboarding;
using namespace OnboardingPieces;
namespace W = ScreenWidgets;

// ---- demo -------------------------------------------------------------------------------------

QWidget* OnboardingView::buildDemo()
{
    Page page = makePage(this);
    QWidget* host = page.content->parentWidget();
    page.content->addWidget(heading(QStringLiteral("Watch your fingers catch up"), 24, host));
    page.content->addWidget(body(QStringLiteral("Type the start of a sentence. AI suggests the rest.\nPress Tab — done. No app switching, no copy-paste."), host));
    auto* demo = new AutocompleteDemoView(host);
    demo->setFixedHeight(220);
    page.content->addWidget(demo);
    m_aiStatusHost = new QWidget(host);
    auto* line = new QHBoxLayout(m_aiStatusHost);
    line->setContentsMargins(0, 4, 0, 0);
    line->setSpacing(6);
    fillAiStatus();
    page.content->addWidget(m_aiStatusHost);
    page.content->addStretch();
    page.footer->addWidget(downloadStatus(page.widget));
    // The button sets autocomplete up: it is switched on (it starts suggesting once its model is
    // on disk) and the setup goes on.
    page.footer->addWidget(primaryButton(QStringLiteral("Set it up for me"), QStringLiteral("arrow.right"), [this] {
        m_state.autoComplete.setAutoCompleteEnabled(true);
        advance(Step::permissions);
    }, page.widget), 0, Qt::AlignHCenter);
    return page.widget;
}
