#include "UI/ImageGenerator/ImageGeneratorPanelController.h"

#include "State/AppWiringTextProcessing.h"
#include "Platform/Clock.h"
#include "Platform/SharedRegistry.h"
#include "Platform/StdoutLog.h"
#include "System/TextInjectionService.h"
#include "TextProcessing/ImageGeneratorViewModel.h"
#include "UI/ImageGenerator/ImageGeneratorPanelView.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {
/// How long an opening panel looks for the app to paste into.
constexpr std::chrono::milliseconds targetLookupDeadline{5000};

void say(const QString& message)
{
    StdoutLog::line(QStringLiteral("ImageGenerator"), message);
}

/// The panel window: a titled tool window above the others that tells when it closes.
class ImageGeneratorPanel : public QWidget {
public:
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (onClose)
            onClose();
        QWidget::closeEvent(event);
    }
};

/// Runs `then` once `window` has gone from the screen (hidden), after its hide.
void afterGone(QWidget* window, std::function<void()> then)
{
    struct Watch : QObject {
        std::function<void()> then;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Hide && then && !static_cast<QWidget*>(watched)->isVisible()) {
                QMetaObject::invokeMethod(QCoreApplication::instance(), std::exchange(then, nullptr), Qt::QueuedConnection);
                deleteLater();
            }
            return false;
        }
    };
    if (!window->isVisible()) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(then), Qt::QueuedConnection);
        return;
    }
    auto* watch = new Watch;
    watch->then = std::move(then);
    watch->setParent(window);
    window->installEventFilter(watch);
}
} // namespace

ImageGeneratorPanelController::ImageGeneratorPanelController(QObject* parent)
    : QObject(parent)
{
}

ImageGeneratorPanelController::~ImageGeneratorPanelController()
{
    delete m_panel.data();
}

ImageGeneratorPanelController& ImageGeneratorPanelController::shared()
{
    return SharedRegistry::get<ImageGeneratorPanelController>();
}

QPoint ImageGeneratorPanelController::placement(const QRect& available)
{
    return {available.x() + available.width() - 440, available.y() + 540 - panelHeight};
}

void ImageGeneratorPanelController::show(const QString& prompt, const std::optional<Workspace::RunningApplication>& targetApp)
{
    if (QThread::currentThread() != thread()) {
        QPointer<ImageGeneratorPanelController> self(this);
        QMetaObject::invokeMethod(this, [self, prompt, targetApp] {
            if (self)
                self->show(prompt, targetApp);
        }, Qt::QueuedConnection);
        return;
    }
    say(QStringLiteral("Creating panel for a prompt of %1 characters").arg(prompt.size()));
    close(); // panels are never reused

    auto* panel = new ImageGeneratorPanel;
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    panel->setWindowTitle(QStringLiteral("Image Generator"));
    auto* model = new ImageGeneratorViewModel(nullptr, panel);
    model->prompt = prompt;
    model->targetApp = targetApp;
    model->setPasteImage([](const QImage& image) { TextInjectionService::shared().pasteImage(image, true); });
    QPointer<ImageGeneratorPanelController> self(this);
    // Without a target app our panel steps aside, so the paste lands in the app behind it: it
    // closes (on Wayland once its last frame has been answered: hidden while the compositor
    // answered it, the app aborted) and the paste follows once it has gone, not into a panel
    // still on screen.
    model->setStepAside([self, panel](std::function<void()> then) {
        afterGone(panel, std::move(then));
        if (self && self->m_panel == panel)
            self->close();
        else
            panel->close();
    });

    auto* view = new ImageGeneratorPanelView(model, panel);
    view->onDismiss = [self] {
        if (self)
            self->close();
    };
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    panel->resize(panelWidth, panelHeight);
    panel->move(100, 100);
    panel->onClose = [self, panel] {
        if (self)
            self->forget(panel);
    };
    m_panel = panel;
    m_viewModel = model;

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QPoint at = placement(screen->availableGeometry());
        panel->move(at);
        say(QStringLiteral("Positioned panel at x:%1, y:%2").arg(at.x()).arg(at.y()));
    }
    panel->show();
    panel->raise();
    const QRect frame = panel->frameGeometry();
    say(QStringLiteral("Panel ordered front, frame: (%1, %2, %3, %4)").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
    QTimer::singleShot(100, panel, [panel] {
        panel->raise();
        panel->activateWindow();
        say(QStringLiteral("Panel activated, isVisible: %1").arg(panel->isVisible() ? QStringLiteral("true") : QStringLiteral("false")));
    });
}

void ImageGeneratorPanelController::close()
{
    if (!m_panel)
        return;
    say(QStringLiteral("Closing panel"));
    QPointer<QWidget> panel = m_panel.data();
    forget(panel);
    panel->close();
    if (panel)
        panel->deleteLater(); // with its model
}

void ImageGeneratorPanelController::forget(QWidget* closing)
{
    // Only the panel that is closing: a panel opened since stays tracked.
    if (m_panel != closing)
        return;
    m_panel.clear();
    m_viewModel.clear();
}

void installImageGeneratorPanel()
{
    setImagePanelOpener([](const QString& prompt, const QString& bundleId) {
        auto& controller = ImageGeneratorPanelController::shared();
        if (QThread::currentThread() != controller.thread()) {
            // Off the main thread the desktop may be asked here; the panel opens on the main thread.
            controller.show(prompt, Workspace::shared().runningApplication(bundleId));
            return true;
        }
        controller.show(prompt, std::nullopt);
        // The app to paste into is looked for off the main thread (each window of the desktop is
        // a question to the X server, which another client may hold): the panel opens at once
        // and learns it when it is found. Until then an insert pastes into the app behind it.
        QPointer<ImageGeneratorViewModel> model = controller.viewModel();
        Workspace::shared().askRunningApplication(bundleId, model, Clock::shared(), targetLookupDeadline,
                                                  [model](std::optional<Workspace::RunningApplication> app) {
            if (model && app && !model->targetApp)
                model->targetApp = app;
        });
        return controller.panel() != nullptr;
    });
}

#include "moc_ImageGeneratorPanelController.cpp"
