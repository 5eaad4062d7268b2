#pragma once
// The image generator panel on screen, one at a time: `show` closes any open panel and opens a
// fresh one (new model, so nothing of an earlier panel is kept) near the top right corner of the
// primary screen, above other windows; closing it by any means forgets it. The panel pastes
// through the text injection's paste path; without a target app, Insert closes the panel first
// and pastes once it has gone, into the app behind it. Prompts are user text: only their lengths are written.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <optional>

#include "Platform/Workspace.h"
#include "TextProcessing/ImageGeneratorViewModel.h"

class QWidget;

class ImageGeneratorPanelController : public QObject {
    Q_OBJECT
public:
    static constexpr int panelWidth = 420;
    static constexpr int panelHeight = 520;

    explicit ImageGeneratorPanelController(QObject* parent = nullptr);
    ~ImageGeneratorPanelController() override;
    static ImageGeneratorPanelController& shared();

    /// Opens a fresh panel for the prompt and the app to paste into (none: the app behind ours).
    /// Callable from any thread; off the main thread it runs on the main thread later.
    void show(const QString& prompt, const std::optional<Workspace::RunningApplication>& targetApp);
    /// Closes the open panel, if any, and forgets it and its model.
    void close();

    QWidget* panel() const { return m_panel; }
    ImageGeneratorViewModel* viewModel() const { return m_viewModel; }

    /// The panel's top-left corner in `available` (the primary screen's available area):
    /// 440 left of its right edge and 20 below its top, so the 520-high panel ends 540 below it.
    static QPoint placement(const QRect& available);

private:
    void forget(QWidget* closing);

    QPointer<QWidget> m_panel;
    QPointer<ImageGeneratorViewModel> m_viewModel;
};

/// Lets the dictation's picture requests open the panel (see AppWiringTextProcessing).
void installImageGeneratorPanel();
