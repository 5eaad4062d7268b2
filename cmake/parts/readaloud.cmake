# Read-aloud: the system voice speaks with libespeak-ng (synchronous synthesis into memory,
# with word events); Kokoro runs on ONNX Runtime (its imported target comes from speech.cmake).
# Playback and capture use libpulse, which audio.cmake links already.
quorvel_target_of(Speech lib)
pkg_check_modules(ESPEAKNG REQUIRED IMPORTED_TARGET espeak-ng)
target_link_libraries(${lib} PUBLIC PkgConfig::ESPEAKNG quorvel_onnxruntime)
# espeak-ng's own audio device is none (the file says why): an object of every program that
# links espeak-ng through this layer, since a program's own definition is the one espeak-ng's call
# finds, and an archive's would be a link back from espeak-ng into a layer linked before it.
target_sources(${lib} INTERFACE ${CMAKE_SOURCE_DIR}/src/Speech/EspeakAudioDevice.cpp)
# It includes nothing: loading a program's precompiled headers made each of its fifty copies
# take two seconds to compile instead of a twentieth.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/Speech/EspeakAudioDevice.cpp PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
# Two real Kokoro voice files that scripts/setup fetched, for the voice-loading tests.
target_compile_definitions(${lib} PUBLIC QUORVEL_KOKORO_TEST_VOICES="${QUORVEL_KOKORO_VOICES_DIR}")
