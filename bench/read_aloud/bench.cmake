# The cold figure's reference: a bare program of espeak-ng's library and the sound server's, and
# nothing else (bare_reference.c), run beside our fresh process; built a second time starting
# Qt first (bare_qt_start.cpp), the start every Qt program has, which is the headline's reference.
# Both start espeak-ng as ours does, without an audio device of its own (EspeakAudioDevice.cpp).
pkg_check_modules(PULSE_SIMPLE REQUIRED IMPORTED_TARGET libpulse-simple)
add_executable(bench_read_aloud_bare ${CMAKE_CURRENT_LIST_DIR}/bare_reference.c ${CMAKE_SOURCE_DIR}/src/Speech/EspeakAudioDevice.cpp)
target_link_libraries(bench_read_aloud_bare PRIVATE PkgConfig::ESPEAKNG PkgConfig::PULSE_SIMPLE)
add_executable(bench_read_aloud_bare_qt ${CMAKE_CURRENT_LIST_DIR}/bare_reference.c ${CMAKE_CURRENT_LIST_DIR}/bare_qt_start.cpp
  ${CMAKE_SOURCE_DIR}/src/Speech/EspeakAudioDevice.cpp)
target_compile_definitions(bench_read_aloud_bare_qt PRIVATE BARE_WITH_QT)
target_link_libraries(bench_read_aloud_bare_qt PRIVATE PkgConfig::ESPEAKNG PkgConfig::PULSE_SIMPLE Qt6::Core)
set_target_properties(bench_read_aloud_bare bench_read_aloud_bare_qt PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(${BENCH_TARGET} bench_read_aloud_bare bench_read_aloud_bare_qt)
