#include "UI/ModelManagement/ModelScreenRedraw.h"

#include "State/AppState.h"
#include "UI/ModelManagement/ModelWidgets.h"

#include <QTimer>
#include <QWidget>

ModelScreenRedraw::ModelScreenRedraw(QWidget* view, AppState& state, std::function<void()> redraw, std::initializer_list<StateSignal> followed)
    : QObject(view), m_view(view), m_state(state), m_redraw(std::move(redraw))
{
    for (StateSignal s : followed)
        connect(&m_state, s, this, &ModelScreenRedraw::request);
    connect(&m_state, &AppState::activeDownloadsChanged, this, &ModelScreenRedraw::downloadsChanged);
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
    m_shown = m_state.activeDownloads();
}

void ModelScreenRedraw::downloadsChanged()
{
    const auto now = m_state.activeDownloads();
    if (!m_pending && ModelWidgets::updateProgressInPlace(m_view, m_shown, now))
        m_shown = now;
    else
        request();
}
