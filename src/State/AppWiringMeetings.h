#pragma once
// The meetings glue: the meeting recorder labels voices live with the shared diarization
// engine, and a summary that finds no language model opens the model picker.

#include <QList>
#include <QMetaObject>

class AppState;

QList<QMetaObject::Connection> wireMeetings(AppState& state);
