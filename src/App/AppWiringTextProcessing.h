#pragma once
// Connects the rewriting and the spoken emoji requests to the app state: the selected language
// model, the model picker when no model can be used, and the paste that puts an emoji into the
// target app (the clipboard comes back afterwards).

#include <QList>
#include <QMetaObject>

class AppState;

QList<QMetaObject::Connection> wireTextProcessing(AppState& state);
