# Read-aloud: the system voice speaks with libespeak-ng (synchronous synthesis into memory,
# with word events). Playback and capture use libpulse, which audio.cmake links already.
pkg_check_modules(ESPEAKNG REQUIRED IMPORTED_TARGET espeak-ng)
target_link_libraries(quorvel_core PUBLIC PkgConfig::ESPEAKNG)
# Two real Kokoro voice files that scripts/setup fetched, for the voice-loading tests.
target_compile_definitions(quorvel_core PUBLIC QUORVEL_KOKORO_TEST_VOICES="${QUORVEL_KOKORO_VOICES_DIR}")
