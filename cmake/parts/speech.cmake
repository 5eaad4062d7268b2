# Speech recognition runtimes (src/Dictation):
# - whisper.cpp + Parakeet: the static archives that scripts/setup built with their own ggml are
#   linked into one project-owned shared library, libquorvel-whisper.so, whose version script
#   exports only whisper_* and parakeet_*. Its ggml stays hidden, so llama.cpp's ggml can live in
#   the same process. Only the files that include whisper.h/parakeet.h see its headers.
# - ONNX Runtime: the extracted libonnxruntime.so.
# - pocketsphinx with Debian's US-English model: the system speech recognizer.
# Debian's pocketsphinx.pc names /usr/include/sphinxbase, which does not exist (the headers
# are in the multiarch folder): keep only the folders that are there.
pkg_check_modules(POCKETSPHINX REQUIRED pocketsphinx)
set(_ps_includes "")
foreach(dir ${POCKETSPHINX_INCLUDE_DIRS})
  if(EXISTS ${dir})
    list(APPEND _ps_includes ${dir})
  endif()
endforeach()
# Not linked either (it brings BLAS, LAPACK and Fortran's runtime): stubs load pocketsphinx and
# sphinxbase the first time the system recognizer runs.
add_library(quorvel_pocketsphinx INTERFACE)
target_include_directories(quorvel_pocketsphinx INTERFACE ${_ps_includes})
quorvel_lazy_system_library(quorvel_lazy_pocketsphinx pocketsphinx)
quorvel_lazy_system_library(quorvel_lazy_sphinxbase sphinxbase)
target_link_libraries(quorvel_pocketsphinx INTERFACE quorvel_lazy_pocketsphinx quorvel_lazy_sphinxbase)
pkg_check_modules(SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)

if(NOT QUORVEL_WHISPER_PREFIX OR NOT EXISTS ${QUORVEL_WHISPER_PREFIX}/include/whisper.h)
  message(FATAL_ERROR "whisper.cpp runtime missing: run scripts/setup")
endif()
if(NOT QUORVEL_ORT_PREFIX OR NOT EXISTS ${QUORVEL_ORT_PREFIX}/lib/libonnxruntime.so)
  message(FATAL_ERROR "ONNX Runtime missing: run scripts/setup")
endif()

set(_wp ${QUORVEL_WHISPER_PREFIX})
set(_wlib ${_wp}/lib)
if(NOT EXISTS ${_wlib}/libwhisper.a AND EXISTS ${_wp}/lib64/libwhisper.a)
  set(_wlib ${_wp}/lib64)
endif()
file(GLOB _ggml_archives ${_wlib}/libggml*.a)
set(_export_map ${CMAKE_BINARY_DIR}/quorvel-whisper.map)
file(WRITE ${_export_map} "{ global: whisper_*; parakeet_*; local: *; };\n")
file(WRITE ${CMAKE_BINARY_DIR}/quorvel-whisper-empty.c "/* the runtime comes from the archives */\n")
add_library(quorvel_whisper SHARED ${CMAKE_BINARY_DIR}/quorvel-whisper-empty.c)
set_target_properties(quorvel_whisper PROPERTIES
  OUTPUT_NAME quorvel-whisper
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib
  LINK_DEPENDS "${_export_map}")
target_link_libraries(quorvel_whisper PRIVATE
  -Wl,--whole-archive ${_wlib}/libwhisper.a ${_wlib}/libparakeet.a -Wl,--no-whole-archive
  ${_ggml_archives} ${_ggml_archives}
  -Wl,--version-script=${_export_map}
  Threads::Threads m stdc++)
find_package(Threads REQUIRED)

# The headers of this runtime, only for the files that use them.
set(QUORVEL_WHISPER_SOURCES
  ${CMAKE_SOURCE_DIR}/src/Dictation/WhisperRuntime.cpp
  ${CMAKE_SOURCE_DIR}/src/Dictation/ParakeetRuntime.cpp)
quorvel_target_of(Dictation lib)
set_source_files_properties(${QUORVEL_WHISPER_SOURCES} TARGET_DIRECTORY ${lib} PROPERTIES
  INCLUDE_DIRECTORIES ${_wp}/include
  SKIP_PRECOMPILE_HEADERS ON)

# Neither is linked: stubs of their functions load them the first time one is called, so a
# program that recognises no speech never loads them (cmake/LazyLibrary.cmake). The whisper
# library is still built (and installed) with the programs.
quorvel_lazy_library(quorvel_lazy_whisper libquorvel-whisper.so $<TARGET_FILE:quorvel_whisper> DEPENDS quorvel_whisper)
add_library(quorvel_onnxruntime INTERFACE)
target_include_directories(quorvel_onnxruntime INTERFACE ${QUORVEL_ORT_PREFIX}/include)
quorvel_lazy_library(quorvel_lazy_onnxruntime libonnxruntime.so.1 ${QUORVEL_ORT_PREFIX}/lib/libonnxruntime.so)
target_link_libraries(quorvel_onnxruntime INTERFACE quorvel_lazy_onnxruntime)

target_link_libraries(${lib} PUBLIC quorvel_lazy_whisper quorvel_onnxruntime
  quorvel_pocketsphinx PkgConfig::SAMPLERATE)
target_compile_definitions(${lib} PUBLIC QUORVEL_JFK_WAV="${QUORVEL_JFK_WAV}")
# The permissions service (system layer) checks that the system recognizer's model is there.
quorvel_target_of(System system_lib)
target_compile_definitions(${system_lib} PUBLIC QUORVEL_POCKETSPHINX_MODEL_DIR="/usr/share/pocketsphinx/model/en-us")
# Programs find both shared libraries where they were built.
set(CMAKE_BUILD_RPATH ${CMAKE_BUILD_RPATH} ${CMAKE_BINARY_DIR}/lib ${QUORVEL_ORT_PREFIX}/lib)
