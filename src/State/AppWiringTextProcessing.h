#pragma once
// Connects the rewriting and the spoken emoji requests to the app state: the selected language
// model, the model picker when no model can be used, and the paste that puts an emoji into the
// target app (the clipboard comes back afterwards), the paste of a placeholder picture, and the
// image generator panel, which the shell installs (setImagePanelOpener).

#include <QList>
#include <QMetaObject>
#include <QString>
#include <functional>

class AppState;

QList<QMetaObject::Connection> wireTextProcessing(AppState& state);

/// Opens the image generator panel with a prompt, to paste into the app with the bundle
/// identifier; whether it opened. Installed by the shell, which owns the panel.
using ImagePanelOpener = std::function<bool(const QString& prompt, const QString& bundleId)>;
void setImagePanelOpener(ImagePanelOpener opener);
