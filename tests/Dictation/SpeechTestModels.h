#pragma once
// Random-weight speech models for the tests, written once per test run by
// tests/fixtures/speech/make_models.py into a temporary folder, and test speech from flite.

#include <QString>
#include <vector>

namespace SpeechTestModels {
/// Path of a generated model ("whisper", "parakeet": a file; "nemotron": a folder).
QString path(const QString& kind);
/// Copies the generated model into the place the engines look for catalogue models.
void installWhisper(const QString& variant, const QString& fileName);
void installParakeet(const QString& folderName);
void installNemotron(const QString& folderName);
/// Speech by flite's kal16 voice as a 16 kHz WAV file in a temporary folder.
QString speak(const QString& text);
/// A 16 kHz tone-and-noise signal (deterministic) of `seconds`.
std::vector<float> signal(double seconds);
}
