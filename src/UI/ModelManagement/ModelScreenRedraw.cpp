#include "UI/ModelManagement/ModelScreenRedraw.h"

#include "State/ModelSelection.h"
#include "UI/ModelManagement/ModelWidgets.h"

#include <QTimer>
#include <QWidget>

ModelScreenRedraw::ModelScreenRedraw(QWidget* view, ModelSelection& models, std::function<void()> redraw, std::initializer_list<StateSignal> followed)
    : QObject(view), m_view(view), m_models(models), m_redraw(std::move(redraw))
{
    for (StateSignal s : followed)
        connect(&m_models, s, this, &ModelScreenRedraw::request);
    connect(&m_models, &ModelSelection::activeDownloadsChanged, this, &ModelScreenRedraw::downloadsChanged);
}

void ModelScreenRedraw::request()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_pending)
            m_redraw();
    });
}

void ModelScreenRedraw::drawn()
{
    m_pending = false;
    m_shown = m_models.activeDownloads();
}

void ModelScreenRedraw::downloadsChanged()
{
    const auto now = m_models.activeDownloads();
    if (!m_pending && ModelWidgets::updateProgressInPlace(m_view, m_shown, now))
        m_shown = now;
    else
        request();
}
