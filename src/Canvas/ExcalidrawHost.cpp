#include "Canvas/ExcalidrawHost.h"

void ExcalidrawController::attach(QObject* owner, std::function<void(const QByteArray&)> load)
{
    m_owner = owner;
    m_load = std::move(load);
}

void ExcalidrawController::loadScene(const QByteArray& scene)
{
    if (m_owner && m_load)
        m_load(scene);
}

namespace ExcalidrawHost {

namespace {
Factory& installed()
{
    static Factory factory;
    return factory;
}
}

void install(Factory factory) { installed() = std::move(factory); }
bool isInstalled() { return bool(installed()); }

QWidget* make(const Config& config, QWidget* parent) { return installed() ? installed()(config, parent) : nullptr; }

QString unavailableText() { return QStringLiteral("This program was built without the web view the diagram editor runs in."); }

}

#include "moc_ExcalidrawHost.cpp"
