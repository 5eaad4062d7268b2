#pragma once
// The meetings glue: the meeting recorder labels voices live with the shared diarization
// engine, a dictation with "Identify speakers" on is labelled by it too, a summary that finds no
// language model opens the model picker, and the store's launch preparation imports an earlier
// meetings file.

#include <QList>
#include <QMetaObject>

class AppState;

QList<QMetaObject::Connection> wireMeetings(AppState& state);
/// Gives the dictation engine the shared diarization engine (part of `wireMeetings`).
void wireDictationSpeakers(AppState& state);
