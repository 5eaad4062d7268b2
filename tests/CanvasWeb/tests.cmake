# The diagram page in a real web view, on the real X server: the stub page and the Excalidraw
# bundle the build copied into share/quorvel/Excalidraw.
target_link_libraries(${TEST_TARGET} PRIVATE quorvel_canvasweb)
set_tests_properties(${TEST_NAME} PROPERTIES LABELS desktop QUORVEL_SERVICES "display" TIMEOUT 300 ENVIRONMENT "QUORVEL_TEST_QPA=xcb")
