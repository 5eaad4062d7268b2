# Subtitles: the voice-activity detector (src/Speech) runs the Silero model that scripts/setup
# fetched on ONNX Runtime (linked by readaloud.cmake); media files are read through FFmpeg's
# libraries, which the platform layer links (meetings.cmake).
quorvel_target_of(Speech lib)
if(NOT QUORVEL_SILERO_VAD_MODEL OR NOT EXISTS ${QUORVEL_SILERO_VAD_MODEL})
  message(FATAL_ERROR "Silero VAD model missing: run scripts/setup")
endif()
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/Speech/SileroVADProcessor.cpp TARGET_DIRECTORY ${lib}
  PROPERTIES COMPILE_DEFINITIONS QUORVEL_SILERO_VAD_MODEL="${QUORVEL_SILERO_VAD_MODEL}")
