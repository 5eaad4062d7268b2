# The long dictation's reference and recording: whisper-cli, the speech bench's Whisper model and
# the meeting bench's generator of sentences with pauses.
get_filename_component(speech_bench_models ${QUORVEL_WHISPER_PREFIX} DIRECTORY)
target_compile_definitions(${BENCH_TARGET} PRIVATE
  QUORVEL_WHISPER_TOOLS="${QUORVEL_WHISPER_TOOLS}"
  QUORVEL_SPEECH_BENCH_MODELS="${speech_bench_models}/speech-bench-models-v2"
  QUORVEL_SPEECH_MODEL_MAKER="${CMAKE_SOURCE_DIR}/tests/fixtures/speech/make_models.py"
  QUORVEL_MEETING_MAKER="${CMAKE_SOURCE_DIR}/bench/meeting_scale/make_meeting.py")
