#pragma once
// The diagram canvas's web host as the screens see it, without the web engine: the handle
// through which the diagram editor pushes scenes into the page (`ExcalidrawController`), and the
// factory that makes the host widget. The web host library (Canvas/WebHost) installs the factory
// at start-up; a program built without it has none, and the editor says so.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class Clock;
class QWidget;

/// The owner's handle into the page: scenes pushed before the page is ready wait there, the
/// last one wins; without a page (not made yet, or gone) a push does nothing.
class ExcalidrawController : public QObject {
    Q_OBJECT
public:
    explicit ExcalidrawController(QObject* parent = nullptr) : QObject(parent) {}
    /// Called by the host when it is made: `load` shows a scene; `owner` is the host object
    /// whose life bounds the attachment.
    void attach(QObject* owner, std::function<void(const QByteArray&)> load);
    bool isAttached() const { return !m_owner.isNull(); }
    void loadScene(const QByteArray& scene);

private:
    QPointer<QObject> m_owner;
    std::function<void(const QByteArray&)> m_load;
};

namespace ExcalidrawHost {
struct Config {
    QString noteID;
    /// The scene shown when the page becomes ready; none: the empty scene.
    std::optional<QByteArray> initialDocument;
    ExcalidrawController* controller = nullptr;
    bool dark = true;
    /// Every change of the page that is accepted, as scene bytes.
    std::function<void(const QByteArray&)> onChange;
    /// The clock of the echo window (the shared clock when null).
    Clock* clock = nullptr;
};
using Factory = std::function<QWidget*(const Config& config, QWidget* parent)>;

void install(Factory factory);
bool isInstalled();
/// A new host widget, or nullptr when no web host is installed.
QWidget* make(const Config& config, QWidget* parent);
/// What the editor shows in its place when there is none.
QString unavailableText();
}
