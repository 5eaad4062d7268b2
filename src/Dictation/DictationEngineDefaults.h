#pragma once
// What a dictation engine uses when its owner gives it nothing else: the microphone through the
// sound server, the shared recognition engines, and delivery into the app in front (focus,
// typing, pasting through the clipboard).

#include "Dictation/DictationEngine.h"

namespace DictationEngineDefaults {
/// A recorder of `microphone` (the default source when empty) that hands its samples to `handler`.
std::expected<std::unique_ptr<DictationEngine::Recorder>, DictationEngine::DictationError>
openPulseRecorder(DictationEngine::SampleHandler handler, const QString& microphone = QString());
/// Connects the recorders' kept connection to the sound server ahead of the first dictation
/// (blocking: run it off the main thread). A server that does not answer leaves nothing kept.
void connectMicrophone();
DictationEngine::Recognizers sharedRecognizers();
DictationEngine::Delivery sharedDelivery(Workspace* workspace);
}
