#pragma once
// Random-weight speech models for the tests, written once per test run by
// tests/fixtures/speech/make_models.py into a temporary folder, and test speech from flite.

#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "TestSupport.h"

class WhisperSTTEngine;

namespace SpeechTestModels {
/// Path of a generated model ("whisper", "parakeet": a file; "nemotron": a folder).
/// "whisper-words" and "parakeet-words" say many timed words (each a word of its own) where
/// the others say one or run their pieces together: for tests that need words through time.
QString path(const QString& kind);
/// Copies the generated model into the place the engines look for catalogue models.
void installWhisper(const QString& variant, const QString& fileName);
void installParakeet(const QString& folderName, const QString& kind = QStringLiteral("parakeet"));
void installNemotron(const QString& folderName);
/// Options for the random Whisper model: forced to emit tokens, one thread (tiny graphs: more
/// threads only wait on each other).
void useWhisperTestOptions(WhisperSTTEngine& engine);
/// The random model as the small variant in the engine's folder, with those options.
void useWhisperTestModel(WhisperSTTEngine& engine);
/// Speech by flite's kal16 voice as a 16 kHz WAV file in a temporary folder.
QString speak(const QString& text);
/// The address of a model hub on the loopback where nobody listens: every download from it
/// fails at once.
QString closedHubUrl();
/// A 16 kHz tone-and-noise signal (deterministic) of `seconds`.
std::vector<float> signal(double seconds);

/// Starts an operation that reports through a completion and waits (pumping events) for it.
template <class T>
std::optional<T> await(std::function<void(std::function<void(T)>)> start,
                       std::chrono::milliseconds timeout = std::chrono::seconds(60))
{
    std::optional<T> out;
    start([&](T v) { out = std::move(v); });
    TestSupport::waitFor([&] { return out.has_value(); }, timeout);
    return out;
}
}
