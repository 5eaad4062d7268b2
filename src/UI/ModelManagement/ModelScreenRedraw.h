#pragma once
// When a model screen redraws: once per turn of the event loop after any change of the state it
// follows, except that a change of byte counts alone moves the figures already on screen.

#include "Base/AppStateTypes.h"

#include <QMap>
#include <QObject>
#include <functional>
#include <initializer_list>

class ModelSelection;
class QWidget;

class ModelScreenRedraw : public QObject {
public:
    using StateSignal = void (ModelSelection::*)();
    /// Follows the `followed` signals of `models` and its download table for `view`; `redraw` rebuilds it.
    ModelScreenRedraw(QWidget* view, ModelSelection& models, std::function<void()> redraw, std::initializer_list<StateSignal> followed);
    /// Asks for a redraw in the next turn of the event loop.
    void request();
    /// The screen was just drawn from the current state (a pending request is dropped).
    void drawn();

private:
    void downloadsChanged();

    QWidget* m_view;
    ModelSelection& m_models;
    std::function<void()> m_redraw;
    bool m_pending = false;
    QMap<QString, DownloadProgress> m_shown; ///< the download table the screen shows
};
