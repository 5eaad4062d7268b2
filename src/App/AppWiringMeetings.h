#pragma once
// The meetings glue: a summary that finds no language model opens the model picker.

#include <QList>
#include <QMetaObject>

class AppState;

QList<QMetaObject::Connection> wireMeetings(AppState& state);
