# Read-aloud: the system voice speaks with libespeak-ng (synchronous synthesis into memory,
# with word events); Kokoro runs on ONNX Runtime (its imported target comes from speech.cmake).
# Playback and capture use libpulse, which audio.cmake links already.
quorvel_target_of(Speech lib)
pkg_check_modules(ESPEAKNG REQUIRED IMPORTED_TARGET espeak-ng)
target_link_libraries(${lib} PUBLIC PkgConfig::ESPEAKNG quorvel_onnxruntime)
# Two real Kokoro voice files that scripts/setup fetched, for the voice-loading tests.
target_compile_definitions(${lib} PUBLIC QUORVEL_KOKORO_TEST_VOICES="${QUORVEL_KOKORO_VOICES_DIR}")
