#pragma once
// The selection assistant's floating popup: it reads the selection, makes the controller and
// the view, opens beside the selection (below it, else above, kept 8 px inside the screen's
// free area) and closes again. It is the controller's presenter: before text is pasted into
// the other app it steps aside (hides and gives that app's window the focus back, since on X11
// no window takes keys while another app stays active) and comes back afterwards without
// taking the focus, closing itself 12 seconds later.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>

#include "Assistant/SelectionPopupController.h"
#include "Platform/ClockFwd.h"

class QWidget;
class SelectionPopupView;

class SelectionPopupPanel : public QObject, public SelectionPopupPresenting {
    Q_OBJECT
public:
    static constexpr int width = 400, height = 440, gap = 8;
    static constexpr int autoCloseSeconds = 12;

    struct Screen {
        QRect geometry;
        QRect available; ///< without panels and docks
    };
    /// Where the popup goes, in desktop coordinates (y down). `primary` indexes `screens` (-1: none).
    static QRect panelFrame(const std::optional<QRectF>& anchor, const QList<Screen>& screens, int primary, QSize size,
                            QPoint mouse);

    struct Dependencies {
        std::shared_ptr<SelectionReading> reader;
        std::function<std::unique_ptr<SelectionPopupController>()> makeController;
        /// Gives the captured app's window the focus back (true when it could).
        std::function<bool(qint32 pid)> activateApp;
    };
    explicit SelectionPopupPanel(Dependencies collaborators, Clock& clock = sharedClock(), QObject* parent = nullptr);
    ~SelectionPopupPanel() override;
    static SelectionPopupPanel& shared();
    /// The shared popup's `activateApp`: asks the window manager to bring the process's window
    /// forward, off the main thread; true once the request is under way.
    static bool activateAppOffThread(qint32 pid);

    /// The shortcut's toggle: closes a visible popup, else opens a fresh one.
    void toggle();
    /// Reads the selection and shows the popup; `shown` runs once it is on screen.
    void show(std::function<void()> shown = {});
    void dismiss() override;
    void stepAside() override;
    void comeBack() override;
    /// The popup window lost the keyboard focus.
    void windowDidResignKey();

    bool isVisible() const;
    bool isSteppingAside() const { return m_steppingAside; }
    bool isAutoClosePending() const;
    QWidget* window() const { return m_window; }
    SelectionPopupView* view() const;
    SelectionPopupController* controller() const { return m_controller.get(); }

signals:
    void visibilityChanged(bool visible);

private:
    void cancelAutoClose();
    void makeWindow();

    Dependencies m_collaborators;
    Clock& m_clock;
    QPointer<QWidget> m_window;
    QPointer<SelectionPopupView> m_view;
    std::unique_ptr<SelectionPopupController> m_controller;
    bool m_steppingAside = false;
    ClockTimerId m_autoClose = 0;
};
