#pragma once
// The dictation engine's own files share this; nothing else includes it.

#include "Dictation/DictationEngine.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

// State shared with the capture thread: the recorded samples, the level throttle and whether
// the samples also feed a Nemotron stream.
struct DictationEngine::Shared {
    std::mutex mutex;
    std::vector<float> samples;
    std::chrono::steady_clock::time_point lastLevel{};
    bool stream = false;
    std::function<void(std::vector<float>)> append;
};
