# The system voice's start in a fresh process: it links the speech layer as the app does.
quorvel_target_of(Speech speech_lib)
target_link_libraries(quorvel-test-espeak-start PRIVATE ${speech_lib})
