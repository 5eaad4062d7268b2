# Speaker diarization (src/Meetings) runs on ONNX Runtime, linked by the speech runtimes. The
# tests read the real Silero voice-activity model that scripts/setup fetched.
quorvel_target_of(Meetings lib)
target_compile_definitions(${lib} PUBLIC QUORVEL_SILERO_TEST_MODEL="${QUORVEL_SILERO_VAD_MODEL}")
